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
#  2. per page, where the time goes in the default mode, --generic and
#     --lossy: the tool's own phase times (KALO_JBIG2_PHASES=1) at -j 1,
#     as shares of their sum, from the least disturbed of 3 runs (1 with
#     --quick).
#  3. document scaling: 28 scans as one G4 TIFF (the corpus's 18 pages, the
#     six isri pages and four of them again) and 100 rendered pages, one
#     PDF each, in the default mode, --no-share, --generic and --lossy,
#     through -j 1, 2, 4 and 8 (as far as the cores go): speed-up against
#     -j 1 and per worker, beside the machine's own limit (N one-worker
#     processes at once, each over the same 1/N of the pages, against one
#     of them alone: 1.00 where running together costs nothing), and the
#     per-worker speed-up as a share of that limit.
# --quick: 3 rounds per page instead of 5, every scaling figure from one
# run instead of the median of 3; --scaling: the scaling tables alone.
#   bench/speed_bench.sh [--quick] [--scaling] [BUILD_DIR]     (default build/release)
set -eu
rounds=5 runs=3 per_page=yes
while [ $# -gt 0 ]; do
  case $1 in
    --quick) rounds=3 runs=1 ;;
    --scaling) per_page="" ;;
    *) break ;;
  esac
  shift
done
. "$(dirname "$0")/bench_common.sh"
needs "gs pbmtojbg cjb2 pamtotiff tiffcp" "ghostscript jbigkit-bin djvulibre-bin netpbm libtiff-tools"
ratio() { awk "BEGIN { if ($2 > 0) printf \"%.2f\", $1 / $2; else printf \"-\" }"; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
# Microseconds of one run of the command; its output thrown away.
run_us() { s=$(now_us); "$@" >/dev/null 2>&1 || true; e=$(now_us); echo $(( e - s )); }

if [ -n "$per_page" ]; then
  make_pages=$build/bench/make_pages
  [ -x "$make_pages" ] || { echo "missing $make_pages: build the release preset's bench targets" >&2; exit 1; }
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

  echo "machine: $(nproc) cores, $(uptime | sed 's/.*load average/load average/')"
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

  echo "== per page: where the time goes (-j 1, shares of the phases' sum)"
  printf '%-44s %-9s %9s %7s %7s %8s %7s\n' page mode 'phases ms' read decode analyse finish
  for page in $list; do
    for mode in default --generic --lossy; do
      flag=$mode
      [ "$mode" != default ] || flag=""
      # Of $runs runs, the least disturbed: the one whose phases add up to least.
      lines=""
      for _ in $(seq "$runs"); do
        # shellcheck disable=SC2086
        lines="$lines$(KALO_JBIG2_PHASES=1 "$tool" -q -j 1 $flag "$page" -o "$work/phases.jb2" 2>&1 |
          grep 'phases ms' || true)
"
      done
      # "kalo-jbig2: phases ms: read R decode D analyse A finish F code C"
      # (the workers' coding of the document's pages counts as finishing)
      printf '%s' "$lines" | awk -v page="$(basename "$page" .pbm)" -v mode="$mode" '
        NF >= 11 { s = $5 + $7 + $9 + $11 + $13; if (best == "" || s < best) { best = s; r = $5; d = $7; a = $9; f = $11 + $13 } }
        END { s = best > 0 ? best : 1
          printf "%-44s %-9s %9.1f %7.2f %7.2f %8.2f %7.2f\n", page, mode, best, r / s, d / s, a / s, f / s }'
    done
  done
fi

