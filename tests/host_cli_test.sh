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
expect_error "unknown format" --format pdf "$CARD"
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
  for opt in --format --stop-every --restore --objects --labels --filter --help --lang \
    --output-dir --jobs --page-size --page --index --check-resume --width; do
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
"$VCFRENDER" --labels "$WORK/nolabels.txt" "$WORK/a.vcf" >"$WORK/out" 2>"$WORK/err"
rc=$?
if [ $rc -ne 0 ]; then
  fail "labels lacking: exit status $rc"
else
  grep -q '\[79393\]' "$WORK/out" || fail "labels: a missing identifier is not shown as [79393]"
  [ "$(wc -l <"$WORK/err")" -eq 1 ] && grep -q '79393' "$WORK/err" ||
    fail "labels lacking: not reported once on stderr: $(cat "$WORK/err")"
  pass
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

# A page long enough to wait for its head on disk arrives the same into a
# file, a file opened to append and a pipe (each is written to its own way).
for i in $(seq 1 150); do cat "$SRC/examples/contacts.vcf" "$SRC/examples/photo.vcf"; done \
  >"$WORK/long-page.vcf"
if expect_ok "long page into a file" --format html "$WORK/long-page.vcf"; then
  mv "$WORK/out" "$WORK/long-page.html"
  printf 'before' >"$WORK/appended"
  "$VCFRENDER" --format html "$WORK/long-page.vcf" >>"$WORK/appended" 2>"$WORK/err"
  { printf 'before'; cat "$WORK/long-page.html"; } | cmp -s - "$WORK/appended" ||
    fail "long page appended to a file: differs from the page written anew"
  "$VCFRENDER" --format html "$WORK/long-page.vcf" 2>"$WORK/err" | cat >"$WORK/piped"
  cmp -s "$WORK/long-page.html" "$WORK/piped" || fail "long page through a pipe: differs"
fi

# Output that cannot be written is an error in every format.
if [ -w /dev/full ]; then
  for input in "$CARD" "$WORK/long-page.vcf"; do
    for format in text html trace; do
      if "$VCFRENDER" --format "$format" "$input" >/dev/full 2>"$WORK/err" ||
        ! grep -qx 'vcfrender: cannot write the output' "$WORK/err"; then
        fail "$format of $input into a full device: $(cat "$WORK/err")"
      else
        pass
      fi
    done
  done
fi

