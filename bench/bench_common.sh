# SPDX-License-Identifier: BSD-2-Clause
# Sourced by the whole-process benchmarks: the tool of BUILD_DIR ($1,
# default build/release), the corpus, a scratch folder removed on exit, and
# wall-clock timing. Call needs "programs..." "the apt-get packages".
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
tool=$build/tools/kalo-jbig2
corpus=$root/../shared/corpus
[ -x "$tool" ] || { echo "missing $tool: build the release preset first" >&2; exit 1; }
needs() {
  for p in $1; do
    command -v "$p" >/dev/null || { echo "$p is missing: apt-get install $2" >&2; exit 1; }
  done
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ms() { start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N); echo $(( (end - start) / 1000000 )); }
best_ms() { b=""; for _ in 1 2 3; do t=$(ms "$@"); if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi; done; echo "$b"; }
