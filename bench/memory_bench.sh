#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Peak memory of a long document, whole process: 500 pages at 300 dpi (the
# rendered pages of examples/ and bench/pages/, and where ../shared/corpus is
# there its 300 dpi scans and the six typewritten isri pages, taken in turn),
# one PDF and one multi-page JBIG2 file, with the default group and with
# --group 100; the peak resident size from /usr/bin/time -v, in MB, with the
# wall time and the output's bytes. The pages are PBM files of their own,
# so the input holds one page at a time.
#   bench/memory_bench.sh [--pages N] [--jobs J] [BUILD_DIR]
#   (default 500 pages, 4 workers, build/release)
set -eu
count=500 jobs=4
while [ $# -ge 2 ]; do
  case $1 in
    --pages) count=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done
. "$(dirname "$0")/bench_common.sh"
needs "gs" "ghostscript"
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }

gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile="$work/demo-%02d.pbm" \
  "$root/examples/sample_page.ps" "$root/examples/sample_document.ps"
for ps in "$root"/bench/pages/*.ps; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 \
    -sOutputFile="$work/$(basename "$ps" .ps)-%02d.pbm" "$ps"
done
set -- "$work"/*.pbm
[ -d "$corpus/documents/isri_doe0188" ] &&
  set -- "$@" "$corpus"/*_300dpi.pbm "$corpus"/documents/isri_doe0188/page-*.pbm
distinct=$#
list=$work/pages.txt
: > "$list"
k=0
while [ "$k" -lt "$count" ]; do
  for page in "$@"; do
    [ "$k" -lt "$count" ] || break
    echo "$page" >> "$list"
    k=$((k + 1))
  done
done
echo "== $count pages at 300 dpi ($distinct distinct pages in turn), -j $jobs, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-14s %-6s %9s %9s %12s\n' group output 'peak MB' seconds bytes
for group in "" "--group 100"; do
  for out in pdf jb2; do
    # shellcheck disable=SC2046,SC2086
    /usr/bin/time -v -o "$work/time" "$tool" -q -j "$jobs" $group $(cat "$list") -o "$work/out.$out" 2>"$work/err" ||
      { echo "the tool failed:" >&2; cat "$work/err" >&2; exit 1; }
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
    printf '%-14s %-6s %9s %9s %12s\n' "${group:-default}" "$out" "$((kb / 1024))" "$wall" \
      "$(wc -c < "$work/out.$out" | tr -d ' ')"
  done
done