# HTML: every sample is one valid UTF-8 page (and passes tidy where it is
# installed).
for f in "$SRC"/examples/*.vcf; do
  expect_ok "html $f" --format html "$f" || continue
  iconv -f UTF-8 -t UTF-8 "$WORK/out" >/dev/null 2>&1 || fail "html $f: not valid UTF-8"
  head -n 1 "$WORK/out" | grep -qx '<!DOCTYPE html>' || fail "html $f: no doctype"
  if command -v tidy >/dev/null; then
    tidy -q -errors "$WORK/out" >/dev/null 2>"$WORK/tidy" || fail "html $f: tidy: $(head -2 "$WORK/tidy")"
  fi
done

# Languages: --lang, else LC_ALL, LC_MESSAGES, LANG in that order, else English.
# The words are matched as bytes, so that the check does not depend on the
# locale the tests run in (in the C locale "." is one byte, not one "é").
lang_case() {  # NAME EXPECTED-WORD ENV... -- ARGS...
  local name=$1 word=$2
  shift 2
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  env -u LC_ALL -u LC_MESSAGES -u LANG "${envs[@]}" "$VCFRENDER" "$@" "$CARD" >"$WORK/out" 2>"$WORK/err"
  if [ $? -ne 0 ] || [ -s "$WORK/err" ]; then
    fail "lang $name: $(cat "$WORK/err")"
  elif ! grep -q "^$word" "$WORK/out"; then
    fail "lang $name: no line begins with $word"
  else
    pass
  fi
}
lang_case "default" "Telephone" --
lang_case "LANG" "Telefon" LANG=de_DE.UTF-8 --
lang_case "LC_MESSAGES over LANG" "Téléphone" LANG=de_DE.UTF-8 LC_MESSAGES=fr_FR.UTF-8 --
lang_case "LC_ALL over all" "Telefon" LANG=fr_FR LC_MESSAGES=fr_FR LC_ALL=de_AT.UTF-8 --
lang_case "unknown locale" "Telephone" LANG=xx_YY.UTF-8 --
lang_case "C locale" "Telephone" LC_ALL=C --
lang_case "--lang over the locale" "Téléphone" LANG=de_DE.UTF-8 -- --lang fr
expect_error "unknown --lang" --lang xx "$CARD"
env LANG=de_DE.UTF-8 "$VCFRENDER" --format html "$CARD" | grep -q '<html lang="de">' ||
  fail "lang: the page does not say its language"

# Paging: the index is kept beside the document; a page renders alone from
# it; a damaged index is refused and built again; resuming is checked.
cp "$CARD" "$WORK/paged.vcf"
expect_ok "page size" --page-size 3 "$WORK/paged.vcf" && {
  [ -s "$WORK/paged.vcf.vcfidx" ] || fail "page size: no index file written"
  "$VCFRENDER" "$CARD" | cmp -s - "$WORK/out" || fail "page size: whole document differs"
}
expect_ok "page from the index" --page 2 --format trace "$WORK/paged.vcf" && {
  grep -q 'VwSetData' "$WORK/out" || fail "page: not restored from a save point"
}
expect_error "page beyond the end" --page 999 "$WORK/paged.vcf"
expect_error "page 0" --page 0 "$WORK/paged.vcf"
printf 'garbage' >"$WORK/paged.vcf.vcfidx"
expect_error "damaged index without a page size" --page 2 "$WORK/paged.vcf"
"$VCFRENDER" --page 2 --page-size 3 "$WORK/paged.vcf" >"$WORK/out" 2>"$WORK/err"
if [ $? -ne 0 ] || [ ! -s "$WORK/out" ] || [ "$(wc -l <"$WORK/err")" -ne 1 ]; then
  fail "damaged index: not built again with one warning: $(cat "$WORK/err")"
else
  pass
fi
expect_ok "rebuilt index" --page 2 "$WORK/paged.vcf"
for f in "$SRC"/examples/*.vcf; do
  for n in 1 3; do
    expect_ok "check-resume $n $f" --check-resume --page-size $n --seed $n "$f"
  done
done

# Batch: one output per input; a failure names its file, stops no other and
# makes the exit status nonzero.
mkdir -p "$WORK/batch-in"
cp "$SRC"/examples/*.vcf "$WORK/batch-in/"
cp "$WORK/plain.txt" "$WORK/batch-in/broken.vcf"
"$VCFRENDER" -o "$WORK/batch-out" -j 3 --format html "$WORK"/batch-in/*.vcf >"$WORK/out" 2>"$WORK/err"
rc=$?
if [ $rc -eq 0 ]; then
  fail "batch with a broken file: exit status 0"
elif ! grep -q 'broken.vcf' "$WORK/err"; then
  fail "batch: the failing file is not named: $(cat "$WORK/err")"
elif [ -e "$WORK/batch-out/broken.html" ]; then
  fail "batch: output written for the failing file"
else
  pass
fi
for f in "$SRC"/examples/*.vcf; do
  b=$(basename "$f" .vcf)
  "$VCFRENDER" --format html "$f" | cmp -s - "$WORK/batch-out/$b.html" ||
    fail "batch: $b.html differs from rendering the file alone"
done
rm "$WORK/batch-in/broken.vcf"
"$VCFRENDER" -o "$WORK/batch-out" "$WORK"/batch-in/*.vcf >"$WORK/out" 2>"$WORK/err"
if [ $? -ne 0 ] || [ -s "$WORK/err" ] || [ -s "$WORK/out" ]; then
  fail "batch of good files: not silent and successful: $(cat "$WORK/err")"
else
  pass
fi
expect_error "-j without -o" -j 2 "$CARD"
expect_error "-j 0" -o "$WORK/batch-out" -j 0 "$CARD"
expect_error "-o with paging" -o "$WORK/batch-out" --page 1 "$CARD"
expect_error "-o into a file" -o "$WORK/afile" "$CARD"

# Standard input: "-", a pipe through /dev/stdin and a redirected file all
# render as the file itself does, in every format; batch mode refuses "-".
for fmt in text html trace; do
  "$VCFRENDER" --format $fmt "$CARD" >"$WORK/from-file" 2>/dev/null
  for how in "- <" "- pipe" "/dev/stdin pipe" "/dev/stdin <"; do
    set -- $how
    if [ "$2" = "<" ]; then
      "$VCFRENDER" --format $fmt "$1" <"$CARD" >"$WORK/out" 2>"$WORK/err"
    else
      cat "$CARD" | "$VCFRENDER" --format $fmt "$1" >"$WORK/out" 2>"$WORK/err"
    fi
    if [ $? -ne 0 ] || [ -s "$WORK/err" ]; then
      fail "stdin $fmt $how: $(cat "$WORK/err")"
    elif ! cmp -s "$WORK/from-file" "$WORK/out"; then
      fail "stdin $fmt $how: differs from the file rendered by name"
    else
      pass
    fi
  done
done
for input in "$WORK/plain.txt" "$WORK/empty.vcf"; do
  cat "$input" | "$VCFRENDER" - >"$WORK/out" 2>"$WORK/err"
  if [ $? -eq 0 ] || [ -s "$WORK/out" ] || [ "$(wc -l <"$WORK/err")" -ne 1 ]; then
    fail "stdin not a vCard ($input): not one error line: $(cat "$WORK/err")"
  else
    pass
  fi
done
expect_error "-o with -" -o "$WORK/batch-out" - </dev/null
expect_error "-o with - among files" -o "$WORK/batch-out" "$CARD" - </dev/null

# Width: long values wrap at --width, under their value column; nothing is
# lost but the blanks of the breaks.
long=""
for i in $(seq 1 60); do long="$long word$i"; done
printf 'BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Long Note\r\nNOTE:%s\r\nEND:VCARD\r\n' "$long" >"$WORK/long.vcf"
for width in 40 80 132; do
  if expect_ok "width $width" --width $width "$WORK/long.vcf"; then
    awk -v w=$width 'length($0) > w { bad = 1 } END { exit bad }' "$WORK/out" ||
      fail "width $width: a line is wider than $width"
    words=$(tr -s ' ' '\n' <"$WORK/out" | grep -c '^word[0-9]*$')
    [ "$words" -eq 60 ] || fail "width $width: $words of 60 words shown"
    awk '/word1 /{on=1; next} on && /word/ && !/^                        [^ ]/ { bad = 1 } END { exit bad }' \
      "$WORK/out" || fail "width $width: a wrapped line is not under the value"
  fi
done
expect_ok "width 0" --width 0 "$WORK/long.vcf" && {
  [ "$(grep -c word "$WORK/out")" -eq 1 ] || fail "width 0: the note is wrapped"
}
"$VCFRENDER" "$WORK/long.vcf" | awk 'length($0) > 80 { bad = 1 } END { exit bad }' ||
  fail "width: output that is no terminal is not wrapped at 80"
expect_error "width not a number" --width wide "$WORK/long.vcf"
expect_error "width without value" --width

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
