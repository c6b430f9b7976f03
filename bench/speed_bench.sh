#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Speed and size of the tool, whole processes, in one run:
#  1. per page (the corpus scans when ../shared/corpus is there, the
#     rendered pages of bench/pages and examples/, the generated pages of
#     make_pages): ours in the default mode, --generic and --lossy against
#     pbmtojbg (JBIG1), cjb2 -lossless and cjb2 -lossy (DjVu JB2), in time
#     and in bytes, as ratios ours / theirs. Times are medians of 5 rounds,
#     each round running every command once in turn, so a slow spell of
#     the machine falls on all of them alike; the cost of timing itself
#     (a run of /bin/true, timed the same way in each round) is taken off.
#  2. per page, where the default mode's time goes: the tool's own phase
#     times (KALO_JBIG2_PHASES=1) at -j 1, as shares of their sum.
#  3. document scaling: 100 rendered pages and 28 corpus scans through
#     -j 1, 2, 4 and 8 (as far as the cores go), speed-up against -j 1 and
#     per worker, beside N independent one-worker processes at once, each
#     over 1/N of the pages: the machine's own limit.
#   bench/speed_bench.sh [BUILD_DIR]     (default build/release)
set -eu
. "$(dirname "$0")/bench_common.sh"
needs "gs pbmtojbg cjb2" "ghostscript jbigkit-bin djvulibre-bin"
make_pages=$build/bench/make_pages
[ -x "$make_pages" ] || { echo "missing $make_pages: build the release preset's bench targets" >&2; exit 1; }
ratio() { awk "BEGIN { if ($2 > 0) printf \"%.2f\", $1 / $2; else printf \"-\" }"; }
median3() { printf '%s\n%s\n%s\n' "$1" "$2" "$3" | sort -n | sed -n 2p; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
# Microseconds of one run of the command; its output thrown away.
run_us() { s=$(now_us); "$@" >/dev/null 2>&1 || true; e=$(now_us); echo $(( e - s )); }

pages=$work/pages
mkdir -p "$pages"
"$make_pages" "$pages"
for ps in "$root"/bench/pages/*.ps "$root"/examples/sample_page.ps; do
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -dFirstPage=1 -dLastPage=1 \
    -sOutputFile="$pages/rendered_$(basename "$ps" .ps).pbm" "$ps"
done
list=""
[ -d "$corpus" ] && list=$(ls "$corpus"/*.pbm)
list="$list $(ls "$pages"/rendered_*.pbm)"
for page in "$pages"/*.pbm; do
  case $page in */rendered_*) ;; *) list="$list $page" ;; esac
done

# The six commands for page $1, by number.
command_of() { # number page
  case $1 in
    0) echo "/bin/true" ;;
    1) echo "$tool -q -j 1 $2 -o $work/default.jb2" ;;
    2) echo "$tool -q -j 1 --generic $2 -o $work/generic.jb2" ;;
    3) echo "$tool -q -j 1 --lossy $2 -o $work/lossy.jb2" ;;
    4) echo "pbmtojbg $2 $work/jbig1.jbg" ;;
    5) echo "cjb2 -lossless $2 $work/lossless.djvu" ;;
    6) echo "cjb2 -lossy $2 $work/lossy.djvu" ;;
  esac
}
size() { wc -c < "$1" | tr -d ' '; }

rounds=5
echo "== per page: time and bytes, ours / theirs (times: medians of $rounds alternating rounds)"
echo "   jbig1 = pbmtojbg, djvu = cjb2 -lossless, djvu-lossy = cjb2 -lossy; ms are theirs"
printf '%-44s %7s %7s %7s | %7s %7s %7s %7s | %7s %7s %7s\n' page \
  jbig1ms djvums djvuyms gen/jb1 def/jb1 def/djv los/djy 'B g/jb1' 'B d/djv' 'B l/djy'
