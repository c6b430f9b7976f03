#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build tree into a scratch prefix, then uses it as a user
# would, with neither ldconfig nor LD_LIBRARY_PATH: the installed tool runs;
# a C consumer builds through find_package(kalojbig2) and through pkg-config,
# against the shared and against the static libraries, and runs.
set -eu
build=$1
consumer=$2
cc=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix

"$prefix/bin/kalo-jbig2" --version >/dev/null
printf 'P1\n8 2\n11110000\n00001111\n' > "$work/page.pbm"
"$prefix/bin/kalo-jbig2" -q "$work/page.pbm" -o "$work/page.pdf"
[ -s "$work/page.pdf" ]
# A PDF input is rewritten by the PDF module, found where it is installed.
"$prefix/bin/kalo-jbig2" -q "$work/page.pdf" -o "$work/rewritten.pdf"
[ -s "$work/rewritten.pdf" ]
[ -s "$prefix/share/man/man1/kalo-jbig2.1" ]
[ -s "$prefix/share/doc/kalo-jbig2/LICENSE" ]
# The OCRmyPDF plugin, where OCRmyPDF is installed, finds the tool beside
# it with nothing on PATH.
plugin=$prefix/share/kalo-jbig2/ocrmypdf/kalo_jbig2_plugin.py
[ -s "$plugin" ]
if /usr/bin/python3 -c 'import ocrmypdf' 2>/dev/null; then
  found=$(env -u KALO_JBIG2 PATH=/nonexistent PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import importlib.util, sys
spec = importlib.util.spec_from_file_location("kalo_jbig2_plugin", sys.argv[1])
plugin = importlib.util.module_from_spec(spec)
spec.loader.exec_module(plugin)
print(plugin._find_tool(object()))' "$plugin")
  [ "$found" = "$prefix/bin/kalo-jbig2" ] || { echo "the plugin finds the tool at $found" >&2; exit 1; }
fi

for kind in shared static; do
  static=OFF; [ "$kind" = static ] && static=ON
  cmake -S "$consumer" -B "$work/build-$kind" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DKALO_STATIC="$static" >/dev/null
  cmake --build "$work/build-$kind" >/dev/null
  "$work/build-$kind/consumer" >/dev/null
done

pcdir=$(ls -d "$prefix"/lib*/pkgconfig | head -n 1)
export PKG_CONFIG_PATH="$pcdir"
"$cc" -std=c11 -o "$work/consumer-pc" "$consumer/consumer.c" $(pkg-config --cflags --libs kalojbig2_document)
"$work/consumer-pc" >/dev/null
# Static: the archives, then what they need (Libs.private).
"$cc" -std=c11 -o "$work/consumer-pc-static" "$consumer/consumer.c" $(pkg-config --cflags kalojbig2_document) \
  -L"$(dirname "$pcdir")" -Wl,-Bstatic -lkalojbig2_document -lkalojbig2_host -lkalojbig2 -Wl,-Bdynamic \
  $(pkg-config --static --libs-only-l kalojbig2_document | sed 's/-lkalojbig2[a-z_]*//g')
"$work/consumer-pc-static" >/dev/null
if readelf -d "$work/consumer-pc-static" | grep -q 'libkalojbig2'; then
  echo "the static consumer needs a shared kalojbig2" >&2; exit 1
fi
echo "installed tree used through the tool, find_package and pkg-config, shared and static"
