#!/bin/sh
# Installs the build tree into a scratch prefix, then builds a consumer against
# it twice: through find_package(kalojbig2) and through pkg-config.
set -eu
build=$1
consumer=$2
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$work/build" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" "$work/build/consumer"
libdir=$(ls -d "$work"/prefix/lib*/pkgconfig | head -n 1)
PKG_CONFIG_PATH="$libdir" "$cc" -std=c11 -o "$work/consumer-pc" "$consumer/consumer.c" \
  $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs kalojbig2_host)
LD_LIBRARY_PATH="$(dirname "$libdir")" "$work/consumer-pc"
echo "installed tree consumed through find_package and pkg-config"
