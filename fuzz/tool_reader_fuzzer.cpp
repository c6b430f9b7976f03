// SPDX-License-Identifier: BSD-2-Clause
// The tool's readers over raw file bytes, by the path the tool takes: the
// input's images found from their headers (netpbm, the TIFF page walk, the
// formats Leptonica reads), each decoded and binarised three ways. The
// pixel limit and the memory budget are set low, as a small machine's
// would be: a page the limit admits must decode to no more pixels than its
// header claimed, and binarise to one bit per pixel of the same size.
#include <leptonica/allheaders.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "binarize.h"
#include "fuzz_input.h"
#include "image_source.h"
#include "pix_memory.h"

using kalo_fuzz::require;

namespace {

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;     // a 300 dpi A4 page is 8.7 Mpx: half of one
constexpr uint64_t kBudgetBytes = uint64_t{96} << 20;  // a 4 Mpx colour page is estimated at 64 MB
constexpr size_t kMostImages = 8;                      // a multi-image input's first images cover its reader

struct PixOwner {
    Pix *pix = nullptr;
    ~PixOwner() { pixDestroy(&pix); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        kalo_tool::use_written_pix_memory();
        return true;
    }();
    (void)ready;
    kalo_tool::InputFile input{"fuzz", std::vector<uint8_t>(data, data + size)};
    kalo_tool::ImageSource source(std::move(input), kMaxPixels);
    for (size_t n = 0; n < kMostImages; ++n) {
        std::string error;
        const kalo_tool::Image image = source.next(&error);
        if (!image) {
            require(source.images() <= source.count() || !error.empty(), "more images than the headers count");
            break;
        }
        if (image.memory() > kBudgetBytes) continue;  // the tool runs it alone; here it is not run
        std::string reason;
        PixOwner decoded{image.decode(&reason)};
        if (decoded.pix == nullptr) {
            require(!reason.empty(), "a failed decoding without a reason");
            continue;
        }
        const l_int32 width = pixGetWidth(decoded.pix), height = pixGetHeight(decoded.pix);
        require(width > 0 && height > 0, "a decoded image without pixels");
        require(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels,
                "a decoded image above the pixel limit its header passed");
        for (const kalo_tool::BinarizeOptions options :
             {kalo_tool::BinarizeOptions{}, kalo_tool::BinarizeOptions{128, false},
              kalo_tool::BinarizeOptions{0, true}}) {
            PixOwner page{kalo_tool::binarize(decoded.pix, options)};
            if (page.pix == nullptr) continue;  // out of memory
            require(pixGetDepth(page.pix) == 1, "a binarised page of more than one bit per pixel");
            require(pixGetWidth(page.pix) == width && pixGetHeight(page.pix) == height,
                    "a binarised page of another size");
        }
    }
    return 0;
}
