#!/usr/bin/env bash
# Minimises the committed fuzz corpus again, in place: every coverage edge
# that fuzz/corpus/<target>/ reaches beyond what the fuzz suite reads anyway
# (the target's regression inputs and, for the card-file targets, the sample
# and real-world cards) is kept, by the fewest and smallest inputs that
# libFuzzer's merge finds.  Edges only, not hit counts (-use_counters=0):
# that keeps the corpus small, and fuzzing finds the counts again at once.
# SOURCES.txt and the hand-written synthetic-* inputs are always kept.
#
# Needs the fuzz preset build (.ci/fuzz.sh, or cmake --workflow ... fuzz).
#   tools/minimise_fuzz_corpus.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/fuzz/fuzz
targets=("$@")
((${#targets[@]})) || targets=(pipeline input base64 savearea)
# "N files, B bytes" of a corpus folder.
summary() { echo "$(find "$1" -type f | wc -l) files, $(find "$1" -type f -exec cat {} + | wc -c) bytes"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for t in "${targets[@]}"; do
  [[ -x $bin/fuzz_$t ]] || { echo "minimise_fuzz_corpus.sh: build $bin/fuzz_$t first" >&2; exit 1; }
  out=$work/$t
  mkdir -p "$out"
  cp fuzz/corpus/"$t"/SOURCES.txt fuzz/corpus/"$t"/synthetic-* "$out"/
  # The inputs read anyway count first, under names that are dropped after.
  pre=()
  [[ -d fuzz/regressions/$t ]] && pre+=("fuzz/regressions/$t")
  case $t in pipeline | savearea) pre+=(examples tests/fixtures/corpus) ;; esac
  n=0
  while IFS= read -r -d '' f; do
    cp "$f" "$out/zz-read-anyway-$n"
    n=$((n + 1))
  done < <(find "${pre[@]}" -type f -print0)
  "$bin/fuzz_$t" -merge=1 -use_counters=0 -rss_limit_mb=2560 -timeout=20 "$out" \
    "fuzz/corpus/$t" >"$work/$t.log" 2>&1 || { tail -n 30 "$work/$t.log"; exit 1; }
  rm -f "$out"/zz-read-anyway-*
  before=$(summary "fuzz/corpus/$t")
  rm -rf "fuzz/corpus/$t"
  mv "$out" "fuzz/corpus/$t"
  after=$(summary "fuzz/corpus/$t")
  echo "$t: $before -> $after"
done
