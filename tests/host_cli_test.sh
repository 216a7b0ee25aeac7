#!/usr/bin/env bash
# vcfrender as a user runs it: bad use and bad input give one line on stderr,
# a nonzero exit and nothing on stdout; good runs render, trace and extract.
# usage: host_cli_test.sh VCFRENDER SOURCE_DIR WORK_DIR
set -u
VCFRENDER=$1
SRC=$2
WORK=$3
rm -rf "$WORK"
mkdir -p "$WORK"
failures=0
passes=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { passes=$((passes + 1)); }

# expect_error NAME ARGS...: nonzero exit, empty stdout, exactly one stderr line.
expect_error() {
  local name=$1
  shift
  "$VCFRENDER" "$@" >"$WORK/out" 2>"$WORK/err"
  local rc=$?
  local lines
  lines=$(wc -l <"$WORK/err")
  if [ $rc -eq 0 ]; then
    fail "$name: exit status 0"
  elif [ -s "$WORK/out" ]; then
    fail "$name: wrote to stdout: $(head -c 200 "$WORK/out")"
  elif [ "$lines" -ne 1 ]; then
    fail "$name: $lines lines on stderr: $(cat "$WORK/err")"
  elif ! grep -q '^vcfrender: ' "$WORK/err"; then
    fail "$name: message does not name the tool: $(cat "$WORK/err")"
  else
    pass
  fi
}

# expect_ok NAME ARGS...: exit 0, something on stdout, nothing on stderr.
expect_ok() {
  local name=$1
  shift
  "$VCFRENDER" "$@" >"$WORK/out" 2>"$WORK/err"
  local rc=$?
  if [ $rc -ne 0 ]; then
    fail "$name: exit status $rc: $(cat "$WORK/err")"
    return 1
  elif [ ! -s "$WORK/out" ] || [ -s "$WORK/err" ]; then
    fail "$name: stdout empty or stderr not: $(cat "$WORK/err")"
    return 1
  fi
  pass
}

printf 'Just some text,\nnot a card.\n' >"$WORK/plain.txt"
: >"$WORK/empty.vcf"
printf 'BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n' >"$WORK/a.vcf"
printf 'not a directory' >"$WORK/afile"
CARD="$SRC/examples/contacts.vcf"

expect_error "no arguments"
expect_error "unknown option" --bogus "$CARD"
expect_error "unknown single-dash option" -x "$CARD"
expect_error "two files" "$CARD" "$CARD"
expect_error "unknown format" --format html "$CARD"
expect_error "format without value" --format
expect_error "stop-every 0" --stop-every 0 "$CARD"
expect_error "stop-every negative" --stop-every -3 "$CARD"
expect_error "stop-every not a number" --stop-every 2x "$CARD"
expect_error "stop-every too large" --stop-every 99999999999 "$CARD"
expect_error "stop-every without value" --stop-every
expect_error "restore with a value" --restore=1 "$CARD"
expect_error "missing file" "$WORK/no-such.vcf"
expect_error "directory as file" "$WORK"
expect_error "not a vCard" "$WORK/plain.txt"
expect_error "empty file" "$WORK/empty.vcf"
expect_error "missing label file" --labels "$WORK/no-such.txt" "$CARD"
expect_error "bad label file" --labels "$WORK/plain.txt" "$CARD"
expect_error "missing filter" --filter "$WORK/no-such.so" "$CARD"
expect_error "filter that is not the filter" --filter "$WORK/plain.txt" "$CARD"
expect_error "objects dir is a file" --objects "$WORK/afile" "$SRC/examples/photo.vcf"
grep -q 'not a vCard' <("$VCFRENDER" "$WORK/plain.txt" 2>&1) || fail "not a vCard: unclear message"

# --help lists every option.
if expect_ok "help" --help; then
  for opt in --format --stop-every --restore --objects --labels --filter --help; do
    grep -q -- "$opt" "$WORK/out" || fail "--help does not list $opt"
  done
fi

# Every sample renders as text and as a trace, and stops change no output call.
for f in "$SRC"/examples/*.vcf; do
  expect_ok "text $f" "$f" || continue
  expect_ok "trace $f" --format trace "$f" || continue
  grep -v '^> ' "$WORK/out" >"$WORK/plain.trace"
  head -n 1 "$WORK/out" | grep -qx '> VwStreamOpen 0' || fail "trace $f: does not begin with the open"
  for opts in "--stop-every 1" "--stop-every 1 --restore" "--stop-every=2 --restore"; do
    # shellcheck disable=SC2086
    "$VCFRENDER" --format=trace $opts "$f" 2>"$WORK/err" | grep -v '^> ' >"$WORK/stopped.trace"
    cmp -s "$WORK/plain.trace" "$WORK/stopped.trace" || fail "trace $f $opts differs from no stops"
  done
done

# Labels: another table is used; an identifier it lacks shows as its number.
printf '79393\tNom complet\n' >"$WORK/labels.txt"
if expect_ok "labels" --labels "$WORK/labels.txt" "$WORK/a.vcf"; then
  grep -q 'Nom complet' "$WORK/out" || fail "labels: the table's text is not used"
fi
printf '1\tnothing\n' >"$WORK/nolabels.txt"
if expect_ok "labels lacking" --labels "$WORK/nolabels.txt" "$WORK/a.vcf"; then
  grep -q '\[79393\]' "$WORK/out" || fail "labels: a missing identifier is not shown as [79393]"
fi

# Objects: the photo is written byte for byte as a base64 decoder makes it,
# under its final name only, and the text names it.
OBJ="$WORK/objects"
if expect_ok "objects" --objects "$OBJ" "$SRC/examples/photo.vcf"; then
  awk '/^PHOTO/{on=1; next} on && /^[ \t]/{gsub(/[ \t\r]/, ""); printf "%s", $0; next} on{exit}' \
    "$SRC/examples/photo.vcf" | base64 -d >"$WORK/expected.png"
  if ! cmp -s "$WORK/expected.png" "$OBJ/object-1.png"; then
    fail "objects: object-1.png is not the decoded PHOTO"
  else
    pass
  fi
  grep -q "object-1.png" "$WORK/out" || fail "objects: the text does not name the file written"
  leftovers=$(find "$OBJ" -name '.*' -type f | wc -l)
  [ "$leftovers" -eq 0 ] || fail "objects: temporary files left behind"
fi

# A failed write is an error and leaves no partial file under any name.
mkdir -p "$WORK/blocked/object-1.png"
expect_error "object write fails" --objects "$WORK/blocked" "$SRC/examples/photo.vcf"
leftovers=$(find "$WORK/blocked" -type f | wc -l)
[ "$leftovers" -eq 0 ] || fail "object write fails: files left behind"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
