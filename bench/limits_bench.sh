#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# How close the coders run to their limits, in one run, as ratios:
#  1. the generic coder per page against its floor (the page's decisions
#     through the MQ coder alone) and the tool against pbmtojbg (JBIG1);
#  2. the matcher per mode (quality 255 and 75) on the book page, with its
#     working arrays made afresh and kept in a workspace, and its share of a
#     whole symbol-mode encode;
#  3. encoders in N threads against one, per mode.
#   bench/limits_bench.sh [BUILD_DIR]     (default build/release)
set -eu
. "$(dirname "$0")/bench_common.sh"
needs "pbmtojbg gs" "jbigkit-bin ghostscript"
bin=$build/bench

echo "== 1. generic coder: ours / floor, kalo-jbig2 --generic / pbmtojbg"
"$bin/kalo_coder_floor" "$tool"

echo "== 2. matcher on the book page (medians of 5)"
"$bin/kalo_bench" --benchmark_filter='BM_(Matcher|Symbol)BookPage' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | awk '
  / ms / && /_median/ {
    name = $1; sub(/_median$/, "", name); t[name] = $2 }
  END {
    printf "%-8s %12s %14s %8s %12s %14s\n", "quality", "fresh ms", "workspace ms", "ratio", "encode ms", "matcher share"
    n = split("255 75", q, " ")
    for (k = 1; k <= n; ++k) {
      f = t["BM_MatcherBookPage/" q[k] "/0"]; w = t["BM_MatcherBookPage/" q[k] "/1"]; e = t["BM_SymbolBookPage/" q[k]]
      printf "%-8s %12.2f %14.2f %8.2f %12.2f %14.2f\n", q[k], f, w, w / f, e, f / e
    }
  }'

echo "== 3. encoders in N threads against one"
"$bin/kalo_thread_scaling"
