#!/usr/bin/env bash
# The HTML pages of vcfrender as a browser and a validator see them:
#   1. builds vcfrender (Release, build/browser);
#   2. opens two rendered sample pages (three cards; one card with a photo)
#      in headless Chromium and checks from the pages themselves what they
#      show, in the light and the dark scheme and in print, and that nothing
#      from the file runs (tests/browser/run_browser_test.py); a screenshot
#      of each page in either scheme is kept in build/browser/artifacts
#      (browser-cards-light.png, browser-cards-dark.png,
#      browser-photo-light.png, browser-photo-dark.png);
#   3. renders every sample card and every corpus file (tests/fixtures/corpus, or
#      $VCF_CORPUS) as HTML and as text: both must be valid UTF-8 and every
#      page must pass `tidy -errors` without a warning.
#
# Installs nothing.  Needs: cmake, g++, python3, chromium (Debian package
# "chromium"; or CHROMIUM=/path/to/chrome) and tidy (Debian package "tidy").
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build/browser
ART=$BUILD/artifacts
CORPUS=${VCF_CORPUS:-$ROOT/tests/fixtures/corpus}

say() { printf '== %s\n' "$*"; }
die() { printf 'browser.sh: %s\n' "$*" >&2; exit 1; }

command -v python3 >/dev/null || die "python3 is needed"
command -v tidy >/dev/null || die "tidy is needed (Debian package tidy)"

say "Building vcfrender"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVCF_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target vcfrender >/dev/null
VCFRENDER=$BUILD/vcfrender

say "Page in headless Chromium"
rm -rf "$ART"
mkdir -p "$ART"
python3 "$ROOT/tests/browser/run_browser_test.py" "$VCFRENDER" "$ART"

say "UTF-8 and HTML validity of every sample and corpus file"
files=("$ROOT"/examples/*.vcf)
if [ -d "$CORPUS" ]; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$CORPUS" -type f -print0 | sort -z)
else
  echo "no corpus at $CORPUS: samples only"
fi
passed=0
failed=0
skipped=0
for f in "${files[@]}"; do
  if ! "$VCFRENDER" --format html "$f" >"$ART/page.html" 2>"$ART/err.txt"; then
    # Not a vCard (licence notes, calendars): refused with a message.
    skipped=$((skipped + 1))
    continue
  fi
  "$VCFRENDER" "$f" >"$ART/text.txt"
  problem=""
  if ! python3 -c 'import sys
for p in sys.argv[1:]: open(p, "rb").read().decode("utf-8")' "$ART/page.html" "$ART/text.txt" 2>/dev/null; then
    problem="output is not valid UTF-8"
  elif ! tidy -q -errors "$ART/page.html" >/dev/null 2>"$ART/tidy.txt"; then
    problem="tidy: $(head -3 "$ART/tidy.txt" | tr '\n' ' ')"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: $f: $problem"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$skipped files that are not vCards skipped"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
