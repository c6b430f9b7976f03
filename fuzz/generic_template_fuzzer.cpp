// Generic regions under any template: any page, template 0 to 3, adaptive
// pixels anywhere the standard allows within the coder's reach, typical
// prediction on or off, decoded again by jbig2dec in process to the page.
#include "decoders.h"
#include "fuzz_input.h"
#include "generic_region.h"

using kalo_fuzz::require;

namespace {

// An adaptive pixel from two bytes: a column 16 either way, a row up to 16
// above; in the coded row, left of the pixel only.
void place(kalo_fuzz::FuzzInput &in, kalo::GenericTemplate &t, int a) {
    int32_t x = static_cast<int32_t>(in.byte() % 33) - 16;
    const int32_t y = -static_cast<int32_t>(in.byte() % 17);
    if (y == 0 && x >= 0) x = -1 - x % 16;
    t.at[a][0] = static_cast<int8_t>(x);
    t.at[a][1] = static_cast<int8_t>(y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    kalo::GenericTemplate t{static_cast<uint8_t>(settings & 3), {}, (settings & 4) != 0};
    for (int a = 0; a < 4; ++a) place(in, t, a);
    const kalo_fuzz::FuzzPage page = kalo_fuzz::read_page(in, 512, 128);
    const std::vector<uint8_t> segments = kalo_test::generic_region_page(page.visible, t);
    if (segments.empty()) return 0;  // an adaptive pixel on a template pixel, or two on one
    const std::optional<kalo_test::Bitmap> decoded = kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(segments, 2));
    require(decoded.has_value(), "region decodes");
    require(*decoded == page.visible, "region decodes to the page");
    return 0;
}
