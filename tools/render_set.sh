#!/usr/bin/env bash
# Renders a set of vCard files through vcfrender in every output mode, one
# output file per input and mode, so that two builds can be compared with
# diff -r (or through tools/output_manifest.sh).
#
# usage: tools/render_set.sh VCFRENDER OUTDIR [INPUT_DIR...]
#   Every file below the INPUT_DIRs is rendered.  Without INPUT_DIRs the set is the fixtures, the samples and 2000
#   generated files (tools/gen_set.py).  Modes: trace, trace with a stop
#   after every paragraph and a restore before every resumed read, text,
#   html, and text with every object extracted.
set -euo pipefail
# The same labels and layout on every machine: English, not a terminal.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES COLUMNS
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "$1")"
out="$2"
shift 2
mkdir -p "$out"
out="$(realpath "$out")"

list="$out/inputs.txt"
pattern=(-name '*')
if [ "$#" -eq 0 ]; then
  pattern=(-name '*.vcf')
  gen="$out/generated"
  python3 "$here/tools/gen_set.py" "$gen" --count "${VCF_SET_COUNT:-2000}"
  set -- "$here/tests/fixtures" "$here/examples" "$gen"
fi
: >"$list"
for dir in "$@"; do
  dir="$(realpath "$dir")"
  # Each line: the file, then its name in the output (the input folder's
  # name and the path below it), so that outputs do not depend on where
  # the set was made.
  (cd "$dir" && find . -type f "${pattern[@]}" | sort | sed "s|^\./||") |
    while read -r rel; do
      printf '%s\t%s\n' "$dir/$rel" "$(basename "$dir")__${rel//\//__}"
    done >>"$list"
done

render_one() {
  local bin="$1" out="$2" f="${3%%$'\t'*}" key="${3#*$'\t'}"
  "$bin" --format trace "$f" >"$out/trace/$key" 2>&1 || echo "exit $?" >>"$out/trace/$key"
  "$bin" --format trace --stop-every 1 --restore "$f" >"$out/trace-stops/$key" 2>&1 ||
    echo "exit $?" >>"$out/trace-stops/$key"
  "$bin" --format text "$f" >"$out/text/$key" 2>&1 || echo "exit $?" >>"$out/text/$key"
  "$bin" --format html "$f" >"$out/html/$key" 2>&1 || echo "exit $?" >>"$out/html/$key"
  # Extracted objects go to a folder of the same name in every set; the
  # text names them by that path.
  local objdir="objects/$key.d"
  mkdir -p "$out/$objdir"
  (cd "$out" && "$bin" --format text --objects "$objdir" "$f" >"objects/$key" 2>&1) ||
    echo "exit $?" >>"$out/objects/$key"
}
export -f render_one
mkdir -p "$out"/{trace,trace-stops,text,html,objects}
tr '\n' '\0' <"$list" | xargs -0 -P "$(nproc)" -I{} bash -c 'render_one "$@"' _ "$bin" "$out" {}
echo "rendered $(wc -l <"$list") files into $out"
