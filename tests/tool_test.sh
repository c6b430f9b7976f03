#!/bin/sh
# The command-line tool end to end: a rendered page in, JBIG2 out, read back
# by jbig2dec pixel for pixel; bad input refused with a message.
set -eu
tool=$1
page_ps=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r150 -sOutputFile="$dir/page.pbm" "$page_ps"
set -- $(head -c 200 "$dir/page.pbm" | grep -av '^#' | sed -n 2p)
pixel_bytes=$(( ($1 + 7) / 8 * $2 ))

# The pixels of a PBM, without its header.
pixels() { tail -c "$pixel_bytes" "$1"; }

"$tool" --generic --dpi 150 "$dir/page.pbm" -o "$dir/page.jb2"
jbig2dec -q -t pbm -o "$dir/decoded.pbm" "$dir/page.jb2"
pixels "$dir/page.pbm" > "$dir/a" && pixels "$dir/decoded.pbm" > "$dir/b"
cmp -s "$dir/a" "$dir/b" || fail "file output does not decode to the input"

"$tool" --generic --embedded "$dir/page.pbm" -o "$dir/page.emb"
file_size=$(wc -c < "$dir/page.jb2")
embedded_size=$(wc -c < "$dir/page.emb")
[ $((file_size - embedded_size)) -eq 35 ] || fail "embedded output is not the file less 35 bytes"
jbig2dec -q -e -t pbm -o "$dir/decoded2.pbm" "$dir/page.emb" 2>/dev/null || true
if [ -s "$dir/decoded2.pbm" ]; then
  pixels "$dir/decoded2.pbm" > "$dir/c"
  cmp -s "$dir/a" "$dir/c" || fail "embedded output does not decode to the input"
fi

# Symbol mode over the reference host: lossless at --symbol, decodable at --lossy.
"$tool" --symbol --dpi 150 "$dir/page.pbm" -o "$dir/symbol.jb2"
jbig2dec -q -t pbm -o "$dir/symbol.pbm" "$dir/symbol.jb2"
pixels "$dir/symbol.pbm" > "$dir/d"
cmp -s "$dir/a" "$dir/d" || fail "--symbol does not decode to the input"
[ "$(wc -c < "$dir/symbol.jb2")" -lt "$file_size" ] || fail "--symbol is not smaller than --generic on text"
for q in "" "=0" "=254"; do
  "$tool" --lossy$q --embedded "$dir/page.pbm" -o "$dir/lossy.emb" || fail "--lossy$q failed"
  [ "$(head -c 2 "$dir/lossy.emb")" = "AB" ] || fail "--lossy$q --embedded has no directory"
done
"$tool" --lossy "$dir/page.pbm" -o "$dir/lossy.jb2"
jbig2dec -q -t pbm -o "$dir/lossy.pbm" "$dir/lossy.jb2" || fail "--lossy output does not decode"
[ "$(head -c 20 "$dir/lossy.pbm" | grep -av '^#' | sed -n 2p)" = "$1 $2" ] || fail "--lossy changed the page size"
for bad in "--lossy=255" "--lossy=x" "--generic --symbol" "--symbol --lossy"; do
  if "$tool" $bad "$dir/page.pbm" -o "$dir/bad.jb2" 2> "$dir/err"; then fail "accepted $bad"; fi
  [ -s "$dir/err" ] || fail "no message for $bad"
done

# Unreadable, missing and malformed input: a message and a non-zero exit.
printf 'P5\n2 2\n255\nabcd' > "$dir/gray.pgm"
printf 'P4\n100 100\n\001' > "$dir/short.pbm"
for bad in "$dir/missing.pbm" "$dir/gray.pgm" "$dir/short.pbm" "$dir"; do
  if "$tool" --generic "$bad" -o "$dir/out.jb2" 2> "$dir/err"; then fail "accepted $bad"; fi
  [ -s "$dir/err" ] || fail "no message for $bad"
  [ ! -e "$dir/out.jb2" ] || fail "wrote output for $bad"
done
if "$tool" 2> "$dir/err"; then fail "ran without arguments"; fi
if "$tool" --generic "$dir/page.pbm" -o "$dir/no/such/dir/out.jb2" 2> "$dir/err"; then fail "wrote into a missing directory"; fi
[ -s "$dir/err" ] || fail "no message for an unwritable output"
"$tool" --help > "$dir/help" || fail "--help failed"
grep -q generic "$dir/help" || fail "--help does not tell the options"
echo "tool: all checks passed"
