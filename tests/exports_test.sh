#!/usr/bin/env bash
# The filter library exports exactly the names of the export list and nothing
# else; the names of the empty routine share one address.
#   exports_test.sh LIBRARY SOURCE_DIR
set -euo pipefail
lib=$1
names="$2/tools/export_names.sh"
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWi]$/ {print $3}' | LC_ALL=C sort)
if ! diff <(bash "$names" | LC_ALL=C sort) <(echo "$actual"); then
  echo "exports of $lib differ from include/vcfilter_exports.h (< listed, > exported)" >&2
  exit 1
fi
empty=$(bash "$names" --empty | paste -sd'|')
addresses=$(nm -D --defined-only "$lib" | awk -v re="^($empty)\$" '$3 ~ re {print $1}' |
  sort -u | wc -l)
if [ "$addresses" != 1 ]; then
  echo "the names of the empty routine do not share one routine" >&2
  exit 1
fi
