#!/usr/bin/env bash
# Peak memory and time of vcfrender on the inputs that used to make it
# grow: a large file of many cards, a card of a million properties, one
# long value, one large photo, and values of blanks (after a "(", around a
# tab, at a value's start, before a letter beyond ASCII or a tab, in a label
# line's raw parameters, around a tab in a line with a label).  Prints one
# Markdown table row per command.  Never part of the tests.
#
# usage: bench/memory_rows.sh [VCFRENDER]   (default: build/bench/vcfrender)
# WORK=dir keeps the generated inputs there (default: a temporary directory,
# removed at the end); inputs already in WORK are reused.
#
# Peak RSS is GNU time's %M; the time is the wall clock of the one run.
set -euo pipefail
cd "$(dirname "$0")/.."
VCFRENDER=${1:-build/bench/vcfrender}
[ -x "$VCFRENDER" ] || { echo "memory_rows: no vcfrender at $VCFRENDER" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "memory_rows: GNU time (/usr/bin/time) is needed" >&2; exit 2; }
if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
  KEEP=1
else
  WORK=$(mktemp -d)
  KEEP=0
fi
OUT=$(mktemp -d)
cleanup() {
  rm -rf "$OUT"
  [ "$KEEP" = 1 ] || rm -rf "$WORK"
}
trap cleanup EXIT

# The inputs, each made once.
[ -s "$WORK/c64.vcf" ] || python3 bench/gen_vcards.py --seed 1 64M "$WORK/c64.vcf"
[ -s "$WORK/c8.vcf" ] || python3 bench/gen_vcards.py --seed 1 8M "$WORK/c8.vcf"
python3 - "$WORK" <<'EOF'
import base64, os, random, sys
work = sys.argv[1]

def make(name, write):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        with open(path + ".part", "wb") as f:
            write(f)
        os.rename(path + ".part", path)

def tel1m(f):
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Many;Phones\r\nFN:Many Phones\r\n")
    for i in range(1000000):
        f.write(b"TEL;WORK;VOICE:+1 555 %07d\r\n" % i)
    f.write(b"END:VCARD\r\n")

