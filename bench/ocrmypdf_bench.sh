#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Scanned PDFs in, smaller PDFs out: bytes of
#  (a) the 18 corpus pages as one G4 PDF (tiff2pdf of a multi-page G4 TIFF,
#      each page at its resolution from MANIFEST.tsv),
#  (b) the six pages of documents/isri_doe0188 the same way (300 dpi),
# as they are, through kalo-jbig2 (lossless and --lossy; and the PBM pages
# themselves through it, for comparison), and
#  (c) OCRmyPDF on both: -O1, -O2 and -O3 as Debian's OCRmyPDF does them,
#      and -O1 with the kalo-jbig2 plugin (lossless and --jbig2-lossy).
# OCRmyPDF's -O2 and -O3 need pngquant and would use an external jbig2
# encoder: where pngquant is missing the cell says so; no jbig2 encoder is
# installed for this, and OCRmyPDF's messages about it are kept in the log.
#   bench/ocrmypdf_bench.sh [BUILD_DIR]     (default build/release)
set -eu
. "$(dirname "$0")/bench_common.sh"
needs "pamtotiff tiffcp tiff2pdf ocrmypdf tesseract" "netpbm libtiff-tools ocrmypdf tesseract-ocr tesseract-ocr-eng"
plugin=$root/plugins/ocrmypdf/kalo_jbig2_plugin.py
jobs=${KALO_BENCH_JOBS:-4}
log=$work/log
export TMPDIR="$work" PYTHONDONTWRITEBYTECODE=1

# A G4 PDF of the PBM files given, each at the resolution MANIFEST.tsv
# names for it (300 dpi where it names none, the first figure where it
# gives a guess).
g4_pdf() { # output, then the pages
  out=$1; shift
  tiffs=""
  n=0
  for page in "$@"; do
    n=$((n + 1))
    dpi=$(awk -F'\t' -v f="${page#"$corpus"/}" '$1 == f && match($4, /[0-9]+(x[0-9]+)?/) {
      print substr($4, RSTART, RLENGTH) }' "$corpus/MANIFEST.tsv" 2>/dev/null)
    x=${dpi%x*}; y=${dpi#*x}
    pamtotiff -g4 -xresolution "${x:-300}" -yresolution "${y:-300}" "$page" > "$work/p$n.tif"
    tiffs="$tiffs $work/p$n.tif"
  done
  # shellcheck disable=SC2086
  tiffcp $tiffs "$work/pages.tif"
  tiff2pdf -o "$out" "$work/pages.tif"
}

# The size of what a command writes to the file $out and the seconds it
# took, or why there is none; what it said goes to the log.
bytes_of() { # label, then the command (which writes $out)
  label=$1; shift
  rm -f "$out"
  start=$(date +%s%N)
  if "$@" > "$work/run.log" 2>&1 && [ -s "$out" ]; then
    end=$(date +%s%N)
    result="$(wc -c < "$out" | tr -d ' ') ($(awk "BEGIN { printf \"%.1f\", ($end - $start) / 1e9 }") s)"
  elif grep -q "Could not find program 'pngquant'" "$work/run.log"; then
    result="needs pngquant"
  else
    result="failed"
  fi
  { echo "== $label"; cat "$work/run.log"; } >> "$log"
  echo "$result"
}

row() { printf '| %s |' "$1"; shift; for cell in "$@"; do printf ' %s |' "$cell"; done; echo; }

[ -d "$corpus" ] || { echo "no corpus at $corpus" >&2; exit 1; }
g4_pdf "$work/corpus.pdf" "$corpus"/*.pbm
g4_pdf "$work/isri.pdf" "$corpus"/documents/isri_doe0188/page-*.pbm
pages_of() { case $1 in corpus) echo "$corpus"/*.pbm ;; *) echo "$corpus"/documents/isri_doe0188/page-*.pbm ;; esac; }

echo "== the tool, PDF in and PDF out: bytes (seconds)"
row document pages input kalo-jbig2 "kalo-jbig2 --lossy" "the PBM pages through kalo-jbig2"
row --- --- --- --- --- ---
for doc in corpus isri; do
  in=$work/$doc.pdf
  out=$work/ours.pdf
  lossless=$(bytes_of "$doc lossless" "$tool" -q "$in" -o "$out")
  lossy=$(bytes_of "$doc lossy" "$tool" -q --lossy "$in" -o "$out")
  # shellcheck disable=SC2046
  images=$(bytes_of "$doc as images" "$tool" -q $(pages_of "$doc") -o "$out")
  row "$doc" "$(pdfinfo "$in" | awk '/^Pages:/ { print $2 }')" "$(wc -c < "$in" | tr -d ' ')" "$lossless" "$lossy" \
    "$images"
done

echo
echo "== OCRmyPDF $(ocrmypdf --version) ($jobs jobs; tesseract $(tesseract --version 2>&1 | head -n 1 | awk '{ print $2 }')): bytes (seconds)"
row run isri corpus
row --- --- ---
out=$work/ocr.pdf
ocr() { # label, then ocrmypdf's options
  label=$1; shift
  cells=""
  for doc in isri corpus; do
    cells="$cells|$(bytes_of "$label on $doc" ocrmypdf --jobs "$jobs" "$@" "$work/$doc.pdf" "$out")"
  done
  IFS='|'
  # shellcheck disable=SC2086
  row "$label" ${cells#|}
  unset IFS
}
row input "$(wc -c < "$work/isri.pdf" | tr -d ' ')" "$(wc -c < "$work/corpus.pdf" | tr -d ' ')"
ocr "ocrmypdf -O1" -O1
ocr "ocrmypdf -O2" -O2
ocr "ocrmypdf -O3" -O3
ocr "ocrmypdf -O1 --plugin" -O1 --plugin "$plugin" --kalo-jbig2 "$tool"
ocr "ocrmypdf -O1 --plugin --jbig2-lossy" -O1 --jbig2-lossy --plugin "$plugin" --kalo-jbig2 "$tool"

echo
echo "== what OCRmyPDF and the plugin said about JBIG2, pngquant and kalo-jbig2"
grep -i -E "^== |jbig2|pngquant" "$log"
