#!/bin/sh
# Whether two builds write the same bytes: every corpus scan in every mode,
# the six-page document in every document mode, and the rendered pages, each
# as JBIG2 and as PDF, through BASE_BUILD's tool and NEW_BUILD's; and each
# page as the one-page library's own PDF, lossless and lossy. Prints
# identical or different per output; exits 1 on a difference, 2 when a
# build, the corpus or Ghostscript is missing.
#   bench/same_bytes.sh BASE_BUILD NEW_BUILD   (build folders, e.g. build/release,
#   with the tool and the kalojbig2 and kalojbig2_host libraries built)
set -u
[ $# -eq 2 ] || { echo "usage: $0 BASE_BUILD NEW_BUILD" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/../shared/corpus
for b in "$1" "$2"; do
  [ -x "$b/tools/kalo-jbig2" ] || { echo "missing $b/tools/kalo-jbig2" >&2; exit 2; }
done
[ -d "$corpus" ] || { echo "missing $corpus" >&2; exit 2; }
command -v gs >/dev/null || { echo "gs is missing: apt-get install ghostscript" >&2; exit 2; }
base=$(cd "$1" && pwd)/tools/kalo-jbig2
new=$(cd "$2" && pwd)/tools/kalo-jbig2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${KALO_SAME_BYTES_KEEP:-}" ] && trap - EXIT && echo "keeping $work" >&2
jobs=${KALO_SAME_BYTES_JOBS:-4}

# run NAME OUTPUT FLAGS... -- INPUTS...: both tools, the same arguments;
# OUTPUT may hold %d (one file per page).
run() {
  name=$1 out=$2; shift 2
  for side in base new; do
    mkdir -p "$work/$side/$name"
    tool=$base; [ "$side" = new ] && tool=$new
    "$tool" -q -j "$jobs" -o "$work/$side/$name/$out" "$@" 2>>"$work/errors-$side"
    echo "exit $?" >"$work/$side/$name/status"
  done
}

# The one-page library's own PDF writer, built against each build's
# libraries (the tool writes its PDFs through the document library).
cc=${CC:-cc}
for side in base new; do
  b=$1; [ "$side" = new ] && b=$2
  b=$(cd "$b" && pwd)
  "$cc" -std=c11 -O1 -I"$root/include" -o "$work/one_page_pdf-$side" "$root/bench/one_page_pdf.c" \
    -L"$b" -L"$b/host" -lkalojbig2_host -lkalojbig2 -Wl,-rpath,"$b:$b/host" ||
    { echo "cannot build bench/one_page_pdf.c against $b" >&2; exit 2; }
done

# Every page of the test pages rendered at 300 dpi, as the benchmarks make them.
mkdir -p "$work/pages"
for ps in "$root/examples/sample_page.ps" "$root"/bench/pages/*.ps; do
  n=$(basename "$ps" .ps)
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile="$work/pages/$n-%02d.pbm" "$ps"
done

for mode in default generic symbol lossy; do
  flags=""; [ "$mode" = default ] || flags="--$mode"; [ "$mode" = lossy ] && flags="--lossy=75"
  for pbm in "$corpus"/*.pbm "$work"/pages/*.pbm; do
    n=$(basename "$pbm" .pbm)
    # shellcheck disable=SC2086
    run "$n.$mode.jb2" 'x-%d.jb2' $flags -- "$pbm"
    # shellcheck disable=SC2086
    run "$n.$mode.pdf" x.pdf $flags -- "$pbm"
  done
done

for pbm in "$corpus"/*.pbm "$work"/pages/*.pbm; do
  n=$(basename "$pbm" .pbm)
  for q in 255 75; do
    for side in base new; do
      mkdir -p "$work/$side/$n.one-page-$q.pdf"
      "$work/one_page_pdf-$side" "$pbm" "$q" "$work/$side/$n.one-page-$q.pdf/x.pdf" 2>>"$work/errors-$side"
      echo "exit $?" >"$work/$side/$n.one-page-$q.pdf/status"
    done
  done
done

docs="$corpus/documents/isri_doe0188"
for mode in default lossy group2 no-share; do
  case $mode in
    default) flags="" ;; lossy) flags="--lossy" ;; group2) flags="--group 2" ;; no-share) flags="--no-share" ;;
  esac
  for kind in pdf jb2; do
    # shellcheck disable=SC2086
    run "isri_doe0188.$mode.$kind" "doc.$kind" $flags -- "$docs"/page-*.pbm
    for ps in "$root"/bench/pages/*.ps; do
      n=$(basename "$ps" .ps)
      # shellcheck disable=SC2086
      run "$n.doc.$mode.$kind" "doc.$kind" $flags -- "$work/pages/$n"-*.pbm
    done
  done
done

same=0 differ=0
cd "$work/base" || exit 2
for f in $(find . -type f | sort); do
  if cmp -s "$f" "$work/new/$f"; then
    echo "identical $f"; same=$((same + 1))
  else
    echo "DIFFERENT $f"; differ=$((differ + 1))
  fi
done
for f in $(cd "$work/new" && find . -type f | sort); do
  [ -e "$f" ] || { echo "DIFFERENT $f (only in the new build)"; differ=$((differ + 1)); }
done
failed=$(grep -L '^exit 0$' $(find . -name status) | wc -l)
[ "$failed" -eq 0 ] || echo "note: $failed runs exited non-zero in the base build (compared all the same)"
echo "$same identical, $differ different"
[ "$differ" -eq 0 ]
