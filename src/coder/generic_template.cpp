// SPDX-License-Identifier: BSD-2-Clause
#include "generic_template.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "generic_coder.h"
#include "row_pixels.h"

namespace kalo {

namespace {

struct Offset {
    int8_t x, y;
};

// The template pixels of T.88 Figures 3 to 6 in CONTEXT bit order, bit 0
// first; {0, 0} marks where adaptive pixel A1..A4 goes.
struct TemplatePixels {
    uint8_t count;
    Offset pixel[16];
};

constexpr Offset kAdaptive = {0, 0};

// T.88 Figures 3 to 6, row by row as they are drawn.
// clang-format off
constexpr TemplatePixels kTemplates[4] = {
    {16,
     {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, kAdaptive, {2, -1}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, kAdaptive,
      kAdaptive, {1, -2}, {0, -2}, {-1, -2}, kAdaptive}},
    {13, {{-1, 0}, {-2, 0}, {-3, 0}, kAdaptive, {2, -1}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {2, -2}, {1, -2},
          {0, -2}, {-1, -2}}},
    {10, {{-1, 0}, {-2, 0}, kAdaptive, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}}},
    {10, {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, kAdaptive, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-3, -1}}},
};
// clang-format on

// The context SLTP is coded in (T.88 6.2.5.7, Figures 8 to 11).
constexpr uint32_t kTypicalContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Where the windows' bits go in the context: those of kTemplates, T.88
// Figures 3 to 6, the bits decoders key a context by. There each row's own
// pixels are adjacent bits, the leftmost highest, so a row's window is
// shifted in whole.
struct WindowLayout {
    int32_t low[3] = {0, 0, 0}, high[3] = {-1, -1, -1};  // columns of row up k's own pixels
    uint32_t shift[3] = {0, 0, 0};                       // context bit of its rightmost pixel
    uint32_t adaptive_bit[4] = {0, 0, 0, 0};             // of A1..A4
    uint32_t bits = 0;                                   // the context's
};

constexpr WindowLayout layout_of(uint8_t id) {
    const TemplatePixels &p = kTemplates[id];
    WindowLayout l;
    bool used[3] = {false, false, false};
    uint32_t adaptive = 0;
    for (uint32_t i = 0; i < p.count; ++i) {
        const Offset o = p.pixel[i];
        if (o.x == 0 && o.y == 0) {
            l.adaptive_bit[adaptive++] = i;
            continue;
        }
        const auto k = static_cast<uint32_t>(-o.y);
        if (!used[k]) used[k] = true, l.low[k] = l.high[k] = o.x, l.shift[k] = i;
        if (o.x < l.low[k]) l.low[k] = o.x;
        if (o.x > l.high[k]) l.high[k] = o.x, l.shift[k] = i;
    }
    l.bits = p.count;
    return l;
}

// Every own pixel at the bit its window puts it in.
constexpr bool windows_match(uint8_t id) {
    const TemplatePixels &p = kTemplates[id];
    const WindowLayout l = layout_of(id);
    for (uint32_t i = 0; i < p.count; ++i) {
        const Offset o = p.pixel[i];
        if (o.x == 0 && o.y == 0) continue;
        const auto k = static_cast<uint32_t>(-o.y);
        if (i != l.shift[k] + static_cast<uint32_t>(l.high[k] - o.x)) return false;
    }
    return true;
}
static_assert(windows_match(0) && windows_match(1) && windows_match(2) && windows_match(3));

// Index 4: template 0 with its adaptive pixels nominal, where each lies at
// an end of a row of its own pixels, in the bit next to them: rows 1 and 2
// widened over them (T.88 Figure 3), and no adaptive pixel apart.
constexpr WindowLayout kNominalLayout = {{-4, -3, -2}, {-1, 3, 2}, {0, 4, 11}, {0, 0, 0, 0}, 16};
constexpr uint8_t kNominalId = 4;

// Every pixel of template 0 with its nominal adaptive pixels at the bit of
// T.88 Figure 3 under the widened rows.
constexpr bool nominal_rows_match() {
    const TemplatePixels &p = kTemplates[0];
    uint32_t adaptive = 0;
    for (uint32_t i = 0; i < p.count; ++i) {
        Offset o = p.pixel[i];
        if (o.x == 0 && o.y == 0) {
            const int8_t(&a)[2] = kNominalGeneric.at[adaptive++];
            o = {a[0], a[1]};
        }
        const auto k = static_cast<uint32_t>(-o.y);
        if (i != kNominalLayout.shift[k] + static_cast<uint32_t>(kNominalLayout.high[k] - o.x)) return false;
    }
    return true;
}
static_assert(nominal_rows_match());
constexpr WindowLayout kLayouts[5] = {layout_of(0), layout_of(1), layout_of(2), layout_of(3), kNominalLayout};

