#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Lossless sizes per page, whole files in bytes: ours (the tool's default,
# refinements and all), the one-page library's best of one generic region
# and symbol mode at quality 255, cjb2 -lossless (DjVu JB2), JBIG1
# (pbmtojbg) and G4 (pamtotiff -g4); ratios against cjb2 with their
# geometric means, and the time of ours against cjb2 (whole processes, one
# worker, best of three).
#   bench/lossless_bench.sh [BUILD_DIR]     (default build/release)
set -eu
. "$(dirname "$0")/bench_common.sh"
needs "gs cjb2 pbmtojbg pamtotiff" "ghostscript djvulibre-bin jbigkit-bin netpbm"
size() { wc -c < "$1" | tr -d ' '; }

printf '%-40s %8s %8s %8s %8s %8s %6s %6s %6s %6s\n' page ours earlier cjb2 jbig1 g4 ours/c earl/c ms cjb2ms
logs=0; loge=0; n=0
row() { # label pbm dpi
  "$tool" -q -j 1 --dpi "$3" "$2" -o "$work/ours.jb2"
  "$tool" -q -j 1 --generic --dpi "$3" "$2" -o "$work/g-%d.jb2"
  "$tool" -q -j 1 --symbol --dpi "$3" "$2" -o "$work/s-%d.jb2"
  cjb2 -lossless -dpi "$3" "$2" "$work/c.djvu"
  pbmtojbg "$2" "$work/j.jbg"
  pamtotiff -g4 "$2" > "$work/g4.tif" 2>/dev/null
  ours=$(size "$work/ours.jb2"); g=$(size "$work/g-1.jb2"); s=$(size "$work/s-1.jb2")
  earlier=$(( g < s ? g : s )); c=$(size "$work/c.djvu")
  t_ours=$(best_ms "$tool" -q -j 1 --dpi "$3" "$2" -o "$work/t.jb2")
  t_cjb2=$(best_ms cjb2 -lossless -dpi "$3" "$2" "$work/t.djvu")
  printf '%-40s %8s %8s %8s %8s %8s %6s %6s %6s %6s\n' "$1" "$ours" "$earlier" "$c" "$(size "$work/j.jbg")" \
    "$(size "$work/g4.tif")" "$(awk "BEGIN{printf \"%.2f\", $ours/$c}")" "$(awk "BEGIN{printf \"%.2f\", $earlier/$c}")" \
    "$t_ours" "$t_cjb2"
  logs=$(awk "BEGIN{print $logs + log($ours/$c)}"); loge=$(awk "BEGIN{print $loge + log($earlier/$c)}"); n=$((n + 1))
}
means() {
  printf '%-40s %44s %6s %6s\n' "geometric mean, $1" "" "$(awk "BEGIN{printf \"%.2f\", exp($logs/$n)}")" \
    "$(awk "BEGIN{printf \"%.2f\", exp($loge/$n)}")"
  logs=0; loge=0; n=0
}
if [ -d "$corpus" ]; then
  for f in "$corpus"/*.pbm; do
    name=$(basename "$f" .pbm)
    dpi=$(echo "$name" | sed -n 's/.*_\([0-9][0-9]*\)\(dpi\|x[0-9]*\)$/\1/p')
    row "$name" "$f" "${dpi:-300}"
  done
  means "corpus scans"
fi
for ps in "$root/examples/sample_page.ps" "$root"/bench/pages/*.ps; do
  name=$(basename "$ps" .ps)
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -dFirstPage=1 -dLastPage=1 -sOutputFile="$work/$name.pbm" "$ps"
  row "$name (300 dpi)" "$work/$name.pbm" 300
done
means "rendered pages"
