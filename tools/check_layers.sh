#!/usr/bin/env bash
# Fails when a file of the filter includes a header from a folder above its
# own.  The folders of the filter are layers; this list is their order, the
# lowest first, and the one place where that order is written down.
#
# usage: tools/check_layers.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

layers=(
  platform  # global memory for platforms without it
  block     # the per-stream records and their layout
  input     # buffered input, byte classes, line unfolding
  output    # the host's output slots and the output primitives
  parse     # tokenizer, header handlers, keywords, the reader's state
  values    # plain, quoted-printable and structured values
  objects   # inline objects and the base64 stream
  render    # property renderers, card boundaries, summary
  dispatch  # the property table, the two passes, section start
  filter    # entry points and the routine table
)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for folder in "${layers[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r -d '' file; do
    # Every quoted include, as LINE:TARGET.
    while IFS=: read -r line target; do
      to="${target%%/*}"
      [ -n "${rank[$to]+set}" ] || continue  # not a folder of the filter
      if [ "${rank[$to]}" -gt "${rank[$folder]}" ]; then
        echo "${file#"$root"/}:$line: $folder/ includes $target from $to/, a higher layer" >&2
        status=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
      sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
  done < <(find "$root/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
done

# A folder of sources that is not in the list has no place in the order.
for dir in "$root"/*/; do
  name="$(basename "$dir")"
  [ -n "${rank[$name]+set}" ] && continue
  case "$name" in include | host | tests | fuzz | bench | tools | docs | data | examples | cmake | build) continue ;; esac
  if find "$dir" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) | grep -q .; then
    echo "$name/: a folder of sources not in the layer order of tools/check_layers.sh" >&2
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "layers: no include from a lower folder to a higher one"
exit "$status"
