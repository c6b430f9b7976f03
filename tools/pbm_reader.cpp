#include "pbm_reader.h"

namespace kalo_tool {

namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 34;

struct Cursor {
    const std::vector<uint8_t> &bytes;
    size_t at = 0;

    // Skips white space and '#' comments (netpbm's header grammar).
    void skip_space() {
        while (at < bytes.size()) {
            const uint8_t c = bytes[at];
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++at;
            } else {
                return;
            }
        }
    }

    bool number(uint32_t *value) {
        skip_space();
        uint64_t v = 0;
        const size_t start = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            v = v * 10 + (bytes[at] - '0');
            if (v > UINT32_MAX) return false;
            ++at;
        }
        *value = static_cast<uint32_t>(v);
        return at > start;
    }
};

}  // namespace

bool parse_pbm(const std::vector<uint8_t> &bytes, Page *page, std::string *error) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '4') {
        *error = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '1'
                     ? "plain (P1) PBM is not supported; convert it to raw P4 first"
                     : "not a binary PBM (P4) image";
        return false;
    }
    Cursor cursor{bytes, 2};
    uint32_t width = 0;
    uint32_t height = 0;
    if (!cursor.number(&width) || !cursor.number(&height)) {
        *error = "bad PBM header: width and height expected";
        return false;
    }
    if (width == 0 || height == 0) {
        *error = "PBM image has no pixels";
        return false;
    }
    if (uint64_t{width} * height > kMaxPixels) {
        *error = "PBM image is too large";
        return false;
    }
    // Exactly one white-space byte separates the header from the raster.
    if (cursor.at >= bytes.size()) {
        *error = "PBM image ends after its header";
        return false;
    }
    ++cursor.at;
    const uint32_t bytes_per_row = (width + 7) / 8;
    const uint64_t raster = uint64_t{bytes_per_row} * height;
    if (bytes.size() - cursor.at < raster) {
        *error = "PBM image is truncated";
        return false;
    }
    page->width = width;
    page->height = height;
    page->bytes_per_row = bytes_per_row;
    page->rows = bytes.data() + cursor.at;
    return true;
}

}  // namespace kalo_tool
