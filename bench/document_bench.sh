#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Whole documents, whole processes: bytes and time of ours against DjVu's
# coders, on the six typewritten isri pages (../shared/corpus/documents),
# the corpus's pages grouped as one document, and the rendered book chapter
# (bench/pages/book_chapter.ps at 300 dpi, every page):
#  - ours as one multi-page JBIG2 file at -j 1: shared (the default),
#    --no-share, --lossy and --lossy --no-share;
#  - cjb2 -lossless and cjb2 -lossy, one process per page, bytes and times
#    summed;
#  - minidjvu and minidjvu -l over the whole document (its dictionaries
#    shared by ten pages), one bundled file.
# Ratios are ours / cjb2's per-page sum, lossless rows against -lossless,
# lossy rows against -lossy. Every output is decoded again (ours with
# jbig2dec, DjVu with ddjvu -format=pbm) and its pixels compared with the
# input: "exact", or the pixels that differ over the whole document.
# Times are medians of 3 rounds (1 with --quick), each round running every
# coder once in turn; minidjvu, slower by far (a minute for the chapter),
# runs in the first round only.
#   bench/document_bench.sh [--quick] [BUILD_DIR]     (default build/release)
set -eu
rounds=3
if [ "${1:-}" = "--quick" ]; then
  rounds=1
  shift
fi
. "$(dirname "$0")/bench_common.sh"
needs "gs cjb2 ddjvu minidjvu jbig2dec pamarith pamsumm pamsplit pamtopnm" \
  "ghostscript djvulibre-bin minidjvu jbig2dec netpbm"
ratio() { awk "BEGIN { if ($2 > 0) printf \"%.2f\", $1 / $2; else printf \"-\" }"; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
size() { wc -c < "$1" | tr -d ' '; }

# The pixels that differ between the pages `$2...` and the decoded pages in
# folder $1 (dec-0.pbm, dec-1.pbm, ... in page order); "exact" for none.
differing() { # folder pages...
  folder=$1; shift
  total=0 k=0
  for page in "$@"; do
    decoded=$folder/dec-$k.pbm
    if [ ! -s "$decoded" ]; then echo "unreadable"; return; fi
    n=$(pamarith -xor "$decoded" "$page" 2>/dev/null | pamsumm -sum -brief 2>/dev/null || echo x)
    case $n in '' | *[!0-9]*) echo "unreadable"; return ;; esac
    total=$((total + n)) k=$((k + 1))
  done
  if [ "$total" -eq 0 ]; then echo exact; else echo "$total px"; fi
}

# One coder over the document: its command by name, its bytes, its time.
# ours-*: one process, the pages as inputs; cjb2-*: one process per page;
# minidjvu-*: one process.
code() { # coder out pages...
  coder=$1 out=$2; shift 2
  case $coder in
    ours) "$tool" -q -j 1 "$@" -o "$out/doc.jb2" ;;
    ours-no-share) "$tool" -q -j 1 --no-share "$@" -o "$out/doc.jb2" ;;
    ours-lossy) "$tool" -q -j 1 --lossy "$@" -o "$out/doc.jb2" ;;
    ours-lossy-no-share) "$tool" -q -j 1 --lossy --no-share "$@" -o "$out/doc.jb2" ;;
    cjb2-lossless | cjb2-lossy)
      k=0
      for page in "$@"; do
        cjb2 "-${coder#cjb2-}" "$page" "$out/page-$k.djvu"
        k=$((k + 1))
      done
      ;;
    minidjvu) minidjvu "$@" "$out/doc.djvu" ;;
    minidjvu-lossy) minidjvu -l "$@" "$out/doc.djvu" ;;
  esac
}
bytes_of() { # coder out
  case $1 in
    ours*) size "$2/doc.jb2" ;;
    cjb2*) cat "$2"/page-*.djvu | wc -c | tr -d ' ' ;;
    minidjvu*) size "$2/doc.djvu" ;;
  esac
}
# The decoded pages, as dec-0.pbm ... in $2.
decode() { # coder out pages
  coder=$1 out=$2
  rm -f "$out"/dec-*.pbm
  case $coder in
    ours*)
      jbig2dec -q -t pbm -o "$out/all.pbm" "$out/doc.jb2" 2>/dev/null &&
        (cd "$out" && pamsplit all.pbm dec-%d.pbm 2>/dev/null)
      rm -f "$out/all.pbm"
      ;;
    cjb2*)
      k=0
      while [ -e "$out/page-$k.djvu" ]; do
        ddjvu -format=pbm "$out/page-$k.djvu" "$out/dec-$k.pbm" 2>/dev/null
        k=$((k + 1))
      done
      ;;
    minidjvu*)
      k=0
      shift 2
      for _ in "$@"; do
        ddjvu -format=pbm -page=$((k + 1)) "$out/doc.djvu" "$out/dec-$k.pbm" 2>/dev/null
        k=$((k + 1))
      done
      ;;
  esac
}

