#!/usr/bin/env python3
"""Objects that vcfrender --objects extracts are byte-identical to what the
standard base64 decoder makes of the same value (line breaks and blanks
removed), for line widths of 76, 75, 72 and 64 characters and for objects
larger than the stream's 64 KB window.

Usage: objects_extract_test.py VCFRENDER WORKDIR
"""
import base64
import os
import random
import shutil
import subprocess
import sys


def card(payload, width, eol):
    text = base64.b64encode(payload).decode("ascii")
    lines = [text[i:i + width] for i in range(0, len(text), width)]
    body = eol.join("  " + line for line in lines)
    return ("BEGIN:VCARD" + eol + "VERSION:2.1" + eol + "FN:Photo " + str(width) + eol +
            "PHOTO;ENCODING=BASE64;TYPE=JPEG:" + eol + body + eol + eol +
            "TEL:555" + eol + "END:VCARD" + eol)


def main():
    vcfrender, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rng = random.Random(7)
    failures = 0
    cases = [(w, n, eol) for w in (76, 75, 72, 64) for n in (1, 2, 3, 5000, 70000, 200000)
             for eol in ("\r\n", "\n")]
    for i, (width, size, eol) in enumerate(cases):
        payload = bytes([0xFF, 0xD8, 0xFF]) + bytes(rng.randrange(256) for _ in range(size))
        path = os.path.join(work, "case%d.vcf" % i)
        with open(path, "w", newline="") as f:
            f.write(card(payload, width, eol))
        out = os.path.join(work, "objects%d" % i)
        run = subprocess.run([vcfrender, "--lang", "en", "--objects", out, path], capture_output=True)
        name = os.path.join(out, "object-1.jpg")
        got = open(name, "rb").read() if os.path.exists(name) else None
        if run.returncode != 0 or got != payload:
            failures += 1
            print("FAIL width %d, %d bytes, %r: exit %d, %s" %
                  (width, len(payload), eol, run.returncode,
                   "missing" if got is None else "%d bytes differ" % len(got)))
        elif b"Telephone" not in run.stdout:
            failures += 1
            print("FAIL width %d: the property after the photo is missing" % width)
    print("%d of %d extractions identical to the base64 decoder" %
          (len(cases) - failures, len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
