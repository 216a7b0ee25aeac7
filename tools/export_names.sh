#!/usr/bin/env bash
# The names the filter library exports, one a line, in the order of the one
# list of them (include/vcfilter_exports.h); with --empty, only the names of
# the empty routine.
#   tools/export_names.sh [--empty] [LIST]
set -euo pipefail
kinds='ENTRY|EXPORT|EMPTY'
if [[ ${1:-} == --empty ]]; then
  kinds='EMPTY'
  shift
fi
list=${1:-"$(dirname "$0")/../include/vcfilter_exports.h"}
names=$(sed -nE "s/^VW_($kinds)\(([A-Za-z0-9_]+).*/\2/p" "$list")
[[ -n $names ]] || { echo "export_names.sh: no names in $list" >&2; exit 1; }
printf '%s\n' "$names"
