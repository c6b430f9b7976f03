#include "generic_template.h"

#include <algorithm>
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

constexpr TemplatePixels kTemplates[4] = {
    {16,
     {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, kAdaptive, {2, -1}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, kAdaptive,
      kAdaptive, {1, -2}, {0, -2}, {-1, -2}, kAdaptive}},
    {13, {{-1, 0}, {-2, 0}, {-3, 0}, kAdaptive, {2, -1}, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {2, -2}, {1, -2},
          {0, -2}, {-1, -2}}},
    {10, {{-1, 0}, {-2, 0}, kAdaptive, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}}},
    {10, {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, kAdaptive, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-3, -1}}},
};

// The context SLTP is coded in (T.88 6.2.5.7, Figures 8 to 11).
constexpr uint32_t kTypicalContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// The template's pixels with its adaptive pixels in place.
TemplatePixels pixels_of(const GenericTemplate &t) {
    TemplatePixels p = kTemplates[t.id];
    uint32_t next = 0;
    for (uint32_t i = 0; i < p.count; ++i)
        if (p.pixel[i].x == 0 && p.pixel[i].y == 0) {
            p.pixel[i] = {t.at[next][0], t.at[next][1]};
            ++next;
        }
    return p;
}

// Per row of the template (by rows above the coded one), its leftmost and
// rightmost pixel; row 0 ends at the coded pixel.
struct RowSpans {
    bool used[kMostAdaptiveReach + 1] = {};
    int32_t low[kMostAdaptiveReach + 1] = {}, high[kMostAdaptiveReach + 1] = {};
};

RowSpans spans_of(const TemplatePixels &p) {
    RowSpans s;
    s.used[0] = true;
    for (uint32_t i = 0; i < p.count; ++i) {
        const auto k = static_cast<uint32_t>(-p.pixel[i].y);
        const int32_t x = p.pixel[i].x;
        if (!s.used[k]) s.used[k] = true, s.low[k] = s.high[k] = x;
        if (x < s.low[k]) s.low[k] = x;
        if (x > s.high[k]) s.high[k] = x;
    }
    return s;
}

// One row, every pixel gathered from its template pixels. A white pixel in
// an all-white context that expects white starts a run coded at once: it
// lasts while every row's span of the template holds no black pixel (a
// black one inside a span, between template pixels, would enter later).
ResultCode encode_row(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t y, const TemplatePixels &p,
                      const RowSpans &spans) {
    const uint32_t words = (width + 31) / 32;
    uint8_t *contexts = coder.generic_contexts;
    const uint32_t *row_at[kMostAdaptiveReach + 1];  // by rows above
    for (uint32_t k = 0; k <= kMostAdaptiveReach; ++k)
        row_at[k] = y >= k ? rows + static_cast<size_t>(y - k) * words : nullptr;
    const uint32_t *row0 = row_at[0];
    for (uint32_t x = 0; x < width; ++x) {
        uint32_t context = 0;
        for (uint32_t i = 0; i < p.count; ++i)
            context |= pixel_at(row_at[-p.pixel[i].y], int64_t{x} + p.pixel[i].x, words) << i;
        const uint32_t bit = pixel_at(row0, x, words);
        if (context == 0 && bit == 0 && contexts[0] <= kLastMpsZero) {
            int64_t end = width;
            for (uint32_t k = 0; k <= kMostAdaptiveReach; ++k) {
                if (!spans.used[k]) continue;
                const int64_t from = int64_t{x} + spans.low[k];
                const uint32_t black =
                    next_of(row_at[k], from > 0 ? static_cast<uint32_t>(from) : 0u, width + 64, words, true);
                const int64_t stop = int64_t{black} - spans.high[k];
                if (stop < end) end = stop;
            }
            if (end <= x) end = x + 1;
            if (ResultCode rc = mq_encode_mps_run(coder, contexts[0], static_cast<uint32_t>(end - x)); rc != kOk)
                return rc;
            x = static_cast<uint32_t>(end - 1);
            continue;
        }
        if (ResultCode rc = mq_encode_bit(coder, contexts[context], bit); rc != kOk) return rc;
    }
    return kOk;
}

