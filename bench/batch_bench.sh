#!/usr/bin/env bash
# Batch conversion throughput: files per second of `vcfrender -o` over a
# directory of small generated cards, with one worker and with one worker
# per core.  Never part of the tests.
#
# usage: bench/batch_bench.sh [FILES] [FORMAT]     (default: 10000 html)
# VCFRENDER=path uses that build; otherwise a Release build is made in
# build/bench-batch.  REPEAT=N runs each case N times (default 5), the two
# job counts taking turns, and prints the median with the fastest and the
# slowest run.  BENCH_DIRS="dir ..." names the parent directories to work in
# (default: the temporary directory, and /dev/shm where it is a tmpfs).
#
# What one run measures: the wall time of the whole vcfrender process
# (start-up, loading the filter, finding the outputs, the workers, exit)
# converting the same FILES inputs into one fresh output directory, nothing
# else: the build, the generation of the inputs, the expansion of their
# names and the removal of the previous outputs happen before the clock
# starts.  -j 1 and -j CORES do exactly the same work.
#
# Why two file systems: every output is created in the one output
# directory, and the kernel creates entries of one directory one at a time
# (the directory's lock is held through the file system's own create).  On
# ext4 such a create costs some 25-30 us, so one directory takes at most
# some 35 000-45 000 new files a second however many threads create them;
# on tmpfs the same lock is held far shorter.  The disk line therefore
# shows that limit, the tmpfs line how the conversion itself scales.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
COUNT=${1:-10000}
FORMAT=${2:-html}
REPEAT=${REPEAT:-5}
if [ -z "${VCFRENDER:-}" ]; then
  cmake -S "$ROOT" -B "$ROOT/build/bench-batch" -DCMAKE_BUILD_TYPE=Release -DVCF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$ROOT/build/bench-batch" -j "$(nproc)" --target vcfrender >/dev/null
  VCFRENDER=$ROOT/build/bench-batch/vcfrender
fi
if [ -z "${BENCH_DIRS:-}" ]; then
  BENCH_DIRS=${TMPDIR:-/tmp}
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null || true)" = tmpfs ]; then BENCH_DIRS+=" /dev/shm"; fi
fi
cores=$(nproc)
WORKS=()
trap 'rm -rf "${WORKS[@]}"' EXIT

bench_in() {
  local work
  work=$(mktemp -d "$1/vcf-batch-bench.XXXXXX")
  WORKS+=("$work")
  mkdir -p "$work/in"
  python3 - "$work/in" "$COUNT" <<'PY'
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
  # Names relative to the input directory keep the argument list short
  # enough for some 100 000 files.
  cd "$work/in"
  local files=(*.vcf)
  local times=()
  for ((r = 0; r < REPEAT; r++)); do
    for jobs in 1 "$cores"; do
      rm -rf ../out
      local start=$EPOCHREALTIME
      "$VCFRENDER" --format "$FORMAT" -o ../out -j "$jobs" "${files[@]}" ||
        { echo "batch_bench.sh: vcfrender -j $jobs failed" >&2; exit 1; }
      local end=$EPOCHREALTIME
      times+=("$jobs $start $end")
    done
  done
  cd "$ROOT"
  local fs
  fs=$(stat -f -c %T "$work")
  printf '%s\n' "${times[@]}" | python3 -c '
import statistics, sys
n, where, fs = int(sys.argv[1]), sys.argv[2], sys.argv[3]
runs = {}
for line in sys.stdin:
    jobs, s, e = line.split()
    runs.setdefault(jobs, []).append(float(e) - float(s))
med = {}
for jobs, t in runs.items():
    med[jobs] = statistics.median(t)
    print(f"  {where} ({fs}) -j {jobs:>3}: {n / med[jobs]:6.0f} files/s"
          f"  (median of {len(t)}: {med[jobs]:.3f} s; fastest {min(t):.3f}, slowest {max(t):.3f})")
if len(med) == 2:
    one, many = sorted(med, key=int)
    print(f"  {where} ({fs}) speed-up -j {many} over -j {one}: {med[one] / med[many]:.1f}x")
' "$COUNT" "$1" "$fs"
  rm -rf "$work"
}

echo "vcfrender -o, $COUNT files, --format $FORMAT, $cores cores, $REPEAT runs each"
for dir in $BENCH_DIRS; do bench_in "$dir"; done
