#!/bin/sh
# The shared library defines exactly the eight exported functions, the
# host library only its kalo_jbig2_host_ calls and the document library only
# its kalo_jbig2_doc_ and kalo_jbig2_pdf_ calls, among them the version and
# the result names, and the host's and the eight it carries.
set -eu
lib=$1
host=${2:-}
document=${3:-}
only() { # library, the pattern its exports must match, what it is
  other=$(nm -D --defined-only "$1" | awk '{print $NF}' | grep -Ev "$2" || true)
  if [ -n "$other" ]; then
    echo "the $3 library exports more than its calls:"
    echo "$other"
    exit 1
  fi
}
[ -z "$host" ] || only "$host" '^kalo_jbig2_host_' host
[ -z "$document" ] || only "$document" '^kalo_jbig2_(doc_|pdf_|host_|enc_|reset$)' document
# The version and the result names are there for every program to ask.
if [ -n "$document" ]; then
  for call in kalo_jbig2_doc_version kalo_jbig2_doc_result_name; do
    nm -D --defined-only "$document" | awk '{print $NF}' | grep -qx "$call" ||
      { echo "the document library does not export $call"; exit 1; }
  done
fi
expected="kalo_jbig2_enc_create
kalo_jbig2_enc_destroy
kalo_jbig2_enc_img_compress_bw
kalo_jbig2_enc_img_compress_bw_to_pdf
kalo_jbig2_enc_set_compression_mode
kalo_jbig2_enc_set_output_mode
kalo_jbig2_enc_set_param_quality_factor
kalo_jbig2_reset"
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the eight functions:"
  echo "$actual"
  exit 1
fi
soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
case "$soname" in
  libkalojbig2.so.[0-9]*) ;;
  *) echo "unexpected soname: $soname"; exit 1 ;;
esac
# The document library carries the core itself: loading another library of
# ours beside it would put a second copy of every coder in the process.
if [ -n "$document" ]; then
  needed=$(objdump -p "$document" | awk '/NEEDED/ {print $2}' | grep kalojbig2 || true)
  if [ -n "$needed" ]; then
    echo "the document library loads $needed: two copies of the core in one process"
    exit 1
  fi
fi
echo "exports and soname ($soname) as expected"
