#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Our symbol mode against cjb2 (DjVu JB2) on the same pages, in one run:
# rendered 300 dpi text pages at quality 255 against cjb2 -lossless, and
# scan-like pages and the scans of ../shared/corpus at quality 75 against
# cjb2 -lossy. Sizes in bytes; times are whole processes, best of five.
#   bench/compare_sizes.sh [BUILD_DIR]     (default build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
tool=$build/tools/kalo-jbig2
noise=$build/bench/scan_noise
corpus=$root/../shared/corpus
for p in "$tool" "$noise"; do [ -x "$p" ] || { echo "missing $p: build the release preset first" >&2; exit 1; }; done
command -v cjb2 >/dev/null || { echo "cjb2 is missing: apt-get install djvulibre-bin" >&2; exit 1; }
command -v gs >/dev/null || { echo "gs is missing: apt-get install ghostscript" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best-of-five wall time of a command, in milliseconds.
best_ms() {
  best=""
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N)
    t=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

total_ours=0; total_theirs=0
row() { # label pbm dpi quality cjb2-mode
  r_label=$1 r_pbm=$2 r_dpi=$3 r_quality=$4 r_mode=$5
  if [ "$r_quality" = 255 ]; then flags="--symbol"; else flags="--lossy=$r_quality"; fi
  ours_ms=$(best_ms "$tool" $flags --dpi "$r_dpi" "$r_pbm" -o "$work/out.jb2")
  theirs_ms=$(best_ms cjb2 "$r_mode" -dpi "$r_dpi" "$r_pbm" "$work/out.djvu")
  ours=$(wc -c < "$work/out.jb2"); theirs=$(wc -c < "$work/out.djvu")
  total_ours=$((total_ours + ours)); total_theirs=$((total_theirs + theirs))
  printf '%-44s %4s %4s %8s %8s %6s %6s %6s %6s\n' "$r_label" "$r_dpi" "$r_quality" "$ours" "$theirs" \
    "$(awk "BEGIN{printf \"%.2f\", $ours/$theirs}")" "$ours_ms" "$theirs_ms" \
    "$(awk "BEGIN{printf \"%.2f\", ($ours_ms+0.5)/($theirs_ms+0.5)}")"
}
header() {
  echo; echo "$1"
  printf '%-44s %4s %4s %8s %8s %6s %6s %6s %6s\n' page dpi q ours cjb2 size ms cjb2ms time
}
summary() {
  printf '%-44s %4s %4s %8s %8s %6s\n' "total" "" "" "$total_ours" "$total_theirs" \
    "$(awk "BEGIN{printf \"%.2f\", $total_ours/$total_theirs}")"
  total_ours=0; total_theirs=0
}

header "rendered text, quality 255 against cjb2 -lossless"
for ps in "$root/examples/sample_page.ps" "$root"/bench/pages/*.ps; do
  name=$(basename "$ps" .ps)
  # The first page only: cjb2 reads one image of a file, the tool all of them.
  gs -q -dSAFER -dNOPAUSE -dBATCH -dFirstPage=1 -dLastPage=1 -sDEVICE=pbmraw -r300 -sOutputFile="$work/$name.pbm" "$ps"
  row "$name" "$work/$name.pbm" 300 255 -lossless
done
summary

header "scan-like pages, quality 75 against cjb2 -lossy"
for name in sample_page book_page report_page; do
  for dpi in 200 300; do
    ps="$root/examples/$name.ps"; [ -f "$ps" ] || ps="$root/bench/pages/$name.ps"
    gs -q -dSAFER -dNOPAUSE -dBATCH -dFirstPage=1 -dLastPage=1 -sDEVICE=pbmraw -r$dpi -sOutputFile="$work/clean.pbm" "$ps"
    "$noise" "$work/clean.pbm" "$work/$name-$dpi.pbm" "$dpi"
    row "$name noisy" "$work/$name-$dpi.pbm" "$dpi" 75 -lossy
  done
done
summary

if [ -f "$corpus/MANIFEST.tsv" ]; then
  header "scans of the corpus, quality 75 against cjb2 -lossy"
  tail -n +2 "$corpus/MANIFEST.tsv" > "$work/manifest"
  while IFS="$(printf '\t')" read -r file width height dpi rest; do
    d=${dpi#\~}; d=${d%%[!0-9]*}; [ -n "$d" ] || d=300  # "~600 (inferred)", "unknown"
    row "${file%.pbm}" "$corpus/$file" "$d" 75 -lossy
  done < "$work/manifest"
  summary
else
  echo; echo "no corpus at $corpus: skipped"
fi