// 32 pixels of a row from column `c` on, pixel c at bit 31; white outside
// the row and in a missing row.
inline uint32_t pixels_from(const uint32_t *row, int64_t c, uint32_t words) {
    // Most often both words are in the row: one 64-bit shift.
    if (row != nullptr && words > 1 && static_cast<uint64_t>(c) < (uint64_t{words} - 1) * 32) {
        const auto index = static_cast<uint32_t>(c / 32), phase = static_cast<uint32_t>(c % 32);
        return static_cast<uint32_t>((uint64_t{row[index]} << 32 | row[index + 1]) >> (32 - phase));
    }
    if (row == nullptr || c <= -32 || c >= int64_t{words} * 32) return 0;
    if (c < 0) return row[0] >> static_cast<uint32_t>(-c);
    const auto index = static_cast<uint32_t>(c / 32), phase = static_cast<uint32_t>(c % 32);
    const uint32_t high = row[index];
    if (phase == 0) return high;
    const uint32_t low = index + 1 < words ? row[index + 1] : 0u;
    return high << phase | low >> (32 - phase);
}

// Four pixels' bits, the nibble's leftmost first, each at the foot of its
// own 16-bit lane: the lanes of four pixels' contexts, built at once.
constexpr uint64_t spread_nibble(uint32_t n) {
    uint64_t lanes = 0;
    for (uint32_t i = 0; i < 4; ++i) lanes |= uint64_t{(n >> (3 - i)) & 1u} << (16 * i);
    return lanes;
}
constexpr uint64_t kSpread[16] = {spread_nibble(0),  spread_nibble(1),  spread_nibble(2),  spread_nibble(3),
                                  spread_nibble(4),  spread_nibble(5),  spread_nibble(6),  spread_nibble(7),
                                  spread_nibble(8),  spread_nibble(9),  spread_nibble(10), spread_nibble(11),
                                  spread_nibble(12), spread_nibble(13), spread_nibble(14), spread_nibble(15)};

// Context bits kept from one pixel to the next, shifted one column on: a
// row's own pixels but its rightmost (which enters) and what would cross
// into the next row's or an adaptive pixel's bits.
constexpr uint32_t kept_bits(const WindowLayout &l) {
    uint32_t keep = 0;
    for (uint32_t k = 0; k < 3; ++k)
        if (l.high[k] > l.low[k])
            keep |= ((1u << static_cast<uint32_t>(l.high[k] - l.low[k])) - 1) << (l.shift[k] + 1);
    return keep;
}

