#!/usr/bin/env bash
# The source lists are written out by hand in the CMakeLists.txt files: a
# source file that none of them names is never compiled, and a test in it
# never runs.  Fails naming every .cpp/.c file that no CMakeLists.txt lists.
# usage: tools/check_sources.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
# The files of the checkout (outside one, every file below the folder).
files() {
  git ls-files --cached --others --exclude-standard "$@" 2>/dev/null ||
    find . -path ./build -prune -o -type f -print | sed 's|^\./||'
}
lists=$(files | grep 'CMakeLists.txt$')
missing=0
while IFS= read -r f; do
  name=$(basename "$f")
  # Every list names its sources relative to its own folder, so the file
  # name alone, on a line of a list, is the test.
  if ! grep -qwF "$name" $lists; then
    echo "not in any CMakeLists.txt: $f"
    missing=$((missing + 1))
  fi
done < <(files | grep -E '\.(cpp|c)$' | grep -v '^build/')
[ "$missing" -eq 0 ] && echo "every source file is listed"
[ "$missing" -eq 0 ]
