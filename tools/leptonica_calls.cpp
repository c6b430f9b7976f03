// Leptonica's functions as the tool calls them, Leptonica loaded on the
// first that needs it (lazy_library.h). A PBM page never does: it is made
// by create_pix, and what it meets on its way (the accessors, a clone, the
// byte swap, its end) works on the Pix header alone, as Leptonica's own do,
// so these are done here. The settings made at start are kept and given to
// Leptonica once it is loaded.
#include <leptonica/allheaders.h>

#include <dlfcn.h>

#include <cstdlib>

#include "lazy_library.h"

namespace kalo_tool {

namespace {

struct Settings {
    l_int32 severity = -1;  // none set
    alloc_fn allocator = nullptr;
    dealloc_fn deallocator = nullptr;
};
Settings settings;

void apply_settings(void *handle) {
    if (settings.severity >= 0)
        if (auto *set = reinterpret_cast<decltype(&setMsgSeverity)>(dlsym(handle, "setMsgSeverity")))
            set(settings.severity);
    if (settings.allocator != nullptr)
        if (auto *set = reinterpret_cast<decltype(&setPixMemoryManager)>(dlsym(handle, "setPixMemoryManager")))
            set(settings.allocator, settings.deallocator);
}

LazyLibrary &leptonica() {
    static LazyLibrary library(KALO_LEPTONICA_SONAME, apply_settings);
    return library;
}

}  // namespace

}  // namespace kalo_tool

using kalo_tool::leptonica;

