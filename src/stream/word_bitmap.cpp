// SPDX-License-Identifier: BSD-2-Clause
#include "word_bitmap.h"

#include <cstddef>
#include <cstring>

namespace kalo {

namespace {

// kLowMask[k] = 2^k - 1: the bits of a row's last word that lie beyond the
// width are its low 32 - (width % 32) bits.
constexpr uint32_t make_low_mask(unsigned k) { return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1; }
constexpr uint32_t kLowMask[33] = {
    make_low_mask(0),  make_low_mask(1),  make_low_mask(2),  make_low_mask(3),  make_low_mask(4),  make_low_mask(5),
    make_low_mask(6),  make_low_mask(7),  make_low_mask(8),  make_low_mask(9),  make_low_mask(10), make_low_mask(11),
    make_low_mask(12), make_low_mask(13), make_low_mask(14), make_low_mask(15), make_low_mask(16), make_low_mask(17),
    make_low_mask(18), make_low_mask(19), make_low_mask(20), make_low_mask(21), make_low_mask(22), make_low_mask(23),
    make_low_mask(24), make_low_mask(25), make_low_mask(26), make_low_mask(27), make_low_mask(28), make_low_mask(29),
    make_low_mask(30), make_low_mask(31), make_low_mask(32),
};

// Byte-wise complement in 8-byte steps; the compiler widens the loop to
// vector registers on long rows.
void copy_inverted(uint8_t *dst, const uint8_t *src, uint32_t n) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, src + i, 8);
        v = ~v;
        std::memcpy(dst + i, &v, 8);
    }
    for (; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
}

inline uint32_t load_be32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// Host rows often end in filler bits, set ones or white ones that inversion
// turns black. Clearing every bit beyond the width keeps them out of the
// page the matcher sees and out of the residue test.
void clear_padding(uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride) {
    const uint32_t full = width / 8;
    const uint32_t partial = width % 8;
    const uint32_t first_clear = full + (partial != 0 ? 1 : 0);
    if (first_clear == stride && partial == 0) return;
    const uint8_t keep = static_cast<uint8_t>(0xFF00u >> partial);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = bits + static_cast<size_t>(y) * stride;
        if (partial != 0) row[full] &= keep;
        std::memset(row + first_clear, 0, stride - first_clear);
    }
}

}  // namespace

bool bitmap_size(uint32_t height, uint32_t width, uint32_t *stride, uint32_t *size) {
    if (width > UINT32_MAX - 31) return false;
    const uint64_t row = static_cast<uint64_t>((width + 31) / 32) * 4;
    const uint64_t total = row * height;
    if (row > UINT32_MAX || total > UINT32_MAX) return false;
    *stride = static_cast<uint32_t>(row);
    *size = static_cast<uint32_t>(total);
    return true;
}

ResultCode prepare_bitmap(const HostMemory &memory, WordBitmap *bitmap, uint32_t height, uint32_t width,
                          uint32_t bytes_per_row, uint8_t black_is_one, const uint8_t *data) {
    // Coders and region fields take 31-bit sizes, and a block 32-bit ones;
    // a page beyond either is refused before anything is allocated.
    if (width > INT32_MAX || height > INT32_MAX) return kNoMemory;
    uint32_t stride = 0;
    uint32_t size = 0;
    if (!bitmap_size(height, width, &stride, &size)) return kNoMemory;
    bitmap->height = height;
    bitmap->width = width;
    bitmap->stride = stride;
    bitmap->handle = memory.alloc(memory.context, size);
    if (bitmap->handle == 0) return kNoMemory;
    bitmap->bits = static_cast<uint8_t *>(memory.lock(memory.context, bitmap->handle));
    if (black_is_one && bytes_per_row == stride) {
        if (size != 0) std::memcpy(bitmap->bits, data, size);
        clear_padding(bitmap->bits, height, width, stride);
        return kOk;
    }
    if (size != 0) std::memset(bitmap->bits, 0, size);
    const uint32_t n = stride < bytes_per_row ? stride : bytes_per_row;
    uint8_t *dst = bitmap->bits;
    const uint8_t *src = data;
    for (uint32_t y = 0; y < height; ++y) {
        if (black_is_one) {
            std::memcpy(dst, src, n);
        } else {
            copy_inverted(dst, src, n);
        }
        dst += stride;
        src += bytes_per_row;
    }
    clear_padding(bitmap->bits, height, width, stride);
    return kOk;
}

void swap_rows_to_words(uint8_t *words, uint32_t height, uint32_t width, uint32_t stride) {
    const size_t total = static_cast<size_t>(stride) * height;
    for (size_t i = 0; i + 4 <= total; i += 4) {
        const uint32_t v = load_be32(words + i);
        std::memcpy(words + i, &v, 4);
    }
    const uint32_t used = width % 32;
    if (used == 0) return;
    const uint32_t keep = ~kLowMask[32 - used];
    const size_t last = static_cast<size_t>(width / 32) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t v;
        std::memcpy(&v, words + static_cast<size_t>(y) * stride + last, 4);
        v &= keep;
        std::memcpy(words + static_cast<size_t>(y) * stride + last, &v, 4);
    }
}

void release_bitmap(const HostMemory &memory, WordBitmap *bitmap) {
    if (bitmap->handle == 0) return;
    memory.free(memory.context, bitmap->handle);
    *bitmap = WordBitmap{};
}

}  // namespace kalo
