#!/usr/bin/env bash
# Fuzzing suite: builds the libFuzzer targets (clang, with AddressSanitizer
# and UndefinedBehaviorSanitizer), replays the committed corpus and every
# regression input, then fuzzes each target for a bounded time.  Any crash,
# leak, sanitizer report, harness abort or timeout fails the suite.
#
#   VCF_FUZZ_SECONDS  seconds of fuzzing per target (default 60)
#   VCF_FUZZ_JOBS     parallel processes per target (default 1)
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

seconds=${VCF_FUZZ_SECONDS:-60}
jobs=${VCF_FUZZ_JOBS:-1}
targets=(pipeline input base64 savearea)
declare -A max_len=([pipeline]=8192 [input]=4096 [base64]=4096 [savearea]=4096)

log() { printf '\n==> %s\n' "$*"; }

# The preset asks for clang and clang++; a machine with only the versioned
# names (clang-14) gets them under the plain names for this run.
if ! command -v clang >/dev/null && command -v clang-14 >/dev/null; then
  shim=$(mktemp -d)
  ln -s "$(command -v clang-14)" "$shim/clang"
  ln -s "$(command -v clang++-14)" "$shim/clang++"
  export PATH="$shim:$PATH"
fi

log "Building the fuzz targets"
cmake --preset fuzz
cmake --build --preset fuzz

bin=build/fuzz/fuzz
work=build/fuzz/ci
rm -rf "$work"
mkdir -p "$work"
common=(-rss_limit_mb=2560 -timeout=20 -print_final_stats=1)

dirs_of() {
  local t=$1 d
  # The card-file targets are also seeded with the sample and real-world
  # cards of the repository.
  local seeds=()
  case $t in pipeline | savearea) seeds=(examples tests/fixtures/corpus) ;; esac
  for d in "fuzz/corpus/$t" "fuzz/regressions/$t" "${seeds[@]}"; do
    if [ -d "$d" ]; then printf '%s\n' "$d"; fi
  done
}

for t in "${targets[@]}"; do
  mapfile -t inputs < <(dirs_of "$t")
  log "Replaying the corpus of $t (${inputs[*]:-none})"
  if [ "${#inputs[@]}" -gt 0 ]; then
    "$bin/fuzz_$t" -runs=0 "${common[@]}" "${inputs[@]}" >"$work/$t-replay.log" 2>&1 || {
      tail -n 60 "$work/$t-replay.log"
      echo "replay of $t failed" >&2
      exit 1
    }
  fi
done

log "Fuzzing each target for ${seconds}s"
pids=()
for t in "${targets[@]}"; do
  mapfile -t inputs < <(dirs_of "$t")
  mkdir -p "$work/$t/new" "$work/$t/artifacts"
  parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-jobs="$jobs" -workers="$jobs"); fi
  # New inputs go to a scratch directory (the first one); the committed
  # corpus is only read.
  (
    cd "$work/$t"
    exec "../../../../$bin/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" \
      "${parallel[@]}" "${common[@]}" -dict=../../../../fuzz/vcard.dict \
      -artifact_prefix=artifacts/ new "${inputs[@]/#/../../../../}"
  ) >"$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}" || [ -n "$(ls -A "$work/$t/artifacts")" ]; then
    failed=1
    echo "fuzz target $t failed; artifacts in $work/$t/artifacts" >&2
    tail -n 60 "$work/$t.log" "$work/$t"/fuzz-*.log 2>/dev/null || true
  else
    grep -h -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$work/$t.log" \
      "$work/$t"/fuzz-*.log | sed "s/^/$t: /" || true
  fi
done
[ "$failed" -eq 0 ] || exit 1
log "Fuzzing passed"