// The function `name` of the loaded library, called with the arguments;
// `failed` where it cannot be had.
#define KALO_LEPTONICA(name, failed, ...)                                                                    \
    static auto *const function = reinterpret_cast<decltype(&name)>(leptonica().symbol(#name));             \
    return function != nullptr ? function(__VA_ARGS__) : failed

extern "C" {

l_int32 setMsgSeverity(l_int32 newsev) {
    if (leptonica().loaded()) {
        KALO_LEPTONICA(setMsgSeverity, 0, newsev);
    }
    const l_int32 was = kalo_tool::settings.severity;
    kalo_tool::settings.severity = newsev;
    return was >= 0 ? was : L_SEVERITY_INFO;
}

void setPixMemoryManager(alloc_fn allocator, dealloc_fn deallocator) {
    kalo_tool::settings.allocator = allocator;
    kalo_tool::settings.deallocator = deallocator;
    if (!leptonica().loaded()) return;
    static auto *const function = reinterpret_cast<decltype(&setPixMemoryManager)>(leptonica().symbol("setPixMemoryManager"));
    if (function != nullptr) function(allocator, deallocator);
}

// The header's own fields, as Leptonica's accessors read them.
l_int32 pixGetWidth(const PIX *pix) { return pix != nullptr ? static_cast<l_int32>(pix->w) : 0; }
l_int32 pixGetHeight(const PIX *pix) { return pix != nullptr ? static_cast<l_int32>(pix->h) : 0; }
l_int32 pixGetDepth(const PIX *pix) { return pix != nullptr ? static_cast<l_int32>(pix->d) : 0; }
l_int32 pixGetWpl(const PIX *pix) { return pix != nullptr ? static_cast<l_int32>(pix->wpl) : 0; }
l_int32 pixGetSpp(const PIX *pix) { return pix != nullptr ? static_cast<l_int32>(pix->spp) : 0; }
l_int32 pixGetXRes(const PIX *pix) { return pix != nullptr ? pix->xres : 0; }
l_int32 pixGetYRes(const PIX *pix) { return pix != nullptr ? pix->yres : 0; }
l_uint32 *pixGetData(PIX *pix) { return pix != nullptr ? pix->data : nullptr; }
PIXCMAP *pixGetColormap(PIX *pix) { return pix != nullptr ? pix->colormap : nullptr; }

l_int32 pixSetSpp(PIX *pix, l_int32 spp) {
    if (pix == nullptr || spp < 1) return 1;
    pix->spp = static_cast<l_uint32>(spp);
    return 0;
}

l_ok pixSetResolution(PIX *pix, l_int32 xres, l_int32 yres) {
    if (pix == nullptr) return 1;
    if (xres > 0) pix->xres = xres;
    if (yres > 0) pix->yres = yres;
    return 0;
}

PIX *pixClone(PIX *pixs) {
    if (pixs == nullptr) return nullptr;
    ++pixs->refcount;
    return pixs;
}

// Leptonica keeps words with the leftmost pixel in the high byte; on a
// little-endian machine that is each word's bytes reversed.
l_ok pixEndianByteSwap(PIX *pixs) {
    if (pixs == nullptr) return 1;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    l_uint32 *word = pixs->data;
    for (size_t n = static_cast<size_t>(pixs->wpl) * pixs->h; n != 0; --n, ++word) *word = __builtin_bswap32(*word);
#endif
    return 0;
}

// Before Leptonica is loaded every Pix is create_pix's: header and rows
// from malloc, no colormap, no text.
void pixDestroy(PIX **ppix) {
    if (ppix == nullptr || *ppix == nullptr) return;
    if (leptonica().loaded() || (*ppix)->colormap != nullptr || (*ppix)->text != nullptr) {
        KALO_LEPTONICA(pixDestroy, (void)0, ppix);
    }
    PIX *pix = *ppix;
    *ppix = nullptr;
    if (--pix->refcount > 0) return;
    if (kalo_tool::settings.deallocator != nullptr) kalo_tool::settings.deallocator(pix->data);
    else std::free(pix->data);
    std::free(pix);
}

l_ok composeRGBPixel(l_int32 rval, l_int32 gval, l_int32 bval, l_uint32 *ppixel) {
    KALO_LEPTONICA(composeRGBPixel, 1, rval, gval, bval, ppixel);
}

PIX *pixReadMem(const l_uint8 *data, size_t size) { KALO_LEPTONICA(pixReadMem, nullptr, data, size); }

l_ok pixReadHeaderMem(const l_uint8 *data, size_t size, l_int32 *pformat, l_int32 *pw, l_int32 *ph, l_int32 *pbps,
                      l_int32 *pspp, l_int32 *piscmap) {
    KALO_LEPTONICA(pixReadHeaderMem, 1, data, size, pformat, pw, ph, pbps, pspp, piscmap);
}

PIX *pixConvertTo8(PIX *pixs, l_int32 cmapflag) { KALO_LEPTONICA(pixConvertTo8, nullptr, pixs, cmapflag); }
PIX *pixFlipLR(PIX *pixd, PIX *pixs) { KALO_LEPTONICA(pixFlipLR, nullptr, pixd, pixs); }
PIX *pixFlipTB(PIX *pixd, PIX *pixs) { KALO_LEPTONICA(pixFlipTB, nullptr, pixd, pixs); }
PIX *pixRotate90(PIX *pixs, l_int32 direction) { KALO_LEPTONICA(pixRotate90, nullptr, pixs, direction); }
PIX *pixInvert(PIX *pixd, PIX *pixs) { KALO_LEPTONICA(pixInvert, nullptr, pixd, pixs); }
PIX *pixRemoveColormap(PIX *pixs, l_int32 type) { KALO_LEPTONICA(pixRemoveColormap, nullptr, pixs, type); }
PIX *pixAlphaBlendUniform(PIX *pixs, l_uint32 color) { KALO_LEPTONICA(pixAlphaBlendUniform, nullptr, pixs, color); }
PIX *pixThresholdToBinary(PIX *pixs, l_int32 thresh) { KALO_LEPTONICA(pixThresholdToBinary, nullptr, pixs, thresh); }

l_ok pixGetRangeValues(PIX *pixs, l_int32 factor, l_int32 color, l_int32 *pminval, l_int32 *pmaxval) {
    KALO_LEPTONICA(pixGetRangeValues, 1, pixs, factor, color, pminval, pmaxval);
}

l_ok pixOtsuAdaptiveThreshold(PIX *pixs, l_int32 sx, l_int32 sy, l_int32 smoothx, l_int32 smoothy,
                              l_float32 scorefract, PIX **ppixth, PIX **ppixd) {
    KALO_LEPTONICA(pixOtsuAdaptiveThreshold, 1, pixs, sx, sy, smoothx, smoothy, scorefract, ppixth, ppixd);
}

PIX *pixOtsuThreshOnBackgroundNorm(PIX *pixs, PIX *pixim, l_int32 sx, l_int32 sy, l_int32 thresh, l_int32 mincount,
                                   l_int32 bgval, l_int32 smoothx, l_int32 smoothy, l_float32 scorefract,
                                   l_int32 *pthresh) {
    KALO_LEPTONICA(pixOtsuThreshOnBackgroundNorm, nullptr, pixs, pixim, sx, sy, thresh, mincount, bgval, smoothx,
                   smoothy, scorefract, pthresh);
}

}  // extern "C"
