// SPDX-License-Identifier: BSD-2-Clause
// How small lossy coding could be under its guarantee's loosest reading,
// and where a lossy page's bytes go. The document encoder is run as the
// tool runs it (best of symbol mode and one generic region, 300 dpi) with
// this program's own kalo_jbig2_host_remove_noise in place of the host's,
// by one of three rules:
//   shipped  the host's rule (isolated_noise.h), as the tool codes;
//   loose    every differing pixel with no other differing pixel in its
//            3 x 3, a simple point, changing no stroke end or junction of
//            its 3 x 3, and turning no pixel black within 2 pixels of
//            another glyph's ink: no 5 x 5, no share cap, no height floor,
//            no outline test; with ,apart2 ,floor ,cap one of the shipped
//            rule's margins added, with ,ring1 the 5 x 5 holding one other
//            difference 2 pixels away at most;
//   base     every refined shape drawn as its base: no refinement at all,
//            what placement and the bases cost alone (not a lossy rule).
// Per page: bytes, and those of the dictionary of bases, the dictionary of
// refined shapes, the text region and the generic region; then, over all
// refined shapes, the pixels still differing from the base after noise
// removal by the kind of difference they belong to.
//   kalo_lossy_bound shipped|loose[,apart2|,ring1][,floor][,cap]|base Q PAGE.pbm ...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "isolated_noise.h"
#include "kalo_jbig2_document.h"
#include "kalo_jbig2_host.h"

namespace {

enum class Rule { kShipped, kLoose, kBase };
Rule g_rule = Rule::kShipped;
// The shipped rule's margins, one at a time on the loosest reading.
struct Margins {
    int32_t apart = 1;   // no other difference within this (1: the 3 x 3)
    int32_t ring = 0;    // save this many 2 pixels away (with apart 2)
    bool floor = false;  // nothing taken out of a glyph under kLeastNoisyHeight rows
    bool cap = false;    // at most kMostNoiseShare of a glyph's black pixels
} g_margins;

// Differing pixels left, by the 8-connected piece of difference they are in.
struct Left {
    uint64_t shapes = 0, before = 0, taken = 0;
    uint64_t single = 0;        // a piece of one pixel (noise the rule refused)
    uint64_t small = 0;         // 2 or 3 pixels
    uint64_t run = 0;           // a run one pixel thick along an edge, 4 or more
    uint64_t cluster = 0;       // thicker, 4 or more
    uint64_t shapes_clean = 0;  // nothing left: drawn as the base
} g_left;

using Cells = std::vector<uint8_t>;

uint8_t at(const Cells &c, int32_t w, int32_t h, int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : c[size_t(y) * size_t(w) + size_t(x)];
}

constexpr int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int32_t kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

int connectivity(const Cells &c, int32_t w, int32_t h, int32_t x, int32_t y) {
    uint8_t n[8];
    for (int k = 0; k < 8; ++k) n[k] = at(c, w, h, x + kDx[k], y + kDy[k]);
    int s = 0;
    for (int k = 0; k < 8; k += 2) {
        const int a = 1 - n[k], b = 1 - n[(k + 1) % 8], d = 1 - n[(k + 2) % 8];
        s += a - a * b * d;
    }
    return s;
}

uint32_t features(const Cells &c, int32_t w, int32_t h, int32_t x, int32_t y) {
    uint32_t ends = 0, junctions = 0;
    for (int32_t v = y - 1; v <= y + 1; ++v)
        for (int32_t u = x - 1; u <= x + 1; ++u) {
            if (!at(c, w, h, u, v)) continue;
            int black = 0, turns = 0;
            for (int k = 0; k < 8; ++k) {
                black += at(c, w, h, u + kDx[k], v + kDy[k]);
                turns +=
                    !at(c, w, h, u + kDx[k], v + kDy[k]) && at(c, w, h, u + kDx[(k + 1) % 8], v + kDy[(k + 1) % 8]);
            }
            ends += black <= 1;
            junctions += turns >= 3;
        }
    return ends << 16 | junctions;
}

// The loosest reading, on `own` toward `drawn`; returns the flips made.
uint32_t remove_loose(Cells &own, const Cells &drawn, const Cells &crowded, int32_t w, int32_t h, uint32_t most) {
    const Cells input = own;
    const auto differs = [&](int32_t x, int32_t y) { return at(input, w, h, x, y) != at(drawn, w, h, x, y); };
    uint32_t flips = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!differs(x, y)) continue;
            bool alone = true;
            const int32_t r = g_margins.apart;
            int32_t ring = 0;  // differences 2 away
            for (int32_t v = y - r; v <= y + r; ++v)
                for (int32_t u = x - r; u <= x + r; ++u) {
                    if ((u == x && v == y) || !differs(u, v)) continue;
                    if (std::abs(u - x) <= 1 && std::abs(v - y) <= 1) alone = false;
                    else ++ring;
                }
            if (ring > g_margins.ring) alone = false;
            if (!alone || flips >= most) continue;
            uint8_t &c = own[size_t(y) * size_t(w) + size_t(x)];
            if (c == 0 && !crowded.empty() && crowded[size_t(y) * size_t(w) + size_t(x)]) continue;
            if (connectivity(own, w, h, x, y) != 1) continue;
            const uint32_t before = features(own, w, h, x, y);
            c ^= 1;
            if (features(own, w, h, x, y) == before) ++flips;
            else c ^= 1;
        }
    return flips;
}

