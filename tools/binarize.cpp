// SPDX-License-Identifier: BSD-2-Clause
#include "binarize.h"

#include <leptonica/allheaders.h>

#include <utility>

#include "pix_owner.h"

namespace kalo_tool {

namespace {

// Otsu's level over the whole page: one tile as large as the image.
// A page of little contrast (blank paper, one flat colour) has no ink to
// find: Otsu would split its noise, so a middle level decides instead.
Pix *otsu(Pix *gray) {
    const l_int32 w = pixGetWidth(gray), h = pixGetHeight(gray);
    l_int32 low = 0, high = 255;
    if (pixGetRangeValues(gray, 1, L_SELECT_RED, &low, &high) != 0) return nullptr;
    if (w < 16 || h < 16 || high - low < 48) return pixThresholdToBinary(gray, 128);
    Pix *binary = nullptr;
    if (pixOtsuAdaptiveThreshold(gray, w, h, 0, 0, 0.0f, nullptr, &binary) != 0) return nullptr;
    return binary;
}

// A local threshold: the page's background (paper, shadow, stain) is
// estimated in small tiles and lifted to white, then one Otsu level splits
// ink from paper. Unlike a windowed threshold it keeps the inside of strokes
// wider than its window black.
Pix *adaptive(Pix *gray) {
    if (pixGetWidth(gray) < 32 || pixGetHeight(gray) < 32) return otsu(gray);
    return pixOtsuThreshOnBackgroundNorm(gray, nullptr, /*sx=*/10, /*sy=*/15, /*thresh=*/100, /*mincount=*/50,
                                         /*bgval=*/255, /*smoothx=*/2, /*smoothy=*/2, /*scorefract=*/0.1f, nullptr);
}

}  // namespace

Pix *binarize(Pix *image, const BinarizeOptions &options) {
    PixOwner plain;
    if (pixGetColormap(image) != nullptr) {
        plain.pix =
            pixRemoveColormap(image, pixGetDepth(image) == 1 ? REMOVE_CMAP_TO_BINARY : REMOVE_CMAP_BASED_ON_SRC);
    } else if (pixGetDepth(image) == 32 && pixGetSpp(image) == 4) {
        plain.pix = pixAlphaBlendUniform(image, 0xFFFFFF00u);  // transparent is paper
    } else {
        plain.pix = pixClone(image);
    }
    if (plain.pix == nullptr) return nullptr;
    if (pixGetDepth(plain.pix) == 1) return plain.release();  // keeps its own polarity: 1 = black

    PixOwner gray{pixConvertTo8(plain.pix, 0)};
    if (gray.pix == nullptr) return nullptr;
    if (options.threshold != 0) return pixThresholdToBinary(gray.pix, static_cast<l_int32>(options.threshold));
    return options.adaptive ? adaptive(gray.pix) : otsu(gray.pix);
}

}  // namespace kalo_tool