coders="ours ours-no-share cjb2-lossless minidjvu ours-lossy ours-lossy-no-share cjb2-lossy minidjvu-lossy"
document() { # label, then the pages
  label=$1; shift
  for c in $coders; do eval "t_$(echo "$c" | tr - _)=''"; mkdir -p "$work/$c"; done
  for round in $(seq "$rounds"); do
    for c in $coders; do
      case $c in minidjvu*) [ "$round" -eq 1 ] || continue ;; esac
      rm -f "$work/$c"/*
      s=$(now_ms)
      code "$c" "$work/$c" "$@" >/dev/null 2>&1 || true
      e=$(now_ms)
      v=t_$(echo "$c" | tr - _)
      eval "$v=\"\$$v $((e - s))\""
    done
  done
  echo "== $label: $# pages; ours -j 1 as one JBIG2 file, cjb2 one process per page (summed)"
  printf '%-20s %10s %7s %9s %7s  %s\n' coder bytes '/cjb2' ms '/cjb2' pixels
  for c in $coders; do
    v=t_$(echo "$c" | tr - _)
    eval "ms=\$(median \$$v)"
    b=$(bytes_of "$c" "$work/$c")
    eval "b_$(echo "$c" | tr - _)=$b ms_$(echo "$c" | tr - _)=$ms"
  done
  for c in $coders; do
    n=$(echo "$c" | tr - _)
    case $c in *lossy*) base=cjb2_lossy ;; *) base=cjb2_lossless ;; esac
    eval "b=\$b_$n ms=\$ms_$n bb=\$b_$base bms=\$ms_$base"
    decode "$c" "$work/$c" "$@"
    # shellcheck disable=SC2154
    printf '%-20s %10s %7s %9s %7s  %s\n' "$c" "$b" "$(ratio "$b" "$bb")" "$ms" "$(ratio "$ms" "$bms")" \
      "$(differing "$work/$c" "$@")"
    rm -rf "${work:?}/$c"
  done
}

echo "kalo-jbig2 document benchmark, $rounds round(s); machine load: $(uptime | sed 's/.*load average/load average/')"
isri=$corpus/documents/isri_doe0188
if [ -d "$isri" ]; then
  # shellcheck disable=SC2046
  document "isri_doe0188, typewritten, 300 dpi" $(ls "$isri"/page-*.pbm | sort -V)
fi
if [ -d "$corpus" ]; then
  # shellcheck disable=SC2046
  document "the corpus's pages as one document" $(ls "$corpus"/*.pbm)
fi
mkdir -p "$work/chapter"
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile="$work/chapter/page-%02d.pbm" \
  "$root/bench/pages/book_chapter.ps"
# shellcheck disable=SC2046
document "book chapter, rendered at 300 dpi" $(ls "$work"/chapter/page-*.pbm)