// The pieces of `own` against `drawn` as counted in g_left.
void count_left(const Cells &own, const Cells &drawn, int32_t w, int32_t h) {
    Cells seen(own.size(), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (seen[i] || own[i] == drawn[i]) continue;
            std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
            seen[i] = 1;
            uint64_t n = 0;
            int32_t x0 = x, x1 = x, y0 = y, y1 = y;
            // Thick where any pixel of the piece has a differing pixel
            // beside it on both axes' sides at once (a 2 x 2 block).
            bool thick = false;
            while (!stack.empty()) {
                auto [u, v] = stack.back();
                stack.pop_back();
                ++n;
                x0 = std::min(x0, u), x1 = std::max(x1, u), y0 = std::min(y0, v), y1 = std::max(y1, v);
                const auto d = [&](int32_t a, int32_t b) { return at(own, w, h, a, b) != at(drawn, w, h, a, b); };
                if (d(u + 1, v) && d(u, v + 1) && d(u + 1, v + 1)) thick = true;
                for (int k = 0; k < 8; ++k) {
                    const int32_t a = u + kDx[k], b = v + kDy[k];
                    if (a < 0 || b < 0 || a >= w || b >= h) continue;
                    const size_t j = size_t(b) * size_t(w) + size_t(a);
                    if (!seen[j] && own[j] != drawn[j]) seen[j] = 1, stack.push_back({a, b});
                }
            }
            if (n == 1) g_left.single += 1;
            else if (n <= 3) g_left.small += n;
            else if (!thick) g_left.run += n;
            else g_left.cluster += n;
        }
}