// Rows [first, last) of a bitmap of any width under template kId, the rows
// above `first` as their context, in word form throughout. The context of
// the template's own pixels moves on a column by a shift: kept_bits stay,
// and each row's pixel that enters comes in at its rightmost bit (row 0's
// is the pixel just coded). What enters, and each adaptive pixel, comes
// from a register of the next 32 pixels of its row, loaded every 32
// columns; four pixels' worth at a time are spread into the 16-bit lanes
// of two words (kSpread), so that each pixel takes its entering and
// adaptive bits in one mask each. Pixels in a context all of their colour
// that expects it are one run, ended where the other colour first reaches
// a template pixel; the context is rebuilt where it ends.
template <uint8_t kId>
ResultCode encode_wide_rows(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t first, uint32_t last,
                            const int8_t (*at)[2]) {
    constexpr WindowLayout l = kLayouts[kId];
    constexpr uint32_t kAdaptivePixels = kId == 0 ? 4 : kId == kNominalId ? 0 : 1;
    constexpr uint32_t kAllBlack = (1u << l.bits) - 1;
    constexpr uint32_t kRows = l.high[2] >= l.low[2] ? 3 : 2;
    constexpr uint32_t kKeep = kept_bits(l);
    static_assert(l.shift[0] == 0, "row 0's rightmost pixel, the one left of the pixel coded, is bit 0");
    const uint32_t words = (width + 31) / 32;
    uint8_t *contexts = coder.generic_contexts;
    for (uint32_t y = first; y < last; ++y) {
        const uint32_t *row[3];
        std::array<const uint32_t *, kAdaptivePixels> at_row;
        for (uint32_t k = 0; k < 3; ++k) row[k] = y >= k ? rows + static_cast<size_t>(y - k) * words : nullptr;
        for (uint32_t a = 0; a < kAdaptivePixels; ++a) {
            const auto up = static_cast<uint32_t>(-at[a][1]);
            at_row[a] = y >= up ? rows + static_cast<size_t>(y - up) * words : nullptr;
        }
        uint32_t own = 0, entering[3] = {0, 0, 0};
        std::array<uint32_t, kAdaptivePixels> adaptive;
        bool rebuild = true;
        for (uint32_t x = 0; x < width;) {
            if (rebuild) {
                own = 0;
                for (uint32_t k = 0; k < kRows; ++k)
                    own |= pixels_from(row[k], int64_t{x} + l.low[k], words) >>
                           static_cast<uint32_t>(32 - (l.high[k] - l.low[k] + 1)) << l.shift[k];
                rebuild = false;
            }
            for (uint32_t k = 0; k < kRows; ++k) entering[k] = pixels_from(row[k], int64_t{x} + l.high[k] + 1, words);
            for (uint32_t a = 0; a < kAdaptivePixels; ++a)
                adaptive[a] = pixels_from(at_row[a], int64_t{x} + at[a][0], words);
            const uint32_t start = x, stop = width - x > 32 ? x + 32 : width;
            while (x < stop && !rebuild) {
                const uint32_t down = 28 - (x - start);  // the next four pixels' nibble
                uint64_t in = 0, spread = 0;
                for (uint32_t k = 0; k < kRows; ++k) in |= kSpread[entering[k] >> down & 15u] << l.shift[k];
                for (uint32_t a = 0; a < kAdaptivePixels; ++a)
                    spread |= kSpread[adaptive[a] >> down & 15u] << l.adaptive_bit[a];
                for (const uint32_t group = x + 4 < stop ? x + 4 : stop; x < group; ++x) {
                    const uint32_t context = own | static_cast<uint32_t>(spread & 0xFFFFu);
                    const auto bit = static_cast<uint32_t>(in & 1u);
                    const bool solid = (context | bit) == 0
                                           ? contexts[0] <= kLastMpsZero
                                           : context == kAllBlack && bit != 0 && contexts[kAllBlack] > kLastMpsZero;
                    // A run pays for finding its end (up to seven searches and
                    // a reload) only where it is likely long: the rest of the
                    // registers of this row and of the row above is all of its
                    // colour.
                    const uint32_t seen = x - start, flip = bit != 0 ? ~0u << seen : 0u;
                    if (__builtin_expect(solid, 0) && ((entering[0] << seen) ^ flip) == 0 &&
                        ((entering[1] << seen) ^ flip) == 0) {
                        // Each row's template pixels (own and adaptive) meet the other colour.
                        const bool black = bit != 0;
                        int64_t end = next_of(row[0], x, width, words, !black);
                        auto meet = [&](const uint32_t *r, int64_t low, int64_t high) {
                            const int64_t from = int64_t{x} + low;
                            if (from < 0 && black) return int64_t{x} + 1;  // white left of the row
                            const uint32_t other =
                                next_of(r, from > 0 ? static_cast<uint32_t>(from) : 0u, width + 64, words, !black);
                            return int64_t{other} - high;
                        };
                        for (uint32_t k = 1; k < kRows; ++k) end = std::min(end, meet(row[k], l.low[k], l.high[k]));
                        for (uint32_t a = 0; a < kAdaptivePixels; ++a)
                            end = std::min(end, meet(at_row[a], at[a][0], at[a][0]));
                        const auto to = static_cast<uint32_t>(std::clamp<int64_t>(end, x + 1, width));
                        if (ResultCode rc = mq_encode_mps_run(coder, contexts[context], to - x); rc != kOk) return rc;
                        x = to;
                        rebuild = true;
                        break;
                    }
                    if (ResultCode rc = mq_encode_bit(coder, contexts[context], bit); rc != kOk) return rc;
                    own = ((own << 1) & kKeep) | static_cast<uint32_t>(in & 0xFFFFu);
                    in >>= 16;
                    spread >>= 16;
                }
            }
        }
    }
    return kOk;
}

