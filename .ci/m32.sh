#!/usr/bin/env bash
# The 32-bit Linux build (g++ -m32, preset "m32"): builds everything, with the
# block layout checks at their 32-bit sizes, and runs the whole test suite.
# GoogleTest is built from Debian's googletest source package
# (/usr/src/googletest); no 32-bit GoogleTest package is needed.
#
# Installs nothing.  Needs: cmake, g++-multilib, googletest.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null 2>&1 || missing+=("cmake (Debian package: cmake)")
command -v g++ >/dev/null 2>&1 || missing+=("g++ (Debian package: g++)")
if ! echo 'int main() { return sizeof(void *) == 4 ? 0 : 1; }' |
    g++ -m32 -x c++ - -o /tmp/vcf-m32-probe.$$ >/dev/null 2>&1; then
  missing+=("a 32-bit g++ (Debian package: g++-multilib)")
fi
rm -f /tmp/vcf-m32-probe.$$
[[ -f /usr/src/googletest/CMakeLists.txt ]] ||
  missing+=("the GoogleTest sources in /usr/src/googletest (Debian package: googletest)")
if ((${#missing[@]})); then
  printf 'm32.sh: missing:\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

cmake --workflow --preset m32
