#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# What the public headers' API macros say on Windows, preprocessed for it:
# a program imports, each library's own build exports, the archives neither.
set -eu
cc=$1
include=$2
expand() { # the macros' expansion under the given definitions
  printf '#include "kalo_jbig2_document.h"\n#include "kalo_jbig2_host.h"\n@ KALO_JBIG2_API KALO_JBIG2_HOST_API KALO_JBIG2_DOC_API\n' |
    "$cc" -E -P -D_WIN32 "$@" -I"$include" -x c - | grep '^@' | tr -s ' '
}
check() { # expected, definitions...
  expected=$1
  shift
  actual=$(expand "$@")
  if [ "$actual" != "$expected" ]; then
    echo "with${*:+ $*}: '$actual', not '$expected'" >&2
    exit 1
  fi
}
imp='__declspec(dllimport)'
exp='__declspec(dllexport)'
check "@ $imp $imp $imp"
check "@ $exp $imp $imp" -DKALO_JBIG2_BUILDING
check "@ $imp $exp $imp" -DKALO_JBIG2_HOST_BUILDING
check "@ $imp $imp $exp" -DKALO_JBIG2_DOC_BUILDING
check "@" -DKALO_JBIG2_STATIC
echo "the API macros import, export and stay empty as they should"
