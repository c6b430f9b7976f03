#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The table of output sizes: every page of a fixed set coded in every mode
# (the one-page library, the tool, the document library and the tool's
# documents), each output's size and hash compared with TABLE. A change of
# output bytes fails here, naming each entry that changed, until the table
# is written again (scripts/update-sizes) in the commit that changes them.
#   output_sizes.sh PROGRAM TOOL SOURCE_DIR TABLE [CORPUS]
# Without CORPUS: our generated pages and the PostScript pages rendered by
# Ghostscript; with it, the corpus's PBM pages (skipped, 77, when absent).
# KALO_UPDATE_SIZES=1 writes TABLE instead of comparing.
set -eu
program=$1
tool=$2
source=$3
table=$4
corpus=${5:-}
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages=$work/pages
mkdir -p "$pages"
if [ -n "$corpus" ]; then
  [ -d "$corpus" ] || { echo "no corpus at $corpus: skipped"; exit 77; }
  corpus=$(cd "$corpus" && pwd)
  for page in "$corpus"/*.pbm; do ln -s "$page" "$pages/"; done
else
  command -v gs >/dev/null || { echo "Ghostscript is missing: skipped"; exit 77; }
  "$program" pages "$pages"
  for ps in "$source"/bench/pages/*.ps "$source"/examples/sample_page.ps; do
    gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 \
      -sOutputFile="$pages/$(basename "$ps" .ps)-%d.pbm" "$ps" >/dev/null
  done
fi

row() { # page, mode, file: a line of the table
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$(wc -c <"$3" | tr -d ' ')" "$(sha256sum "$3" | cut -c1-16)"
}
actual=$work/actual.tsv
{
  for page in "$pages"/*.pbm; do
    name=$(basename "$page" .pbm)
    out=$work/out/$name
    mkdir -p "$out"
    row "$name" pixels "$page"
    "$program" library "$page" "$out"
    for mode in lib-generic lib-symbol lib-lossy lib-embedded lib-pdf; do row "$name" "$mode" "$out/$mode"; done
    "$tool" -q "$page" -o "$out/tool.pdf"
    "$tool" -q --generic "$page" -o "$out/tool-generic.pdf"
    "$tool" -q --lossy "$page" -o "$out/tool-lossy.pdf"
    for mode in tool tool-generic tool-lossy; do row "$name" "$mode" "$out/$mode.pdf"; done
  done
  # Every page in one document.
  out=$work/out/document
  mkdir -p "$out"
  # shellcheck disable=SC2046 # the pages are words
  "$program" document "$out" "$pages"/*.pbm
  for mode in doc-shared.jb2 doc-shared.pdf doc-unshared.jb2 doc-unshared.pdf; do row document "$mode" "$out/$mode"; done
  "$tool" -q "$pages"/*.pbm -o "$out/tool-shared.pdf"
  "$tool" -q --no-share "$pages"/*.pbm -o "$out/tool-unshared.pdf"
  "$tool" -q --lossy "$pages"/*.pbm -o "$out/tool-lossy.pdf"
  for mode in tool-shared tool-unshared tool-lossy; do row document "$mode.pdf" "$out/$mode.pdf"; done
} >"$actual"

if [ "${KALO_UPDATE_SIZES:-0}" = 1 ]; then
  {
    echo "# page	mode	bytes	sha256 (first 16 hex digits) of the output; pixels: the page itself."
    echo "# Written by scripts/update-sizes: a commit that changes a line says why in its message."
    cat "$actual"
  } >"$table"
  echo "wrote $table ($(wc -l <"$actual") entries)"
  exit 0
fi
[ -f "$table" ] || { echo "no table at $table: run scripts/update-sizes" >&2; exit 1; }
changes=$(awk -F'\t' '
  NR == FNR { if ($0 !~ /^#/) old[$1 "\t" $2] = $3 "\t" $4; next }
  {
    key = $1 "\t" $2
    if (!(key in old)) { print "  new entry: " $1 " " $2 " (" $3 " bytes)"; next }
    if (old[key] != $3 "\t" $4) {
      split(old[key], o, "\t")
      what = o[1] == $3 ? "same size, other bytes" : sprintf("%+d bytes", $3 - o[1])
      note = $2 == "pixels" ? ": the page itself changed (its generator, or Ghostscript renders otherwise)" : ""
      print "  " $1 " " $2 ": " o[1] " -> " $3 " bytes (" what ")" note
    }
    delete old[key]
  }
  END { for (key in old) { split(key, k, "\t"); print "  gone: " k[1] " " k[2] } }' "$table" "$actual")
if [ -n "$changes" ]; then
  echo "output differs from $table:"
  echo "$changes"
  echo "If the change is meant, run scripts/update-sizes and commit the table with the change, saying why."
  exit 1
fi
echo "$(wc -l <"$actual") outputs as in $(basename "$table")"