// Symbols up to this wide are coded from their rows unpacked on the stack,
// a byte a pixel, between white margins as wide as an adaptive pixel
// reaches. The rows above stay unpacked while the template reaches them;
// above the bitmap all is white. A template's own pixels lie in runs along
// its rows, each run a window that takes one pixel a step; adaptive pixels
// are one load each. Pixels in a context all of their colour that expects
// it are coded as one run.
constexpr uint32_t kWidestUnpacked = 1024;
constexpr int32_t kMargin = kMostAdaptiveReach;
constexpr int32_t kRing = kMostAdaptiveReach + 1;

// Where the windows' bits go in the context. A symbol dictionary codes all
// its bitmaps in one set of contexts, narrow ones here and wide ones by
// encode_row (template 0: encode_template0_rows), so all must key a context
// by the same bits: those of kTemplates, T.88 Figures 3 to 6. There each
// row's own pixels are adjacent bits, the leftmost highest, so a row's
// window is shifted in whole.
struct WindowLayout {
    int32_t low[3] = {0, 0, 0}, high[3] = {-1, -1, -1};  // columns of row up k's own pixels
    uint32_t shift[3] = {0, 0, 0};                        // context bit of its rightmost pixel
    uint32_t adaptive_bit[4] = {0, 0, 0, 0};              // of A1..A4
    uint32_t bits = 0;                                    // the context's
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

constexpr WindowLayout kLayouts[4] = {layout_of(0), layout_of(1), layout_of(2), layout_of(3)};

ResultCode encode_unpacked(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t height,
                           const GenericTemplate &t) {
    const WindowLayout &l = kLayouts[t.id];
    const int32_t *low = l.low, *high = l.high;
    const uint32_t *shift = l.shift;
    uint32_t mask[3];
    for (uint32_t k = 0; k < 3; ++k) mask[k] = (1u << static_cast<uint32_t>(high[k] - low[k] + 1)) - 1;
    const uint32_t adaptive = t.id == 0 ? 4 : 1;
    const uint32_t all_black = (1u << l.bits) - 1;
    int32_t reach = 2;  // rows up
    for (uint32_t a = 0; a < adaptive; ++a) reach = std::max<int32_t>(reach, -t.at[a][1]);

    uint8_t ring[kRing][kWidestUnpacked + 2 * kMargin];
    const uint32_t words = (width + 31) / 32;
    const size_t span = width + 2 * kMargin;
    auto row_of = [&](int32_t y) { return ring[(y + kRing) % kRing] + kMargin; };
    for (int32_t y = -reach; y < 0; ++y) std::memset(row_of(y) - kMargin, 0, span);
    uint8_t *contexts = coder.generic_contexts;
    for (int32_t y = 0; y < static_cast<int32_t>(height); ++y) {
        uint8_t *own = row_of(y);
        std::memset(own - kMargin, 0, span);
        const uint32_t *word_row = rows + static_cast<size_t>(y) * words;
        for (uint32_t x = 0; x < width; ++x) own[x] = static_cast<uint8_t>(word_row[x / 32] >> (31 - x % 32) & 1u);
        const uint8_t *row[3] = {own, row_of(y - 1), row_of(y - 2)};
        const uint8_t *at[4];
        for (uint32_t a = 0; a < adaptive; ++a) at[a] = row_of(y + t.at[a][1]) + t.at[a][0];
        uint32_t window[3];
        for (uint32_t k = 0; k < 3; ++k) {
            window[k] = 0;
            for (int32_t c = low[k]; c <= high[k]; ++c) window[k] = window[k] << 1 | row[k][c];
        }
        // Pixels of one colour in a context all of it that expects it, not
        // coded yet: `run` of them in context `solid`.
        uint32_t run = 0, solid = 0;
        for (int32_t x = 0; x < static_cast<int32_t>(width); ++x) {
            uint32_t context = window[0] << shift[0] | window[1] << shift[1] | window[2] << shift[2];
            for (uint32_t a = 0; a < adaptive; ++a) context |= uint32_t{at[a][x]} << l.adaptive_bit[a];
            const uint32_t bit = own[x];
            const bool in_run = bit == 0 ? context == 0 && contexts[0] <= kLastMpsZero
                                         : context == all_black && contexts[all_black] > kLastMpsZero;
            if (in_run && (run == 0 || context == solid)) {
                solid = context;
                ++run;
            } else {
                if (run != 0) {
                    if (ResultCode rc = mq_encode_mps_run(coder, contexts[solid], run); rc != kOk) return rc;
                    run = 0;
                }
                if (in_run) {
                    solid = context, run = 1;
                } else if (ResultCode rc = mq_encode_bit(coder, contexts[context], bit); rc != kOk) {
                    return rc;
                }
            }
            for (uint32_t k = 0; k < 3; ++k) window[k] = (window[k] << 1 | row[k][x + high[k] + 1]) & mask[k];
        }
        if (run != 0)
            if (ResultCode rc = mq_encode_mps_run(coder, contexts[solid], run); rc != kOk) return rc;
    }
    return kOk;
}

}  // namespace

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
    if (width <= kWidestUnpacked) return encode_unpacked(coder, rows, width, height, t);
    if (t.id == 0) return encode_template0_rows(coder, rows, width, 0, height, t.at);
    const TemplatePixels pixels = pixels_of(t);
    const RowSpans spans = spans_of(pixels);
    for (uint32_t y = 0; width != 0 && y < height; ++y)
        if (ResultCode rc = encode_row(coder, rows, width, y, pixels, spans); rc != kOk) return rc;
    return kOk;
}