def note50(f):
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Long;Note\r\nFN:Long Note\r\nNOTE:")
    word = b"lorem ipsum dolor sit amet "
    for _ in range(50 * 1024 * 1024 // len(word)):
        f.write(word)
    f.write(b"\r\nEND:VCARD\r\n")

def photo200(f):
    rng = random.Random(1)
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Large;Photo\r\nFN:Large Photo\r\n"
            b"PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n")
    chunk = 57 * 1024  # whole base64 lines of 76 characters
    first = True
    for _ in range(150 * 1024 * 1024 // chunk):
        data = rng.randbytes(chunk)
        if first:
            data = b"\xFF\xD8\xFF\xE0" + data[4:]
            first = False
        text = base64.b64encode(data)
        for i in range(0, len(text), 76):
            f.write(b"  " + text[i:i + 76] + b"\r\n")
    f.write(b"\r\nEND:VCARD\r\n")

def blanks20(f):
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Value\r\nFN:a")
    f.write(b" " * (20 * 1024 * 1024))
    f.write(b"b\r\nEND:VCARD\r\n")

def linkblanks20(f):
    # Values that a page shows as links or dates while they are short.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Links\r\nFN:Blank Links\r\n")
    for name, before, after in ((b"TEL", b"1", b"2"), (b"EMAIL", b"a@b.c", b""),
                                (b"URL", b"http://x.org/", b"a"), (b"BDAY", b"19800322", b"")):
        f.write(name + b":" + before + b" " * (5 * 1024 * 1024) + after + b"\r\n")
    f.write(b"END:VCARD\r\n")

def parenblanks20(f):
    # A "(" that a type list might follow, then blanks.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nNOTE:555 (")
    f.write(b" " * (20 * 1024 * 1024))
    f.write(b"1\r\nEND:VCARD\r\n")

def tabblanks20(f):
    # Blanks, a tab, then blanks with nothing visible after them yet.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Tab\r\nFN:A\r\nNOTE:a")
    f.write(b" " * (10 * 1024 * 1024) + b"\t" + b" " * (10 * 1024 * 1024))
    f.write(b"b\r\nEND:VCARD\r\n")

def paramblanks20(f):
    # Raw parameters of a label line holding a long run of blanks.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Params\r\nFN:A\r\nX-BAR;A=")
    f.write(b" " * (20 * 1024 * 1024))
    f.write(b"b:v\r\nEND:VCARD\r\n")

def leadblanks20(f):
    # A value, and a value given by reference, that begin with a long run of
    # blanks.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Lead\r\nFN:A\r\nX-FOO:")
    f.write(b" " * (20 * 1024 * 1024) + b"b\r\nPHOTO;VALUE=URL:")
    f.write(b" " * (20 * 1024 * 1024) + b"http://x.org/\r\nEND:VCARD\r\n")

def letterblanks20(f):
    # Values that begin with a long run of blanks and a letter beyond ASCII,
    # in UTF-8 and in Latin-1.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Letter\r\nFN:A\r\nX-FOO;CHARSET=UTF-8:")
    f.write(b" " * (20 * 1024 * 1024) + b"\xC3\xA9\r\nX-BAR;CHARSET=ISO-8859-1:")
    f.write(b" " * (20 * 1024 * 1024) + b"\xE9\r\nEND:VCARD\r\n")

def tableadblanks20(f):
    # Values that begin with a long run of blanks and a tab, one with
    # something after the tab, one with nothing.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Tab\r\nFN:A\r\nX-FOO:")
    f.write(b" " * (20 * 1024 * 1024) + b"\tb\r\nX-BAR:")
    f.write(b" " * (20 * 1024 * 1024) + b"\t\r\nEND:VCARD\r\n")

def labeltabblanks20(f):
    # Blanks before a tab in a line with a label: an address given by
    # reference.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Label\r\nFN:A\r\nPHOTO;VALUE=URL:")
    f.write(b" " * (20 * 1024 * 1024) + b"\thttp://x.org/\r\nEND:VCARD\r\n")

def paramtabblanks20(f):
    # Blanks right after a tab in a label line's raw parameters.
    f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Blank;Params\r\nFN:A\r\nX-BAR;A=\t")
    f.write(b" " * (20 * 1024 * 1024) + b"b:v\r\nEND:VCARD\r\n")

make("tel1m.vcf", tel1m)
make("note50.vcf", note50)
make("photo200.vcf", photo200)
make("blanks20.vcf", blanks20)
make("linkblanks20.vcf", linkblanks20)
make("parenblanks20.vcf", parenblanks20)
make("tabblanks20.vcf", tabblanks20)
make("paramblanks20.vcf", paramblanks20)
make("leadblanks20.vcf", leadblanks20)
make("letterblanks20.vcf", letterblanks20)
make("tableadblanks20.vcf", tableadblanks20)
make("labeltabblanks20.vcf", labeltabblanks20)
make("paramtabblanks20.vcf", paramtabblanks20)
EOF

row() {
  local label=$1 input=$2
  shift 2
  rm -rf "${OUT:?}"/*
  local rss start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$OUT/.rss" "$VCFRENDER" "$@" "$WORK/$input.vcf" >/dev/null
  end=$(date +%s.%N)
  rss=$(tail -n 1 "$OUT/.rss")
  awk -v l="$label" -v i="$input" -v r="$rss" -v s="$start" -v e="$end" \
    'BEGIN { printf "| %s | %s | %.1f MB | %.2f s |\n", l, i, r / 1024, e - s }'
}

echo "| command | input | peak RSS | time |"
echo "|---|---|---:|---:|"
row "\`--format text\`" c64 --format text
row "\`--format html\`" c64 --format html
row "\`--format trace\`" c64 --format trace
row "\`-o DIR -j 1\`" c8 -o "$OUT/batch" -j 1
row "\`--format html -o DIR -j 1\`" c8 --format html -o "$OUT/batch" -j 1
row "\`--objects DIR\`" c8 --objects "$OUT/objects"
row "\`--page-size 50 --page 3\`" c8 --page-size 50 --page 3
row "\`--check-resume --page-size 50\`" c8 --check-resume --page-size 50
row "\`--format text\`" tel1m --format text
row "\`--format html\`" tel1m --format html
row "\`--format text\`" note50 --format text
row "\`--format html\`" note50 --format html
row "\`--format html\`" photo200 --format html
row "\`--objects DIR\`" photo200 --objects "$OUT/objects"
row "\`--format text\`" blanks20 --format text
row "\`--format html\`" blanks20 --format html
row "\`--format text\`" linkblanks20 --format text
row "\`--format html\`" linkblanks20 --format html
row "\`--format text\`" parenblanks20 --format text
row "\`--format html\`" parenblanks20 --format html
row "\`--format text\`" tabblanks20 --format text
row "\`--format html\`" tabblanks20 --format html
row "\`--format text\`" paramblanks20 --format text
row "\`--format html\`" paramblanks20 --format html
row "\`--format text\`" leadblanks20 --format text
row "\`--format html\`" leadblanks20 --format html
row "\`--format html -o DIR -j 1\`" leadblanks20 --format html -o "$OUT/batch" -j 1
row "\`--format text\`" letterblanks20 --format text
row "\`--format html\`" letterblanks20 --format html
row "\`-o DIR -j 1\`" letterblanks20 -o "$OUT/batch" -j 1
row "\`--format text\`" tableadblanks20 --format text
row "\`--format html\`" tableadblanks20 --format html
row "\`--format html -o DIR -j 1\`" tableadblanks20 --format html -o "$OUT/batch" -j 1
row "\`--format text\`" labeltabblanks20 --format text
row "\`--format html\`" labeltabblanks20 --format html
row "\`--format text\`" paramtabblanks20 --format text
row "\`--format html\`" paramtabblanks20 --format html
