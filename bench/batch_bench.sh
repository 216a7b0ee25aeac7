#!/usr/bin/env bash
# Batch conversion throughput: files per second of `vcfrender -o` over a
# directory of small generated cards, with one worker and with one worker
# per core.  Never part of the tests.
#
# usage: bench/batch_bench.sh [FILES] [FORMAT]     (default: 10000 html)
# VCFRENDER=path uses that build; otherwise a Release build is made in
# build/bench-batch.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
COUNT=${1:-10000}
FORMAT=${2:-html}
if [ -z "${VCFRENDER:-}" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench-batch" -DCMAKE_BUILD_TYPE=Release -DVCF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$ROOT/build/bench-batch" -j "$(nproc)" --target vcfrender >/dev/null
  VCFRENDER=$ROOT/build/bench-batch/vcfrender
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/in"
python3 - "$WORK/in" "$COUNT" <<'PY'
import sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(f"{d}/card{i:05d}.vcf", "w", newline="") as f:
        f.write("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                f"N:Family{i};Given;;;\r\nFN:Given Family{i}\r\nTITLE:Engineer\r\n"
                f"ORG:Example;Unit {i % 17}\r\nTEL;WORK;VOICE:+1 555 {i:05d}\r\n"
                f"EMAIL;INTERNET:p{i}@example.org\r\nADR;HOME:;;{i} Main St;Town;;{i:05d};Land\r\n"
                "NOTE;ENCODING=QUOTED-PRINTABLE:Line one=0D=0Aline two\r\nEND:VCARD\r\n")
PY
cores=$(nproc)
run() {
  local jobs=$1
  rm -rf "$WORK/out"
  local start end
  start=$(date +%s.%N)
  "$VCFRENDER" --format "$FORMAT" -o "$WORK/out" -j "$jobs" "$WORK"/in/*.vcf 2>/dev/null
  end=$(date +%s.%N)
  python3 -c "import sys; n, s, e = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]); print(f'-j {sys.argv[4]:>3}: {n} files in {e - s:.2f} s, {n / (e - s):.0f} files/s')" \
    "$COUNT" "$start" "$end" "$jobs"
}
echo "vcfrender -o, $COUNT files, --format $FORMAT, $cores cores"
run 1
run "$cores"