ResultCode encode_generic_region_as(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                    const GenericTemplate &t, uint32_t give_up_at) {
    if (is_nominal_template0(t)) return encode_generic_region(coder, word_rows, width, height, give_up_at);
    if (!is_valid(t)) return kNotAllowed;
    const auto *rows = reinterpret_cast<const uint32_t *>(word_rows);
    const bool windows = t.id == 0;  // template 0: the shift-register coder, its adaptive pixels read apart
    const uint32_t words = (width + 31) / 32;
    const TemplatePixels pixels = pixels_of(t);
    const RowSpans spans = spans_of(pixels);
    bool typical = false;  // LTP of the row above
    for (uint32_t y = 0; width != 0 && y < height; ++y) {
        if (t.typical) {
            // A row the same as the one above (the first: all white) is one decision.
            const uint32_t *row = rows + static_cast<size_t>(y) * words;
            bool same = true;
            const uint32_t *above = y > 0 ? row - words : nullptr;
            for (uint32_t w = 0; w < words && same; ++w) same = row[w] == (above != nullptr ? above[w] : 0u);
            if (ResultCode rc = mq_encode_bit(coder, coder.generic_contexts[kTypicalContext[t.id]],
                                              same != typical ? 1u : 0u);
                rc != kOk) {
                return rc;
            }
            typical = same;
            if (same) continue;
        }
        const ResultCode rc = windows ? encode_template0_rows(coder, rows, width, y, y + 1, t.at)
                                      : encode_row(coder, rows, width, y, pixels, spans);
        if (rc != kOk) return rc;
        if (give_up_at != UINT32_MAX && y % kRowsBetweenChecks == kRowsBetweenChecks - 1 &&
            mq_coded_length(coder) >= give_up_at)
            return kOverLimit;
    }
    if (mq_coded_length(coder) >= give_up_at) return kOverLimit;
    return mq_flush(coder);
}

}  // namespace kalo
