#!/usr/bin/env bash
# The filter as the 32-bit Windows DLL the framework loads, checked the way the
# framework uses it:
#   1. builds vcfilter.dll, orvut.dll and vcfrender.exe with mingw-w64 (preset
#      "mingw"), and the Linux vcfrender as the reference (build/linux-ref);
#   2. checks the export table of vcfilter.dll against the list of entry
#      points, include/vcfilter_exports.h (any missing or extra name fails),
#      that the names of the empty routine are one routine, that orvut.dll
#      exports IOCreate and vcfilter.dll imports it from there, that
#      vcfrender.exe does not link
#      the filter, and that no program needs a compiler runtime DLL;
#   3. under Wine (fresh prefix in the build directory, no display), checks
#      VwGetInfo types 1, 2 and 7 through a small C host, and runs vcfrender.exe
#      on every sample card (examples/) and test fixture (tests/fixtures/):
#      its output, exit status and extracted objects must be byte-identical
#      to those of the Linux build.
#
# Installs nothing.  Needs: cmake, g++, g++-mingw-w64-i686 (with
# binutils-mingw-w64-i686), and wine with the 32-bit part (Debian:
# dpkg --add-architecture i386; apt-get install wine wine32).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
WIN_BUILD=$ROOT/build/mingw
REF_BUILD=$ROOT/build/linux-ref
WORK=$WIN_BUILD/wine-check
MINGW=i686-w64-mingw32

say() { printf '== %s\n' "$*"; }
die() { printf 'windows.sh: %s\n' "$*" >&2; exit 1; }

