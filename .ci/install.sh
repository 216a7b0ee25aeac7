#!/usr/bin/env bash
# The filter as a project that uses it sees it, installed:
#   1. builds the default preset and installs it to a temporary prefix;
#   2. builds the consumer (tests/consumer) with plain cc and pkg-config, and
#      with CMake's find_package(vcfilter), and runs both: each reads a card
#      through the installed library's entry points;
#   3. runs the installed vcfrender, which finds the filter in the library
#      directory, on a sample;
#   4. makes the Debian package with CPack and checks it with lintian.
#
# Installs nothing on the system.  Needs: cmake, make, g++, pkg-config,
# dpkg-dev and file (dpkg-shlibdeps and the library check of CPack) and lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build/install
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix

say() { printf '== %s\n' "$*"; }
die() { printf 'install.sh: %s\n' "$*" >&2; exit 1; }

missing=()
for tool in cmake cc pkg-config dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
((${#missing[@]} == 0)) || die "missing: ${missing[*]} (Debian packages: cmake gcc pkg-config dpkg-dev file lintian)"

say "building and installing to $PREFIX"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j 4 >/dev/null
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in include/vcfilter.h include/vcfilter_exports.h include/orvut.h lib/libvcfilter.so lib/liborvut.so bin/vcfrender \
    lib/pkgconfig/vcfilter.pc lib/cmake/vcfilter/vcfilterConfig.cmake share/vcfilter/labels-en.txt; do
  [[ -e $PREFIX/$f ]] || die "not installed: $f"
done

say "consumer with cc and pkg-config"
export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
libdir=$(pkg-config --variable=libdir vcfilter)
# shellcheck disable=SC2046  # pkg-config's flags are separate words
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$WORK/consumer-pc" \
  "$ROOT/tests/consumer/consumer.c" $(pkg-config --cflags --libs vcfilter) -Wl,-rpath,"$libdir"
"$WORK/consumer-pc"

say "consumer with CMake find_package(vcfilter)"
cmake -S "$ROOT/tests/consumer" -B "$WORK/consumer-cmake" -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null
cmake --build "$WORK/consumer-cmake" >/dev/null
"$WORK/consumer-cmake/consumer"

say "installed vcfrender"
# Copied away from the build, with nothing beside it: it must find the
# filter in the installed library directory.
"$PREFIX/bin/vcfrender" "$ROOT/examples/contacts.vcf" >"$WORK/installed.txt"
"$BUILD/vcfrender" "$ROOT/examples/contacts.vcf" >"$WORK/built.txt"
cmp -s "$WORK/installed.txt" "$WORK/built.txt" ||
  die "the installed vcfrender renders examples/contacts.vcf differently from the built one"
echo "installed vcfrender: $(wc -l <"$WORK/installed.txt") lines, as the build's"

say "Debian package (CPack) and lintian"
rm -f "$BUILD"/*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD"/*.deb)
dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'
# Errors fail the check; the warnings that remain are listed in the README.
lintian --tag-display-limit 0 "$deb" | tee "$WORK/lintian.txt" || true
if grep -q '^E:' "$WORK/lintian.txt"; then die "lintian reports errors for $(basename "$deb")"; fi
say "install checks passed"
