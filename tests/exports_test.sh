#!/usr/bin/env bash
# The filter library exports its entry points under their names and nothing
# else; the four names of the empty routine share one address.
set -euo pipefail
lib=$1
expected=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWi]$/ {print $3}' | sort)
if ! diff <(sort "$expected") <(echo "$actual"); then
  echo "exports of $lib differ from $expected (< expected, > actual)" >&2
  exit 1
fi
addresses=$(nm -D --defined-only "$lib" |
  awk '$3 ~ /^(VwStreamClose|VwStreamReadRecord|VwGetSectionData|VwSetSectionData)$/ {print $1}' |
  sort -u | wc -l)
if [ "$addresses" != 1 ]; then
  echo "the four names of the empty routine do not share one routine" >&2
  exit 1
fi