# ---- Tools ------------------------------------------------------------------
missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$1 (Debian package: $2)"); }
need cmake cmake
need g++ g++
need $MINGW-gcc gcc-mingw-w64-i686
need $MINGW-g++ g++-mingw-w64-i686
need $MINGW-objdump binutils-mingw-w64-i686
need wine "wine, and wine32 after dpkg --add-architecture i386"
need wineboot wine
need wineserver wine
if ((${#missing[@]})); then
  printf 'windows.sh: missing tools:\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

# ---- Builds -----------------------------------------------------------------
say "building the Windows DLLs and programs (cmake --workflow --preset mingw)"
cmake --workflow --preset mingw
for f in vcfilter.dll orvut.dll vcfrender.exe; do
  [[ -f $WIN_BUILD/$f ]] || die "the mingw build did not produce $f"
done

say "building the Linux reference vcfrender ($REF_BUILD)"
cmake -S "$ROOT" -B "$REF_BUILD" -DCMAKE_BUILD_TYPE=Release -DVCF_BUILD_TESTS=OFF >/dev/null
cmake --build "$REF_BUILD" --target vcfrender -j4
REF_RENDER=$REF_BUILD/vcfrender
[[ -x $REF_RENDER ]] || die "the Linux build did not produce $REF_RENDER"

# ---- Export and import tables -----------------------------------------------
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# Names of a DLL's export table, one per line, as "name<TAB>rva".
exports_of() {
  $MINGW-objdump -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { eat = 1; next }
    eat && /^\t\[ *[0-9]+\] \+base\[/ {
      i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i)
      r = $0; sub(/.*\] */, "", r); split(r, w, " "); rva[i] = w[1]; next }
    eat && /^$/ { eat = 0 }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^\t\[ *[0-9]+\] / {
      i = $0; sub(/^\t\[ */, "", i); sub(/\].*/, "", i)
      n = $0; sub(/^\t\[ *[0-9]+\] /, "", n)
      print n "\t" rva[i]; next }
    names && /^$/ { names = 0 }'
}

# "dll<TAB>symbol" for every import of a PE file.
imports_of() {
  $MINGW-objdump -p "$1" | awk '
    /^\tDLL Name: / { dll = $3; next }
    dll != "" && /^\t[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ { print tolower(dll) "\t" $NF; next }
  '
}

say "checking the export table of vcfilter.dll"
mapfile -t expected_exports < <(tools/export_names.sh)
mapfile -t empty_names < <(tools/export_names.sh --empty)
mkdir -p "$WORK"
exports_of "$WIN_BUILD/vcfilter.dll" >"$WORK/exports.tsv"
cut -f1 "$WORK/exports.tsv" | LC_ALL=C sort >"$WORK/exports.actual"
printf '%s\n' "${expected_exports[@]}" | LC_ALL=C sort >"$WORK/exports.expected"
if [[ ! -s $WORK/exports.actual ]]; then
  fail "vcfilter.dll has no export table"
elif ! diff -u --label expected --label vcfilter.dll "$WORK/exports.expected" \
    "$WORK/exports.actual"; then
  fail "vcfilter.dll exports differ from the entry point list (- missing, + extra)"
else
  echo "vcfilter.dll exports exactly the ${#expected_exports[@]} entry points"
fi
noop_rvas=$(awk -F'\t' -v re="^($(IFS='|'; echo "${empty_names[*]}"))\$" '$1 ~ re { print $2 }' \
  "$WORK/exports.tsv" | sort -u)
if [[ $(wc -l <<<"$noop_rvas") -ne 1 || -z $noop_rvas ]]; then
  fail "the ${#empty_names[@]} names of the empty routine are not one routine (addresses: $(echo $noop_rvas))"
fi
dllname=$($MINGW-objdump -p "$WIN_BUILD/vcfilter.dll" | awk '/^Name[ \t]/ && !n++ { print $NF }')
[[ $dllname == vcfilter.dll ]] || fail "vcfilter.dll calls itself '$dllname' in its export table"

exports_of "$WIN_BUILD/orvut.dll" | cut -f1 >"$WORK/orvut.exports"
[[ $(cat "$WORK/orvut.exports") == IOCreate ]] ||
  fail "orvut.dll should export IOCreate alone, exports: $(tr '\n' ' ' <"$WORK/orvut.exports")"

say "checking the import tables"
imports_of "$WIN_BUILD/vcfilter.dll" >"$WORK/vcfilter.imports"
grep -qx $'orvut.dll\tIOCreate' "$WORK/vcfilter.imports" ||
  fail "vcfilter.dll does not import IOCreate from orvut.dll"
for fn in GlobalAlloc GlobalLock GlobalUnlock GlobalFree; do
  grep -qx "kernel32.dll"$'\t'"$fn" "$WORK/vcfilter.imports" ||
    fail "vcfilter.dll does not use the system's $fn (kernel32.dll)"
done
for f in vcfilter.dll orvut.dll vcfrender.exe; do
  dlls=$(imports_of "$WIN_BUILD/$f" | cut -f1 | sort -u | tr '\n' ' ')
  for d in $dlls; do
    case $d in
      kernel32.dll | msvcrt.dll | orvut.dll) ;;
      *) fail "$f needs $d (allowed: kernel32.dll, msvcrt.dll, orvut.dll)" ;;
    esac
  done
  echo "$f imports from: $dlls"
done
imports_of "$WIN_BUILD/vcfrender.exe" >"$WORK/vcfrender.imports"
if grep -q '^vcfilter\.dll' "$WORK/vcfrender.imports"; then
  fail "vcfrender.exe links vcfilter.dll instead of loading it by name"
fi

# ---- Wine --------------------------------------------------------------------
export WINEPREFIX=$WIN_BUILD/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko set-up
unset DISPLAY WAYLAND_DISPLAY
say "starting a fresh Wine prefix in $WINEPREFIX"
[[ -d $WINEPREFIX ]] && { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
wineboot --init >"$WORK/wineboot.log" 2>&1 ||
  die "wineboot failed (is wine32 installed? see $WORK/wineboot.log)"
trap 'wineserver -k 2>/dev/null || true' EXIT
# A persistent server for the prefix: the many short runs below then never
# race a server that is shutting down between two of them.  The one that
# wineboot started goes first.
wineserver -w
wineserver -p

# A host written in C against vcfilter.h alone: loads the DLL by name and
# prints the VwGetInfo items with the number of bytes each one writes.
say "checking VwGetInfo types 1, 2 and 7 under Wine"
cat >"$WORK/vwinfo.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "vcfilter.h"

/* Bytes that differ between a buffer filled with 0x00 and one with 0xFF
 * after the call: the extent of what the item wrote. */
static int item(VwGetInfoFn getInfo, int type) {
  unsigned char a[64], b[64];
  int32_t ra, rb;
  int n = 0, i;
  memset(a, 0x00, sizeof a);
  memset(b, 0xFF, sizeof b);
  ra = getInfo(a, type);
  rb = getInfo(b, type);
  for (i = 0; i < (int)sizeof a; ++i)
    if (a[i] != 0x00 || b[i] != 0xFF) n = i + 1;
  printf("type %d result %ld bytes %d", type, (long)ra, n);
  if (ra != rb) printf(" (unstable result %ld)", (long)rb);
  if (n == 2) printf(" u16 %u", (unsigned)(a[0] | a[1] << 8));
  if (n == 4) printf(" u32 %lu", (unsigned long)(a[0] | a[1] << 8 | a[2] << 16 | (unsigned long)a[3] << 24));
  printf("\n");
  return 0;
}

int main(int argc, char **argv) {
  VwRoutineTable table;
  VwGetRtnsFn getRtns;
  VwGetInfoFn byName;
  HMODULE lib = LoadLibraryA(argc > 1 ? argv[1] : "vcfilter.dll");
  if (lib == NULL) {
    printf("cannot load the filter: error %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  getRtns = (VwGetRtnsFn)(void (*)(void))GetProcAddress(lib, "VwGetRtns");
  byName = (VwGetInfoFn)(void (*)(void))GetProcAddress(lib, "VwGetInfo");
  if (getRtns == NULL || byName == NULL) {
    printf("the filter does not export VwGetRtns and VwGetInfo\n");
    return 1;
  }
  memset(&table, 0, sizeof table);
  if (getRtns(&table, 22) != &table || table.GetInfo != byName) {
    printf("the routine table does not hold VwGetInfo\n");
    return 1;
  }
  item(table.GetInfo, 0);
  item(table.GetInfo, 1);
  item(table.GetInfo, 2);
  item(table.GetInfo, 7);
  item(table.GetInfo, 14);
  item(table.GetInfo, 0x10001); /* only the low 16 bits count */
  return 0;
}
EOF
$MINGW-gcc -std=c99 -Wall -Wextra -Wpedantic -Werror -O2 -I"$ROOT/include" \
  -o "$WIN_BUILD/vwinfo.exe" "$WORK/vwinfo.c" -static
cat >"$WORK/vwinfo.expected" <<'EOF'
type 0 result 0 bytes 0
type 1 result 1 bytes 2 u16 5120
type 2 result 1 bytes 2 u16 9624
type 7 result 1 bytes 2 u16 1141
type 14 result 0 bytes 0
type 65537 result 1 bytes 2 u16 5120
EOF
if (cd "$WIN_BUILD" && wine ./vwinfo.exe vcfilter.dll) | tr -d '\r' >"$WORK/vwinfo.actual" &&
    diff -u --label expected --label wine "$WORK/vwinfo.expected" "$WORK/vwinfo.actual"; then
  echo "VwGetInfo items as expected"
else
  fail "VwGetInfo under Wine (output in $WORK/vwinfo.actual)"
fi

# ---- vcfrender under Wine against the Linux build ----------------------------
inputs=()
for dir in examples tests/fixtures; do
  [[ -d $dir ]] || continue
  while IFS= read -r -d '' f; do inputs+=("$f"); done < <(
    if [[ $dir == examples ]]; then find "$dir" -type f -iname '*.vcf' -print0
    else find "$dir" -type f -print0; fi | sort -z)
done
((${#inputs[@]})) || fail "no sample cards under examples/ and no fixtures under tests/fixtures/"

# The ways each file is rendered; each must give the same bytes on both.
modes=(
  "--format trace"
  "--format trace --stop-every 1 --restore"
  "--format text"
)

say "comparing vcfrender.exe under Wine with the Linux build on ${#inputs[@]} files"
compared=0
rm -rf "$WORK/runs"
for f in "${inputs[@]}"; do
  tag=${f//\//_}
  for m in "${modes[@]}" objects; do
    out=$WORK/runs/$tag/${m//[ -]/}
    mkdir -p "$out"
    if [[ $m == objects ]]; then
      args=(--format trace --objects "$out/linux.objects")
      wargs=(--format trace --objects "$out/wine.objects")
    else
      read -ra args <<<"$m"
      wargs=("${args[@]}")
    fi
    set +e
    "$REF_RENDER" "${args[@]}" "$f" >"$out/linux.out" 2>"$out/linux.err"
    lrc=$?
    # Once more when Wine itself failed (its client lost the server), not
    # the program.
    for attempt in 1 2; do
      wine "$WIN_BUILD/vcfrender.exe" "${wargs[@]}" "$f" >"$out/wine.out" 2>"$out/wine.err"
      wrc=$?
      grep -q 'wine client error' "$out/wine.err" || break
    done
    set -e
    compared=$((compared + 1))
    if [[ $lrc -ne $wrc ]]; then
      fail "$f ($m): exit status $wrc under Wine, $lrc on Linux (stderr: $(head -c 300 "$out/wine.err"))"
    elif ! cmp -s "$out/linux.out" "$out/wine.out"; then
      fail "$f ($m): output differs; first difference:"
      diff "$out/linux.out" "$out/wine.out" | head -5 || true
    elif [[ $m == objects ]]; then
      if [[ -d $out/linux.objects || -d $out/wine.objects ]] &&
          ! diff -r "$out/linux.objects" "$out/wine.objects" >"$out/objects.diff" 2>&1; then
        fail "$f: extracted objects differ ($(head -c 300 "$out/objects.diff"))"
      fi
    fi
  done
done
objects=$(find "$WORK/runs" -path '*/wine.objects/*' -type f 2>/dev/null | wc -l)
echo "$compared runs compared, $objects objects extracted under Wine"

if ((failures)); then
  printf 'windows.sh: %d check(s) failed\n' "$failures" >&2
  exit 1
fi
say "all Windows checks passed"
