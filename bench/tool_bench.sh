#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The tool as a user runs it, whole process:
#  1. scaling: 100-page documents (rendered pages one file each, the same as
#     one G4 TIFF, scans of the corpus) through -j 1 and -j N (N = 2, 4, 8, as far
#     as the cores go); prints the speed-up and the speed-up per worker, and
#     beside it the machine's own limit: N independent one-worker processes
#     run at once.
#  2. sizes: one lossless PDF of ours (a shared dictionary for documents,
#     and one per page) against tiff2pdf of a G4 TIFF and
#     against cjb2 -lossless (DjVu JB2), for the demo document and each page
#     of ../shared/corpus (when it is there); lossy against cjb2 -lossy too.
#   bench/tool_bench.sh [BUILD_DIR]     (default build/release)
set -eu
. "$(dirname "$0")/bench_common.sh"
needs "gs tiff2pdf pamtotiff cjb2" "ghostscript libtiff-tools netpbm djvulibre-bin"
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile="$work/demo-%d.pbm" \
  "$root/examples/sample_page.ps" "$root/examples/sample_document.ps"
pages=""
for k in $(seq 1 34); do pages="$pages $work/demo-1.pbm $work/demo-2.pbm $work/demo-3.pbm"; done
pages=$(echo "$pages" | cut -d' ' -f1-101)   # 100 pages (cut counts the leading space)

# One document through -j 1 and -j N; figures of the fastest of 3 runs.
scaling() { # label, then the inputs
  label=$1; shift
  echo "== scaling: $label, default lossless mode, best of 3"
  one=$(best_ms "$tool" -q -j 1 "$@" -o "$work/j.pdf")
  printf '%-6s %9s %9s %12s\n' workers ms speed-up per-worker
  printf '%-6s %9s %9s %12s\n' 1 "$one" 1.00 1.00
  for n in 2 4 8; do
    [ "$n" -le "$cores" ] || break
    t=$(best_ms "$tool" -q -j "$n" "$@" -o "$work/j.pdf")
    printf '%-6s %9s %9s %12s\n' "$n" "$t" "$(ratio "$one" "$t")" "$(ratio "$one" "($t * $n)")"
  done
}
cores=$(nproc)
# shellcheck disable=SC2086
scaling "100 rendered pages of 2479 x 3508 at 300 dpi, one PBM file each" $pages

