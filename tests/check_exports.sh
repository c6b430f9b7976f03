#!/bin/sh
# The shared library defines exactly the eight exported functions, and the
# host library only its kalo_jbig2_host_ calls.
set -eu
lib=$1
host=${2:-}
if [ -n "$host" ]; then
  other=$(nm -D --defined-only "$host" | awk '{print $NF}' | grep -v '^kalo_jbig2_host_' || true)
  if [ -n "$other" ]; then
    echo "the host library exports more than its calls:"
    echo "$other"
    exit 1
  fi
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
echo "exports and soname ($soname) as expected"
