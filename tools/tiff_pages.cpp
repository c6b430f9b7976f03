#include "tiff_pages.h"

#include <set>

namespace kalo_tool {

namespace {

constexpr uint16_t kImageWidth = 256, kImageLength = 257;
constexpr uint16_t kShort = 3, kLong = 4, kLong8 = 16;

class Reader {
public:
    Reader(const std::vector<uint8_t> &bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}
    bool has(uint64_t at, uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    uint64_t get(uint64_t at, unsigned n) const {  // n bytes at `at`, known to be there
        uint64_t v = 0;
        for (unsigned k = 0; k < n; ++k) {
            const uint64_t b = bytes_[at + (big_endian_ ? k : n - 1 - k)];
            v = v << 8 | b;
        }
        return v;
    }

private:
    const std::vector<uint8_t> &bytes_;
    bool big_endian_;
};

}  // namespace

std::vector<TiffPage> find_tiff_pages(const std::vector<uint8_t> &bytes) {
    std::vector<TiffPage> pages;
    if (bytes.size() < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M')) return pages;
    const Reader r(bytes, bytes[0] == 'M');
    const uint64_t version = r.get(2, 2);
    if (version != 42 && version != 43) return pages;
    const bool big = version == 43;
    if (big && (!r.has(0, 16) || r.get(4, 2) != 8)) return pages;
    // Classic: 2-byte entry count, 12-byte entries, 4-byte offsets;
    // BigTIFF: 8-byte count, 20-byte entries, 8-byte offsets.
    const unsigned offset_size = big ? 8 : 4, count_size = big ? 8 : 2;
    const uint64_t entry_size = big ? 20 : 12;
    uint64_t at = r.get(big ? 8 : 4, offset_size);
    std::set<uint64_t> seen;
    while (at != 0 && seen.insert(at).second && r.has(at, count_size)) {
        const uint64_t entries = r.get(at, count_size);
        const uint64_t first = at + count_size;
        if (entries > bytes.size() / entry_size || !r.has(first, entries * entry_size + offset_size)) break;
        TiffPage page{at, 0, 0};
        for (uint64_t k = 0; k < entries; ++k) {
            const uint64_t e = first + k * entry_size;
            const uint64_t tag = r.get(e, 2), type = r.get(e + 2, 2);
            const uint64_t value = e + 4 + (big ? 8u : 4u);  // after the count: the value, left-justified
            uint64_t v = 0;
            if (type == kShort) v = r.get(value, 2);
            else if (type == kLong) v = r.get(value, 4);
            else if (type == kLong8 && big) v = r.get(value, 8);
            else continue;
            if (tag == kImageWidth) page.width = v;
            if (tag == kImageLength) page.height = v;
        }
        pages.push_back(page);
        at = r.get(first + entries * entry_size, offset_size);
    }
    return pages;
}

}  // namespace kalo_tool
