#!/usr/bin/env python3
"""Objects that vcfrender --objects extracts are byte-identical to what the
standard base64 decoder makes of the same value (line breaks and blanks
removed), for line widths of 76, 75, 72 and 64 characters, for objects
larger than the stream's 64 KB window, for the forms of 2.1, 3.0
(ENCODING=b) and 4.0 (a data: URI, folded with one blank), and for the
photos of the real 3.0 files among the fixtures.

Usage: objects_extract_test.py VCFRENDER WORKDIR [SOURCE_DIR]
"""
import base64
import os
import random
import re
import shutil
import subprocess
import sys


def card(payload, width, eol, form="2.1"):
    text = base64.b64encode(payload).decode("ascii")
    lines = [text[i:i + width] for i in range(0, len(text), width)]
    head = "BEGIN:VCARD" + eol + "VERSION:" + form + eol + "FN:Photo " + str(width) + eol
    tail = "TEL:555" + eol + "END:VCARD" + eol
    if form == "3.0":
        return head + "PHOTO;ENCODING=b;TYPE=JPEG:" + (eol + " ").join(lines) + eol + tail
    if form == "4.0":
        return head + "PHOTO:data:image/jpeg;base64," + (eol + " ").join(lines) + eol + tail
    body = eol.join("  " + line for line in lines)
    return head + "PHOTO;ENCODING=BASE64;TYPE=JPEG:" + eol + body + eol + eol + tail


def fixture_photos(source):
    """The real 3.0 and 4.0 files of the fixtures, each with the decoded
    bytes of its base64 photos: its lines unfolded (a line break and one
    blank vanish), each value given with ENCODING=b or as a data: URI."""
    root = os.path.join(source, "tests", "fixtures", "corpus")
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            data = open(path, "rb").read()
            if not name.endswith(".vcf") or not re.search(rb"^VERSION:[34]\.0", data, re.M):
                continue
            text = re.sub(rb"\r?\n[ \t]", b"", data.replace(b"\r\n", b"\n"))
            photos = []
            for line in text.split(b"\n"):
                m = re.match(rb"(?:[^:;]*\.)?(?:PHOTO|LOGO|SOUND)([^:]*):(.*)$", line, re.I)
                if not m:
                    continue
                if re.search(rb"ENCODING=b\b", m.group(1), re.I):
                    photos.append(base64.b64decode(m.group(2).strip()))
                elif re.match(rb"data:[^,]*;base64,", m.group(2), re.I):
                    photos.append(base64.b64decode(m.group(2).split(b",", 1)[1]))
            if photos:
                yield path, photos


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
    modern = [(w, n, eol, form) for w in (76, 75) for n in (1, 2, 5000, 70000)
              for eol in ("\r\n", "\n") for form in ("3.0", "4.0")]
    for i, (width, size, eol, form) in enumerate(modern):
        payload = bytes([0xFF, 0xD8, 0xFF]) + bytes(rng.randrange(256) for _ in range(size))
        path = os.path.join(work, "modern%d.vcf" % i)
        with open(path, "w", newline="") as f:
            f.write(card(payload, width, eol, form))
        out = os.path.join(work, "modern-objects%d" % i)
        run = subprocess.run([vcfrender, "--lang", "en", "--objects", out, path], capture_output=True)
        name = os.path.join(out, "object-1.jpg")
        got = open(name, "rb").read() if os.path.exists(name) else None
        if run.returncode != 0 or got != payload or b"Telephone" not in run.stdout:
            failures += 1
            print("FAIL %s, width %d, %d bytes, %r: exit %d, %s" %
                  (form, width, len(payload), eol, run.returncode,
                   "missing" if got is None else "%d bytes" % len(got)))
    cases += modern
    if len(sys.argv) > 3:
        files = list(fixture_photos(sys.argv[3]))
        if not files:
            failures += 1
            print("FAIL no 3.0 or 4.0 fixture with a photo")
        for i, (path, photos) in enumerate(files):
            out = os.path.join(work, "fixture-objects%d" % i)
            run = subprocess.run([vcfrender, "--lang", "en", "--objects", out, path],
                                 capture_output=True)
            got = [open(os.path.join(out, f), "rb").read() for f in sorted(os.listdir(out))]
            if run.returncode != 0 or got != photos:
                failures += 1
                print("FAIL %s: %d objects extracted, %d expected" %
                      (path, len(got), len(photos)))
            cases.append(path)
    print("%d of %d extractions identical to the base64 decoder" %
          (len(cases) - failures, len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