// Template 0 with its adaptive pixels moved comes here too: the nominal
// one has the coder of generic_coder.h.
ResultCode encode_wide(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t first, uint32_t last,
                       const GenericTemplate &t) {
    switch (t.id) {
        case 0: return encode_wide_rows<0>(coder, rows, width, first, last, t.at);
        case 1: return encode_wide_rows<1>(coder, rows, width, first, last, t.at);
        case 2: return encode_wide_rows<2>(coder, rows, width, first, last, t.at);
        default: return encode_wide_rows<3>(coder, rows, width, first, last, t.at);
    }
}

}  // namespace

ResultCode encode_nominal_rows(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t first,
                               uint32_t last) {
    return encode_wide_rows<kNominalId>(coder, rows, width, first, last, nullptr);
}

bool is_nominal_template0(const GenericTemplate &t) {
    return t.id == 0 && !t.typical && std::memcmp(t.at, kNominalGeneric.at, sizeof t.at) == 0;
}

bool is_valid(const GenericTemplate &t) {
    if (t.id > 3) return false;
    const TemplatePixels fixed = kTemplates[t.id];
    const uint32_t adaptive = t.id == 0 ? 4 : 1;
    for (uint32_t a = 0; a < adaptive; ++a) {
        const int32_t x = t.at[a][0], y = t.at[a][1];
        if (y > 0 || (y == 0 && x >= 0) || x < -kMostAdaptiveReach || x > kMostAdaptiveReach ||
            y < -kMostAdaptiveReach)
            return false;
        for (uint32_t i = 0; i < fixed.count; ++i)
            if (fixed.pixel[i].x == x && fixed.pixel[i].y == y && !(x == 0 && y == 0)) return false;
        for (uint32_t b = 0; b < a; ++b)
            if (t.at[b][0] == x && t.at[b][1] == y) return false;
    }
    return true;
}

uint8_t *put_adaptive_pixels(uint8_t *p, const GenericTemplate &t) {
    for (uint32_t a = 0; a < (t.id == 0 ? 4u : 1u); ++a) {
        *p++ = static_cast<uint8_t>(t.at[a][0]);
        *p++ = static_cast<uint8_t>(t.at[a][1]);
    }
    return p;
}

ResultCode encode_generic_bitmap_as(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t height,
                                    const GenericTemplate &t) {
    if (is_nominal_template0(t))
        return encode_generic_bitmap(coder, rows, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!is_valid(t) || t.typical) return kNotAllowed;
    // Word at a time at every width: narrow symbols too, in about half the
    // instructions of unpacking their pixels to bytes.
    return encode_wide(coder, rows, width, 0, height, t);
}

ResultCode encode_generic_region_as(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                    const GenericTemplate &t, uint32_t give_up_at) {
    if (is_nominal_template0(t)) return encode_generic_region(coder, word_rows, width, height, give_up_at);
    if (!is_valid(t)) return kNotAllowed;
    const auto *rows = reinterpret_cast<const uint32_t *>(word_rows);
    const uint32_t words = (width + 31) / 32;
    bool typical = false;  // LTP of the row above
    for (uint32_t y = 0; width != 0 && y < height; ++y) {
        if (t.typical) {
            // A row the same as the one above (the first: all white) is one decision.
            const uint32_t *row = rows + static_cast<size_t>(y) * words;
            bool same = true;
            const uint32_t *above = y > 0 ? row - words : nullptr;
            for (uint32_t w = 0; w < words && same; ++w) same = row[w] == (above != nullptr ? above[w] : 0u);
            if (ResultCode rc =
                    mq_encode_bit(coder, coder.generic_contexts[kTypicalContext[t.id]], same != typical ? 1u : 0u);
                rc != kOk) {
                return rc;
            }
            typical = same;
            if (same) continue;
        }
        if (ResultCode rc = encode_wide(coder, rows, width, y, y + 1, t); rc != kOk) return rc;
        if (give_up_at != UINT32_MAX && y % kRowsBetweenChecks == kRowsBetweenChecks - 1 &&
            mq_coded_length(coder) >= give_up_at)
            return kOverLimit;
    }
    if (mq_coded_length(coder) >= give_up_at) return kOverLimit;
    return mq_flush(coder);
}

}  // namespace kalo
