// SPDX-License-Identifier: BSD-2-Clause
#include "tiff_pages.h"

#include <unordered_set>

namespace kalo_tool {

namespace {

// Walks a TIFF's linked directories straight from its bytes, without libtiff. The header gives
// byte order, field sizes and the first offset; each directory is then bounds-checked, recorded
// and left through the offset after its entries. Reader::get checks nothing itself, so a length
// test or has() must come first.
class Reader {
public:
    Reader(const std::vector<uint8_t> &bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}
    bool has(uint64_t at, uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    uint64_t get(uint64_t at, unsigned n) const {  // n bytes at `at`, known to be there
        uint64_t v = 0;
        for (unsigned k = 0; k < n; ++k) {
            // Little-endian takes the last byte first: 2A 00 gives 0x00, then 0x2A, so 42.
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

TiffChain find_tiff_pages(const std::vector<uint8_t> &bytes) {
    TiffChain chain;
    // Set up front, so every early return or plain break below reports kOutside.
    chain.end = TiffChain::End::kOutside;
    if (bytes.size() < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M')) return chain;
    const Reader r(bytes, bytes[0] == 'M');
    const uint64_t version = r.get(2, 2);
    if (version != 42 && version != 43) return chain;
    const bool big = version == 43;
    if (big && (!r.has(0, 16) || r.get(4, 2) != 8)) return chain;
    // Classic: 2-byte entry count, 12-byte entries, 4-byte offsets;
    // BigTIFF: 8-byte count, 20-byte entries, 8-byte offsets.
    const unsigned offset_size = big ? 8 : 4, count_size = big ? 8 : 2;
    const uint64_t entry_size = big ? 20 : 12;
    uint64_t at = r.get(big ? 8 : 4, offset_size);
    std::unordered_set<uint64_t> seen;
    while (true) {
        if (at == 0) {  // a TIFF has at least one directory
            if (!chain.directories.empty()) chain.end = TiffChain::End::kLast;
            break;
        }
        if (!seen.insert(at).second) {
            chain.end = TiffChain::End::kLoop;
            break;
        }
        if (!r.has(at, count_size)) break;
        const uint64_t entries = r.get(at, count_size);
        const uint64_t first = at + count_size;
        // The division comes first because a 64-bit count could overflow the product. In a classic
        // file, 10 entries at offset 8 put the next offset at 8 + 2 + 120 = 130.
        if (entries > bytes.size() / entry_size || !r.has(first, entries * entry_size + offset_size)) break;
        chain.directories.push_back(at);
        at = r.get(first + entries * entry_size, offset_size);
    }
    return chain;
}

}  // namespace kalo_tool