# One document through -j 1 and -j N in each mode, and N one-worker
# processes at once.
cores=$(nproc)
median_ms() { # the median of $runs runs
  list=""
  for _ in $(seq "$runs"); do list="$list $(ms "$@")"; done
  # shellcheck disable=SC2086
  median $list
}
together_ms() { # copies, then the inputs
  n=$1; shift
  start=$(date +%s%N)
  for k in $(seq "$n"); do "$tool" -q -j 1 "$@" -o "$work/copy$k.pdf" >/dev/null 2>&1 & done
  wait
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}
scaling() { # label, pages, then the inputs of all pages, of the first half, quarter and eighth
  label=$1 count=$2 all=$3
  # The machine's limit for N, from the default mode: N one-worker
  # processes over the same first 1/N of the pages, against one alone.
  for n in 2 4 8; do
    [ "$n" -le "$cores" ] || break
    case $n in 2) part=$4 ;; 4) part=$5 ;; 8) part=$6 ;; esac
    # shellcheck disable=SC2086
    alone=$(median_ms "$tool" -q -j 1 $part -o "$work/alone.pdf")
    list=""
    # shellcheck disable=SC2086
    for _ in $(seq "$runs"); do list="$list $(together_ms "$n" $part)"; done
    # shellcheck disable=SC2086
    # Running together cannot be faster than alone: above 1, the figure is noise.
    eval "limit$n=$(awk "BEGIN { r = $alone / $(median $list); printf \"%.2f\", (r > 1 ? 1 : r) }")"
  done
  # shellcheck disable=SC2086
  set -- $all
  echo "== scaling: $label ($count pages), one PDF, medians of $runs"
  echo "   limit: N one-worker processes at once against one alone; of limit: per-worker / limit"
  for mode in default --no-share --generic --lossy; do
    flag=$mode
    [ "$mode" != default ] || flag=""
    printf '%-11s %7s %9s %9s %11s %7s %9s\n' "$mode" workers ms speed-up per-worker limit 'of limit'
    # shellcheck disable=SC2086
    one=$(median_ms "$tool" -q -j 1 $flag "$@" -o "$work/j.pdf")
    printf '%-11s %7s %9s %9s %11s %7s %9s\n' "" 1 "$one" 1.00 1.00 1.00 1.00
    for n in 2 4 8; do
      [ "$n" -le "$cores" ] || break
      # shellcheck disable=SC2086
      t=$(median_ms "$tool" -q -j "$n" $flag "$@" -o "$work/j.pdf")
      eval "limit=\$limit$n"
      per=$(ratio "$one" "($t * $n)")
      printf '%-11s %7s %9s %9s %11s %7s %9s\n' "" "$n" "$t" "$(ratio "$one" "$t")" "$per" "$limit" \
        "$(ratio "$per" "$limit")"
    done
  done
}
if [ -d "$corpus" ]; then
  scans=$(ls "$corpus"/*.pbm "$corpus"/documents/isri_doe0188/page-*.pbm)
  for f in isri_doe0188_p1_typewritten_300dpi isri_doe0188_p4_typewritten_300dpi \
    unlv_8087_054_magazine_halftone_300dpi ccitt4_dense_french_text_200dpi; do
    scans="$scans $corpus/$f.pbm"
  done
  k=0
  for page in $scans; do
    k=$((k + 1))
    pamtotiff -g4 "$page" > "$work/scan$k.tif" 2>/dev/null
  done
  # The whole, and its first half, quarter and eighth, each one TIFF.
  for n in 1 2 4 8; do
    # shellcheck disable=SC2046
    tiffcp $(for j in $(seq $((k / n))); do echo "$work/scan$j.tif"; done) "$work/scans$n.tif"
  done
  rm -f "$work"/scan[0-9]*.tif
  scaling "scans as one G4 TIFF" "$k" "$work/scans1.tif" "$work/scans2.tif" "$work/scans4.tif" "$work/scans8.tif"
  rm -f "$work"/scans*.tif
fi
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile="$work/demo-%d.pbm" \
  "$root/examples/sample_page.ps" "$root/examples/sample_document.ps"
demo=""
for k in $(seq 1 34); do demo="$demo $work/demo-1.pbm $work/demo-2.pbm $work/demo-3.pbm"; done
first() { echo "$demo" | tr -s ' ' '\n' | sed '/^$/d' | head -n "$1" | tr '\n' ' '; }
scaling "rendered pages of 2479 x 3508 at 300 dpi" 100 "$(first 100)" "$(first 50)" "$(first 25)" "$(first 12)"