# What the machine itself gives: N copies of the one-worker tool at once, each
# over 100 / N of the pages, against one copy alone. Nothing is shared
# between them, so what they lose (clock rates that fall as cores wake, a
# shared cache and memory bus, a virtual machine's neighbours) bounds the
# speed-up of any N workers.
together_ms() { # copies, then the inputs
  n=$1; shift
  start=$(date +%s%N)
  for k in $(seq "$n"); do "$tool" -q -j 1 "$@" -o "$work/copy$k.pdf" >/dev/null 2>&1 & done
  wait
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
best_together_ms() { b=""; for _ in 1 2 3; do t=$(together_ms "$@"); if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi; done; echo "$b"; }
echo "== the machine's own limit: N independent one-worker processes at once, best of 3"
printf '%-6s %9s %9s %12s\n' copies pages 'ms alone' per-worker
for n in 2 4 8; do
  [ "$n" -le "$cores" ] || break
  share=$(( 100 / n ))
  # shellcheck disable=SC2086
  set -- $(echo $pages | cut -d' ' -f1-$share)
  alone=$(best_ms "$tool" -q -j 1 "$@" -o "$work/alone.pdf")
  together=$(best_together_ms "$n" "$@")
  printf '%-6s %9s %9s %12s\n' "$n" "$share" "$alone" "$(ratio "$alone" "$together")"
done
for k in 1 2 3; do pamtotiff -g4 -xresolution 300 -yresolution 300 "$work/demo-$k.pbm" > "$work/d$k.tif" 2>/dev/null; done
# shellcheck disable=SC2086
tiffcp $(echo "$pages" | sed 's/demo-\([123]\)\.pbm/d\1.tif/g') "$work/doc100.tif"
scaling "the same 100 pages as one G4 TIFF" "$work/doc100.tif"
if [ -d "$corpus" ]; then
  scans=""
  for k in $(seq 1 34); do
    for f in isri_doe0188_p1_typewritten_300dpi isri_doe0188_p4_typewritten_300dpi unlv_8087_054_magazine_halftone_300dpi; do
      scans="$scans $corpus/$f.pbm"
    done
  done
  # shellcheck disable=SC2086
  scaling "100 scans of 2560 x 3300 at 300 dpi from the corpus" $(echo $scans | cut -d' ' -f1-100)
fi

echo "== sizes in bytes (ratios: ours / theirs)"
printf '%-44s %9s %9s %9s %6s %6s %9s %9s %6s\n' page ours g4-pdf cjb2 /g4 /cjb2 lossy cjb2-lossy /cjb2
row() { # label pbm dpi
  "$tool" -q --dpi "$3" "$2" -o "$work/ours.pdf"
  pamtotiff -g4 -xresolution "$3" -yresolution "$3" "$2" > "$work/g4.tif" 2>/dev/null
  tiff2pdf -o "$work/g4.pdf" "$work/g4.tif"
  cjb2 -lossless -dpi "$3" "$2" "$work/lossless.djvu"
  "$tool" -q --lossy --dpi "$3" "$2" -o "$work/lossy.pdf" 2>/dev/null
  cjb2 -lossy -dpi "$3" "$2" "$work/lossy.djvu"
  o=$(wc -c < "$work/ours.pdf"); g=$(wc -c < "$work/g4.pdf"); c=$(wc -c < "$work/lossless.djvu")
  l=$(wc -c < "$work/lossy.pdf"); cl=$(wc -c < "$work/lossy.djvu")
  printf '%-44s %9s %9s %9s %6s %6s %9s %9s %6s\n' "$1" "$o" "$g" "$c" "$(ratio "$o" "$g")" "$(ratio "$o" "$c")" \
    "$l" "$cl" "$(ratio "$l" "$cl")"
}
for k in 1 2 3; do row "demo page $k" "$work/demo-$k.pbm" 300; done
# The demo as one document: PDF against PDF.
"$tool" -q "$work"/demo-1.pbm "$work"/demo-2.pbm "$work"/demo-3.pbm -o "$work/doc.pdf"
tiffcp "$work"/d1.tif "$work"/d2.tif "$work"/d3.tif "$work/doc.tif" && tiff2pdf -o "$work/doc-g4.pdf" "$work/doc.tif"
"$tool" -q --no-share "$work"/demo-1.pbm "$work"/demo-2.pbm "$work"/demo-3.pbm -o "$work/doc-apart.pdf"
echo "demo document, 3 pages: ours $(wc -c < "$work/doc.pdf") (one dictionary per page: $(wc -c < "$work/doc-apart.pdf")), G4 PDF $(wc -c < "$work/doc-g4.pdf")"
# shellcheck disable=SC2086
"$tool" -q $pages -o "$work/shared100.pdf" && "$tool" -q --no-share $pages -o "$work/apart100.pdf"
echo "100 rendered pages: one shared dictionary $(wc -c < "$work/shared100.pdf"), one per page $(wc -c < "$work/apart100.pdf")"
# Six pages of running text in one face, at three resolutions.
for dpi in 150 200 300; do
  rm -f "$work"/chapter-*.pbm
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r"$dpi" -sOutputFile="$work/chapter-%d.pbm" "$root/bench/pages/book_chapter.ps"
  "$tool" -q "$work"/chapter-*.pbm -o "$work/chapter.pdf"
  "$tool" -q --no-share "$work"/chapter-*.pbm -o "$work/chapter-apart.pdf"
  s=$(wc -c < "$work/chapter.pdf"); a=$(wc -c < "$work/chapter-apart.pdf")
  echo "book chapter, 6 pages at $dpi dpi: one shared dictionary $s, one per page $a, shared / per page $(ratio "$s" "$a")"
done
if [ -d "$corpus" ]; then
  tail -n +2 "$corpus/MANIFEST.tsv" | while IFS="$(printf '\t')" read -r file _ _ dpi _; do
    dpi=$(echo "$dpi" | sed 's/^~//; s/[^0-9].*//')   # "204x98" and "~600 (...)" as their first number
    [ -n "$dpi" ] || dpi=300
    row "$file" "$corpus/$file" "$dpi"
  done
fi