bool bit(const uint8_t *rows, uint32_t w, uint32_t h, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return (rows[size_t(y) * ((w + 7) / 8) + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

// In place of the host's: the shape's frame, noise taken out by g_rule.
extern "C" uint32_t kalo_jbig2_host_remove_noise(const uint8_t *shape, uint32_t width, uint32_t height,
                                                 const uint8_t *target, uint32_t target_width, uint32_t target_height,
                                                 int32_t dx, int32_t dy, const uint8_t *crowded_rows,
                                                 uint32_t quality, uint8_t *cleaned) {
    using kalo_host::NoiseFrame;
    const uint32_t stride = (width + 7) / 8;
    std::copy(shape, shape + size_t{stride} * height, cleaned);
    const auto w = int32_t(width), h = int32_t(height);
    NoiseFrame frame(w, h);
    uint32_t outside = 0;
    for (int64_t y = std::min<int64_t>(0, dy); y < std::max<int64_t>(h, int64_t{dy} + target_height); ++y)
        for (int64_t x = std::min<int64_t>(0, dx); x < std::max<int64_t>(w, int64_t{dx} + target_width); ++x) {
            const bool t = bit(target, target_width, target_height, x - dx, y - dy);
            if (x < 0 || y < 0 || x >= w || y >= h) {
                outside += t;
                continue;
            }
            frame.own[frame.index(int32_t(x), int32_t(y))] = bit(shape, width, height, x, y);
            frame.drawn[frame.index(int32_t(x), int32_t(y))] = t;
        }
    if (crowded_rows != nullptr) {
        frame.crowded.assign(frame.own.size(), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) frame.crowded[frame.index(x, y)] = bit(crowded_rows, width, height, x, y);
    }
    uint32_t before = 0, black = 0, top = height, bottom = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = frame.index(x, y);
            before += frame.own[i] != frame.drawn[i];
            if (frame.own[i]) black++, top = std::min(top, uint32_t(y)), bottom = uint32_t(y) + 1;
        }
    g_left.shapes++;
    g_left.before += before;
    Cells result = frame.own;
    if (g_rule == Rule::kBase) {
        result = frame.drawn;
    } else if (g_rule == Rule::kLoose) {
        const bool low = g_margins.floor && bottom < top + uint32_t(kalo_host::kLeastNoisyHeight);
        const uint32_t most = g_margins.cap ? uint32_t(kalo_host::kMostNoiseShare * black) : UINT32_MAX;
        if (!low) remove_loose(result, frame.drawn, frame.crowded, w, h, most);
    } else if (quality < 255 && bottom >= top + uint32_t(kalo_host::kLeastNoisyHeight)) {
        NoiseFrame trial = frame;
        const uint32_t noise = before - kalo_host::remove_isolated_noise(&trial, UINT32_MAX);
        const uint32_t most =
            std::min(uint32_t(uint64_t{noise} * (255 - quality) / 255), uint32_t(kalo_host::kMostNoiseShare * black));
        NoiseFrame done = frame;
        kalo_host::remove_isolated_noise(&done, most);
        NoiseFrame check = frame;
        check.drawn = done.own;
        if (kalo_host::isolated_noise_only(check, most)) result = done.own;
    }
    uint32_t left = 0;
    for (size_t i = 0; i < result.size(); ++i) left += result[i] != frame.drawn[i];
    g_left.taken += before - left;
    g_left.shapes_clean += left + outside == 0;
    count_left(result, frame.drawn, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t &byte = cleaned[size_t(y) * stride + size_t(x) / 8];
            const auto b = uint8_t(0x80u >> (x % 8));
            byte = result[frame.index(x, y)] ? byte | b : byte & uint8_t(~b);
        }
    return left + outside;
}

namespace {

// Bytes of a one-page JBIG2 file by what its segments hold.
struct Parts {
    uint64_t total = 0, bases = 0, refined = 0, text = 0, generic = 0, other = 0;
};

Parts parts_of(const std::vector<uint8_t> &f) {
    Parts p;
    p.total = f.size();
    size_t at = 13;  // file header with the page count
    bool first_dictionary = true;
    while (at + 11 <= f.size()) {
        const size_t start = at;
        const uint32_t number =
            uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
        const uint8_t flags = f[at + 4];
        at += 5;
        uint32_t count = f[at] >> 5;
        at += 1;
        const uint32_t ref_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        at += size_t{count} * ref_size + ((flags & 0x40) ? 4 : 1);
        const uint32_t length =
            uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
        at += 4 + length;
        const uint64_t bytes = at - start;
        switch (flags & 0x3F) {
            case 0: (first_dictionary ? p.bases : p.refined) += bytes, first_dictionary = false; break;
            case 4:
            case 6:
            case 7: p.text += bytes; break;
            case 36:
            case 38:
            case 39: p.generic += bytes; break;
            default: p.other += bytes;
        }
    }
    return p;
}

std::vector<uint8_t> encode(const BenchPage &page, uint32_t quality) {
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.quality = quality;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    std::vector<uint8_t> out;
    if (doc == nullptr) return out;
    char *buffer = nullptr;
    size_t size = 0;
    if (kalo_jbig2_doc_add_page(doc, page.width, page.height, page.bytes_per_row, 1, page.rows.data(), 300, 300) ==
            KALO_JBIG2_OK &&
        kalo_jbig2_doc_finish(doc) == KALO_JBIG2_OK) {
        if (FILE *m = open_memstream(&buffer, &size); m != nullptr) {
            if (kalo_jbig2_doc_write_file(doc, m) == KALO_JBIG2_OK) std::fflush(m);
            std::fclose(m);
            out.assign(buffer, buffer + size);
            std::free(buffer);
        }
    }
    kalo_jbig2_doc_destroy(doc);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s shipped|loose|base Q PAGE.pbm ...\n", argv[0]);
        return 2;
    }
    const std::string rule = argv[1];
    g_rule = rule.rfind("loose", 0) == 0 ? Rule::kLoose : rule == "base" ? Rule::kBase : Rule::kShipped;
    g_margins.apart = rule.find("apart2") != std::string::npos ? 2 : 1;
    if (rule.find("ring1") != std::string::npos) g_margins.apart = 2, g_margins.ring = 1;
    g_margins.floor = rule.find("floor") != std::string::npos;
    g_margins.cap = rule.find("cap") != std::string::npos;
    const auto quality = uint32_t(std::strtoul(argv[2], nullptr, 10));
    Parts sum;
    std::printf("%-44s %8s %8s %8s %8s %8s\n", "page", "bytes", "bases", "refined", "text", "generic");
    for (int k = 3; k < argc; ++k) {
        const BenchPage page = read_pbm(argv[k]);
        if (page.rows.empty()) {
            std::fprintf(stderr, "%s: not a raw PBM\n", argv[k]);
            return 1;
        }
        const Parts p = parts_of(encode(page, quality));
        std::string name = argv[k];
        name = name.substr(name.find_last_of('/') + 1);
        std::printf("%-44s %8llu %8llu %8llu %8llu %8llu\n", name.c_str(), (unsigned long long)p.total,
                    (unsigned long long)p.bases, (unsigned long long)p.refined, (unsigned long long)p.text,
                    (unsigned long long)p.generic);
        sum.total += p.total, sum.bases += p.bases, sum.refined += p.refined, sum.text += p.text,
            sum.generic += p.generic;
    }
    std::printf("%-44s %8llu %8llu %8llu %8llu %8llu\n", "sum", (unsigned long long)sum.total,
                (unsigned long long)sum.bases, (unsigned long long)sum.refined, (unsigned long long)sum.text,
                (unsigned long long)sum.generic);
    const Left &l = g_left;
    std::printf(
        "refined shapes %llu (nothing left: %llu); differing pixels %llu, taken %llu, left %llu:\n"
        "  single %llu, 2-3 %llu, runs along an edge %llu, thicker clusters %llu\n",
        (unsigned long long)l.shapes, (unsigned long long)l.shapes_clean, (unsigned long long)l.before,
        (unsigned long long)l.taken, (unsigned long long)(l.before - l.taken), (unsigned long long)l.single,
        (unsigned long long)l.small, (unsigned long long)l.run, (unsigned long long)l.cluster);
    return 0;
}
