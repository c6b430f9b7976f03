#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The tool's workers under ThreadSanitizer: pages of several formats, each
# lossless page coded twice at once in two workers, a lone page analysed in
# two halves at once, one page that fails to decode; the tool must finish
# without a report and with the right code.
#   tests/tool_threads.sh KALO_JBIG2
set -eu
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
cd "$work"
for k in 1 2 3 4 5 6; do
  pbmtext -builtin fixed "page $k of six: the quick brown fox jumps over the lazy dog $k$k$k" > p$k.pbm
done
pamtotiff -g4 p1.pbm > a.tif && pamtotiff -lzw p2.pbm > b.tif && tiffcp a.tif b.tif ab.tif
pnmtopng p3.pbm > p3.png
"$tool" -q -j 4 p1.pbm ab.tif p3.png p4.pbm p5.pbm p6.pbm p1.pbm ab.tif -o out.pdf
test "$(grep -c '/Type /Page\b' out.pdf)" -eq 10 || { echo "expected 10 pages" >&2; exit 1; }
"$tool" -q -j 4 --lossy p1.pbm p2.pbm p3.png p4.pbm -o lossy.pdf 2>/dev/null
"$tool" -q -j 2 p5.pbm -o one.pdf   # a lone page, split between two workers
head -c 200 ab.tif > cut.tif
status=0
"$tool" -q -j 4 p1.pbm cut.tif p2.pbm p3.png -o bad.pdf 2>/dev/null || status=$?
test "$status" -eq 3 || { echo "a bad page gave $status, not 3" >&2; exit 1; }
test ! -e bad.pdf
echo "tool threads: ok"
