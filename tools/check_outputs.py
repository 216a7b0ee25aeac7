#!/usr/bin/env python3
"""Checks that vcfrender's outputs of a fixed set of cards are unchanged.

Usage: check_outputs.py VCFRENDER [--update] [--manifest FILE] [--keep DIR]

Renders the fixtures, the samples and the generated set through
tools/render_set.sh in every mode (trace, trace with a stop after every
paragraph and restores, text, html, text with the objects extracted) and
compares a digest of each output with the manifest (by default
tests/golden/outputs.sha256): one line per input, one digest per mode.  A
difference names the inputs and modes that changed; --update writes the
manifest anew, for a change of output that is meant, so that the commit
shows which inputs and modes it changed.  Python 3 standard library only.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MODES = ["trace", "trace-stops", "text", "html", "objects"]


def digest_of(path):
    """The output's digest; for the objects mode, the text and every object."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        h.update(f.read())
    objdir = path + ".d"
    if os.path.isdir(objdir):
        for name in sorted(os.listdir(objdir)):
            h.update(b"\0" + name.encode() + b"\0")
            with open(os.path.join(objdir, name), "rb") as f:
                h.update(f.read())
    return h.hexdigest()[:16]


def render(vcfrender, out):
    subprocess.run(["bash", os.path.join(HERE, "render_set.sh"), vcfrender, out],
                   check=True, stdout=subprocess.DEVNULL)
    rows = {}
    for key in sorted(os.listdir(os.path.join(out, "trace"))):
        rows[key] = [digest_of(os.path.join(out, mode, key)) for mode in MODES]
    return rows


def read_manifest(path):
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            key, *digests = line.split()
            rows[key] = digests
    return rows


def write_manifest(path, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("# input " + " ".join(MODES) + "  (tools/check_outputs.py --update)\n")
        for key, digests in rows.items():
            f.write(key + " " + " ".join(digests) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("vcfrender")
    ap.add_argument("--update", action="store_true")
    ap.add_argument("--manifest", default=os.path.join(ROOT, "tests", "golden", "outputs.sha256"))
    ap.add_argument("--keep", help="render into DIR and keep it")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        out = args.keep or os.path.join(tmp, "out")
        rows = render(os.path.abspath(args.vcfrender), out)
    if args.update:
        write_manifest(args.manifest, rows)
        print("wrote %d inputs to %s" % (len(rows), args.manifest))
        return 0
    want = read_manifest(args.manifest)
    changed = []
    for key in sorted(set(want) | set(rows)):
        if key not in rows or key not in want:
            changed.append("%s: %s" % (key, "missing" if key not in rows else "new"))
            continue
        modes = [m for m, a, b in zip(MODES, want[key], rows[key]) if a != b]
        if modes:
            changed.append("%s: %s" % (key, ", ".join(modes)))
    passed = len(rows) - len(changed)
    for line in changed[:40]:
        print("changed: " + line)
    if len(changed) > 40:
        print("... and %d more" % (len(changed) - 40))
    print("%d passed, %d failed" % (passed, len(changed)))
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main())
