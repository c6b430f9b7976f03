// SPDX-License-Identifier: BSD-2-Clause
// libtiff's functions as the tool calls them, libtiff loaded on the first
// (lazy_library.h): only a TIFF input needs it.
#include <dlfcn.h>
#include <tiffio.h>

#include <cstdarg>

#include "lazy_library.h"

namespace {

// Defines libtiff's own function names as thin forwarders, so code that includes tiffio.h calls
// them as usual while the real functions come from one LazyLibrary shared by them all. Each
// forwarder looks its symbol up on its first call and keeps the pointer, null included, in a
// function-local static. Where the pointer is null it returns a fixed fallback. The variadic
// functions go through libtiff's va_list forms.
kalo_tool::LazyLibrary &libtiff() {
    static kalo_tool::LazyLibrary library(KALO_LIBTIFF_SONAME, nullptr);
    return library;
}

}  // namespace

// The function `name` of the loaded library, called with the arguments;
// `failed` where it cannot be had.
#define KALO_LIBTIFF(name, failed, ...)                                                     \
  static auto *const function = reinterpret_cast<decltype(&name)>(libtiff().symbol(#name)); \
  return function != nullptr ? function(__VA_ARGS__) : failed

extern "C" {

// Null makes TiffHandle::open stop before it sets handlers or opens anything, so the handle counts
// as failed.
TIFFOpenOptions *TIFFOpenOptionsAlloc(void) { KALO_LIBTIFF(TIFFOpenOptionsAlloc, nullptr); }
void TIFFOpenOptionsFree(TIFFOpenOptions *opts) { KALO_LIBTIFF(TIFFOpenOptionsFree, (void)0, opts); }
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions *opts, TIFFErrorHandlerExtR handler, void *data) {
    KALO_LIBTIFF(TIFFOpenOptionsSetErrorHandlerExtR, (void)0, opts, handler, data);
}
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions *opts, TIFFErrorHandlerExtR handler, void *data) {
    KALO_LIBTIFF(TIFFOpenOptionsSetWarningHandlerExtR, (void)0, opts, handler, data);
}
TIFF *TIFFClientOpenExt(const char *name, const char *mode, thandle_t client, TIFFReadWriteProc read,
                        TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                        TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions *opts) {
    KALO_LIBTIFF(TIFFClientOpenExt, nullptr, name, mode, client, read, write, seek, close, size, map, unmap, opts);
}
void TIFFClose(TIFF *tif) { KALO_LIBTIFF(TIFFClose, (void)0, tif); }
int TIFFReadDirectory(TIFF *tif) { KALO_LIBTIFF(TIFFReadDirectory, 0, tif); }
int TIFFSetSubDirectory(TIFF *tif, uint64_t diroff) { KALO_LIBTIFF(TIFFSetSubDirectory, 0, tif, diroff); }
// find_tiff_pages never records offset 0, so TiffReader::next sees the fallback as a mismatch.
uint64_t TIFFCurrentDirOffset(TIFF *tif) { KALO_LIBTIFF(TIFFCurrentDirOffset, 0, tif); }
int TIFFIsTiled(TIFF *tif) { KALO_LIBTIFF(TIFFIsTiled, 0, tif); }
// With 0, tiff_page_refusal turns the page away as an unsupported compression.
int TIFFIsCODECConfigured(uint16_t scheme) { KALO_LIBTIFF(TIFFIsCODECConfigured, 0, scheme); }
uint32_t TIFFNumberOfStrips(TIFF *tif) { KALO_LIBTIFF(TIFFNumberOfStrips, 0, tif); }
uint32_t TIFFNumberOfTiles(TIFF *tif) { KALO_LIBTIFF(TIFFNumberOfTiles, 0, tif); }
uint64_t TIFFGetStrileOffset(TIFF *tif, uint32_t strile) { KALO_LIBTIFF(TIFFGetStrileOffset, 0, tif, strile); }
uint64_t TIFFGetStrileByteCount(TIFF *tif, uint32_t strile) { KALO_LIBTIFF(TIFFGetStrileByteCount, 0, tif, strile); }
uint64_t TIFFScanlineSize64(TIFF *tif) { KALO_LIBTIFF(TIFFScanlineSize64, 0, tif); }
tmsize_t TIFFReadEncodedStrip(TIFF *tif, uint32_t strip, void *buf, tmsize_t size) {
    KALO_LIBTIFF(TIFFReadEncodedStrip, -1, tif, strip, buf, size);
}
// read_rows accepts only 1, so the fallback of -1 fails the page at its first row.
int TIFFReadScanline(TIFF *tif, void *buf, uint32_t row, uint16_t sample) {
    KALO_LIBTIFF(TIFFReadScanline, -1, tif, buf, row, sample);
}
// The fallback leaves emsg unwritten; decode_tiff_page passes it in as an empty string and can
// append it either way.
int TIFFRGBAImageOK(TIFF *tif, char emsg[1024]) { KALO_LIBTIFF(TIFFRGBAImageOK, 0, tif, emsg); }
int TIFFReadRGBAImageOriented(TIFF *tif, uint32_t width, uint32_t height, uint32_t *raster, int orientation,
                              int stop) {
    KALO_LIBTIFF(TIFFReadRGBAImageOriented, 0, tif, width, height, raster, orientation, stop);
}

// The variadic getters and setter, through their va_list forms.
int TIFFSetField(TIFF *tif, uint32_t tag, ...) {
    // A `...` list cannot be handed on to another variadic function, so the arguments travel as a
    // va_list, and the pointer takes its type from TIFFVSetField.
    static auto *const function = reinterpret_cast<decltype(&TIFFVSetField)>(libtiff().symbol("TIFFVSetField"));
    if (function == nullptr) return 0;
    va_list ap;
    va_start(ap, tag);
    const int set = function(tif, tag, ap);
    va_end(ap);
    return set;
}

int TIFFGetField(TIFF *tif, uint32_t tag, ...) {
    static auto *const function = reinterpret_cast<decltype(&TIFFVGetField)>(libtiff().symbol("TIFFVGetField"));
    // Returning here leaves the caller's variables untouched: decode_tiff_page, for one, keeps the
    // width of 0 it started with.
    if (function == nullptr) return 0;
    va_list ap;
    va_start(ap, tag);
    const int got = function(tif, tag, ap);
    va_end(ap);
    return got;
}

int TIFFGetFieldDefaulted(TIFF *tif, uint32_t tag, ...) {
    static auto *const function =
        reinterpret_cast<decltype(&TIFFVGetFieldDefaulted)>(libtiff().symbol("TIFFVGetFieldDefaulted"));
    if (function == nullptr) return 0;
    va_list ap;
    va_start(ap, tag);
    // The tag decides how many pointers follow, one for TIFFTAG_BITSPERSAMPLE but two for
    // TIFFTAG_EXTRASAMPLES; ap carries them on uncounted.
    const int got = function(tif, tag, ap);
    va_end(ap);
    return got;
}

}  // extern "C"