for page in $list; do
  for k in 0 1 2 3 4 5 6; do eval "t$k=''"; done
  for _ in $(seq "$rounds"); do
    for k in 0 1 2 3 4 5 6; do
      # shellcheck disable=SC2046
      t=$(run_us $(command_of "$k" "$page"))
      eval "t$k=\"\$t$k $t\""
    done
  done
  # shellcheck disable=SC2034,SC2086,SC2154
  m0=$(median $t0)
  for k in 1 2 3 4 5 6; do
    # shellcheck disable=SC2046,SC2086
    eval "m$k=\$(median \$t$k)"
    # shellcheck disable=SC2154
    eval "m$k=\$(( m$k > m0 + 100 ? m$k - m0 : 100 ))"  # at least 0.1 ms
  done
  # shellcheck disable=SC2154
  printf '%-44s %7.1f %7.1f %7.1f | %7s %7s %7s %7s | %7s %7s %7s\n' "$(basename "$page" .pbm)" \
    "$(awk "BEGIN { print $m4 / 1000 }")" "$(awk "BEGIN { print $m5 / 1000 }")" "$(awk "BEGIN { print $m6 / 1000 }")" \
    "$(ratio "$m2" "$m4")" "$(ratio "$m1" "$m4")" "$(ratio "$m1" "$m5")" "$(ratio "$m3" "$m6")" \
    "$(ratio "$(size "$work/generic.jb2")" "$(size "$work/jbig1.jbg")")" \
    "$(ratio "$(size "$work/default.jb2")" "$(size "$work/lossless.djvu")")" \
    "$(ratio "$(size "$work/lossy.jb2")" "$(size "$work/lossy.djvu")")"
done

echo "== per page: where the default mode's time goes (-j 1, shares of the phases' sum)"
printf '%-44s %9s %7s %7s %8s %7s\n' page 'phases ms' read decode analyse finish
for page in $list; do
  line=$(KALO_JBIG2_PHASES=1 "$tool" -q -j 1 "$page" -o "$work/phases.jb2" 2>&1 | grep 'phases ms' || true)
  # "kalo-jbig2: phases ms: read R decode D analyse A finish F"
  echo "$line" | awk -v page="$(basename "$page" .pbm)" '{
    r = $5; d = $7; a = $9; f = $11; s = r + d + a + f; if (s <= 0) s = 1
    printf "%-44s %9.1f %7.2f %7.2f %8.2f %7.2f\n", page, s, r / s, d / s, a / s, f / s }'
done

# One document through -j 1 and -j N, and N one-worker processes at once.
cores=$(nproc)
best3_ms() { a=$(ms "$@"); b=$(ms "$@"); c=$(ms "$@"); median3 "$a" "$b" "$c"; }
together_ms() { # copies, then the inputs
  n=$1; shift
  start=$(date +%s%N)
  for k in $(seq "$n"); do "$tool" -q -j 1 "$@" -o "$work/copy$k.pdf" >/dev/null 2>&1 & done
  wait
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
scaling() { # label, then the inputs
  label=$1; shift
  count=$#
  echo "== scaling: $label ($count pages), default lossless mode, one PDF, medians of 3"
  printf '%-8s %9s %9s %11s | %13s %11s\n' workers ms speed-up per-worker 'N processes' per-process
  one=$(best3_ms "$tool" -q -j 1 "$@" -o "$work/j.pdf")
  printf '%-8s %9s %9s %11s | %13s %11s\n' 1 "$one" 1.00 1.00 - -
  for n in 2 4 8; do
    [ "$n" -le "$cores" ] || break
    t=$(best3_ms "$tool" -q -j "$n" "$@" -o "$work/j.pdf")
    share=$(( count / n ))
    # shellcheck disable=SC2046
    alone=$(best3_ms "$tool" -q -j 1 $(echo "$@" | cut -d' ' -f1-"$share") -o "$work/alone.pdf")
    # shellcheck disable=SC2046
    at_once=$(together_ms "$n" $(echo "$@" | cut -d' ' -f1-"$share"))
    printf '%-8s %9s %9s %11s | %13s %11s\n' "$n" "$t" "$(ratio "$one" "$t")" "$(ratio "$one" "($t * $n)")" \
      "$at_once" "$(ratio "$alone" "$at_once")"
  done
}
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile="$work/demo-%d.pbm" \
  "$root/examples/sample_page.ps" "$root/examples/sample_document.ps"
demo=""
for k in $(seq 1 34); do demo="$demo $work/demo-1.pbm $work/demo-2.pbm $work/demo-3.pbm"; done
# shellcheck disable=SC2046,SC2086
scaling "rendered pages of 2479 x 3508 at 300 dpi" $(echo $demo | cut -d' ' -f1-100)
if [ -d "$corpus" ]; then
  scans=""
  for k in 1 2 3 4 5 6 7; do
    for f in isri_doe0188_p1_typewritten_300dpi isri_doe0188_p4_typewritten_300dpi \
      unlv_8087_054_magazine_halftone_300dpi ccitt4_dense_french_text_200dpi; do
      scans="$scans $corpus/$f.pbm"
    done
  done
  # shellcheck disable=SC2086
  scaling "corpus scans" $scans
fi
