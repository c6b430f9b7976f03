// SPDX-License-Identifier: BSD-2-Clause
#include "pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifndef KALO_SAMPLE_PAGE_PS
#  error "KALO_SAMPLE_PAGE_PS must name the bundled PostScript page"
#endif

namespace kalo_test {

// Relies on a new Bitmap having no pixel set, as the other generators here do.
Bitmap white_page(uint32_t width, uint32_t height) { return Bitmap(width, height); }

Bitmap black_page(uint32_t width, uint32_t height) {
    Bitmap page(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) page.set(x, y);
    return page;
}

// Draws once per pixel in row order, so a seed gives the same page again with the same standard
// library. The engine's numbers are fixed by the C++ standard, but what bernoulli_distribution
// makes of them is not.
Bitmap noise_page(uint32_t width, uint32_t height, double density, uint32_t seed) {
    Bitmap page(width, height);
    std::mt19937 rng(seed);
    std::bernoulli_distribution black(density);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (black(rng)) page.set(x, y);
    return page;
}

// Each row repeats its own random pattern every period pixels, with about one pixel in a hundred
// flipped. With period 7, pixels 0, 7 and 14 read bit 0 of the pattern. The period must lie in 1
// to 32: zero would divide by zero, and more would shift past the 32-bit word.
Bitmap dither_page(uint32_t width, uint32_t height, uint32_t period, uint32_t seed) {
    Bitmap page(width, height);
    std::mt19937 rng(seed);
    std::bernoulli_distribution flipped(0.01);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t pattern = static_cast<uint32_t>(rng());
        // Comparing two bools with != inverts the pattern's pixel where flipped() is true.
        for (uint32_t x = 0; x < width; ++x) page.set(x, y, (((pattern >> (x % period)) & 1u) != 0) != flipped(rng));
    }
    return page;
}

namespace {

// True if one of the four side neighbours has the other colour; diagonals do not count. Outside
// the page is white, so a black pixel on the border is an edge and a white one is not for that
// reason alone.
bool on_edge(const Bitmap &b, uint32_t x, uint32_t y) {
    const bool v = b.get(x, y);
    // Signed 64-bit coordinates let x - 1 at column 0 become -1 instead of wrapping to a large
    // column.
    auto at = [&](int64_t px, int64_t py) {
        return px >= 0 && py >= 0 && px < b.width && py < b.height && b.get(uint32_t(px), uint32_t(py));
    };
    const int64_t px = x, py = y;
    return at(px - 1, py) != v || at(px + 1, py) != v || at(px, py - 1) != v || at(px, py + 1) != v;
}

}  // namespace

// Copies page with its top left corner at (dx, dy) of a white page; what falls past the right or
// bottom side is cut off.
Bitmap placed(const Bitmap &page, uint32_t width, uint32_t height, uint32_t dx, uint32_t dy) {
    Bitmap out(width, height);
    for (uint32_t y = 0; y < page.height && y + dy < height; ++y)
        for (uint32_t x = 0; x < page.width && x + dx < width; ++x)
            if (page.get(x, y)) out.set(x + dx, y + dy);
    return out;
}

// Packs 5 + 7 + 4 = 16 earlier pixels in reading order, the first in bit 15 and the left neighbour
// in bit 0. A black pixel straight above alone gives 0x80. This is generic template 0 of T.88 with
// its adaptive pixels in their nominal places; pixels outside the page read as 0.
uint32_t template0_context(const Bitmap &page, int64_t x, int64_t y) {
    auto pixel = [&](int64_t px, int64_t py) -> uint32_t {
        if (px < 0 || py < 0 || px >= page.width || py >= page.height) return 0;
        return page.get(static_cast<uint32_t>(px), static_cast<uint32_t>(py)) ? 1 : 0;
    };
    uint32_t context = 0;
    for (int64_t dx = -2; dx <= 2; ++dx) context = context << 1 | pixel(x + dx, y - 2);
    for (int64_t dx = -3; dx <= 3; ++dx) context = context << 1 | pixel(x + dx, y - 1);
    for (int64_t dx = -4; dx <= -1; ++dx) context = context << 1 | pixel(x + dx, y);
    return context;
}

// Flips edge pixels with probability edge_flips and adds rare black specks elsewhere, or on edge
// pixels left unflipped.
Bitmap scan_like(const Bitmap &clean, uint32_t seed, double edge_flips) {
    Bitmap out = clean;
    std::mt19937 random(seed);
    std::bernoulli_distribution flip(edge_flips), speck(0.0003);
    for (uint32_t y = 0; y < clean.height; ++y)
        for (uint32_t x = 0; x < clean.width; ++x) {
            // Edges are looked up in clean, not in out, so one flip cannot make its neighbour an
            // edge. flip() draws only for edge pixels, so a change to the edge test shifts the
            // random numbers of all pixels after it.
            if (on_edge(clean, x, y) && flip(random)) out.set(x, y, !clean.get(x, y));
            else if (speck(random)) out.set(x, y, true);
        }
    return out;
}

namespace {

// Clips pixel by pixel in signed coordinates, so a rectangle may start above or left of the page.
void fill_rect(Bitmap &page, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (x >= 0 && y >= 0 && x < static_cast<int>(page.width) && y < static_cast<int>(page.height))
                page.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Compares squared distances to avoid roots: with r = 12 and thickness 3 a pixel is set where d is
// 81 to 144. The thickness must not exceed r, since the square of a negative difference would open
// a hole again.
void ring(Bitmap &page, int cx, int cy, int r, int thickness) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= r * r && d >= (r - thickness) * (r - thickness) && x >= 0 && y >= 0 &&
                x < static_cast<int>(page.width) && y < static_cast<int>(page.height))
                page.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
}

}  // namespace

Bitmap glyph_page(uint32_t width, uint32_t height, uint32_t seed) {
    Bitmap page(width, height);
    std::mt19937 rng(seed);
    const int size = 24;  // x-height in pixels, 10 pt at 300 dpi
    // Baselines lie 48 rows apart from row 34 and need ten rows below them, so a page of 44 rows
    // or fewer stays white. The tallest shape is 36 rows high, so on the first line it begins at
    // row -2 and fill_rect() cuts two rows.
    for (int base = size + 10; base + 10 < static_cast<int>(height); base += size * 2) {
        int x = 20;
        // Keeps column x + 24, the last one of the ring, on the page.
        while (x + size < static_cast<int>(width)) {
            // Five shapes and a space, equally likely. Each shape is drawn alike wherever it
            // stands, so the page repeats them as text does.
            const unsigned kind = rng() % 6;
            const int stroke = 3;
            switch (kind) {
                case 0: fill_rect(page, x, base - size * 3 / 2, stroke, size * 3 / 2); break;  // l
                case 1: ring(page, x + size / 2, base - size / 2, size / 2, stroke); break;    // o
                case 2:                                                                        // n
                    fill_rect(page, x, base - size, stroke, size);
                    fill_rect(page, x, base - size, size - 4, stroke);
                    fill_rect(page, x + size - 4 - stroke, base - size, stroke, size);
                    break;
                case 3: fill_rect(page, x, base - 4, 4, 4); break;  // .
                case 4:                                             // i
                    fill_rect(page, x, base - size, stroke, size);
                    fill_rect(page, x, base - size - 8, stroke, 4);
                    break;
                // Adds 12 pixels to the usual advance of 28, so a space takes 40.
                default: x += size / 2; break;  // space
            }
            x += size + 4;
        }
    }
    return page;
}

// Widths lie on and around the edges of bytes and of 32-bit words, where row packing changes.
// Seeds come from the size, so a named page is the same on each run.
std::vector<NamedPage> page_table() {
    std::vector<NamedPage> pages;
    for (uint32_t width : {1u, 7u, 8u, 31u, 32u, 33u, 63u, 64u, 65u, 2479u}) {
        for (uint32_t height : {1u, 2u, 3u, 41u}) {
            const std::string size = std::to_string(width) + "x" + std::to_string(height);
            pages.push_back({"white " + size, white_page(width, height)});
            pages.push_back({"black " + size, black_page(width, height)});
            pages.push_back({"noise 0.05 " + size, noise_page(width, height, 0.05, width + height)});
            pages.push_back({"noise 0.5 " + size, noise_page(width, height, 0.5, width * height)});
            pages.push_back({"noise 0.95 " + size, noise_page(width, height, 0.95, width)});
            if (height > 3) pages.push_back({"glyphs " + size, glyph_page(width, height)});
        }
    }
    return pages;
}

// Gives nullopt when gs is not found, when it fails, or when its output is no PBM, so a caller
// cannot tell these apart.
std::optional<Bitmap> render_postscript(const std::string &path, uint32_t dpi) {
    if (!have_program("gs")) return std::nullopt;
    const std::string out = temp_dir() + "/page.pbm";
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r" + std::to_string(dpi) +
                                " -sOutputFile=" + out + " " + path + " >/dev/null 2>&1";
    if (!run(command)) return std::nullopt;
    return parse_pbm(read_file(out));
}

// An empty result stands for a missing gs and a failed run alike. The new folder matters: pages
// left by an earlier rendering would be taken for part of this one.
std::vector<Bitmap> render_postscript_pages(const std::string &path, uint32_t dpi) {
    std::vector<Bitmap> pages;
    if (!have_program("gs")) return pages;
    const std::string dir = temp_dir();
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r" + std::to_string(dpi) +
                                " -sOutputFile=" + dir + "/page-%d.pbm " + path + " >/dev/null 2>&1";
    if (!run(command)) return pages;
    // Ghostscript puts page numbers from 1 in place of %d. The first number without a file reads
    // as empty and ends the list.
    for (int n = 1;; ++n) {
        const std::vector<uint8_t> bytes = read_file(dir + "/page-" + std::to_string(n) + ".pbm");
        if (bytes.empty()) break;
        std::optional<Bitmap> page = parse_pbm(bytes);
        if (!page) break;
        pages.push_back(std::move(*page));
    }
    return pages;
}

std::optional<Bitmap> rendered_text_page(uint32_t dpi) { return render_postscript(KALO_SAMPLE_PAGE_PS, dpi); }

// Lays the page out as a caller's buffer with its own row length and polarity. Rows shorter than
// the stride cut the page on the right; longer ones keep the fill value in the extra bytes.
std::vector<uint8_t> host_raster(const Bitmap &page, uint32_t bytes_per_row, bool black_is_one, bool pad_set) {
    std::vector<uint8_t> raster(size_t{bytes_per_row} * page.height, pad_set ? 0xFF : 0x00);
    const uint32_t stride = page.stride();
    for (uint32_t y = 0; y < page.height; ++y) {
        uint8_t *row = raster.data() + size_t{y} * bytes_per_row;
        for (uint32_t i = 0; i < bytes_per_row && i < stride; ++i) {
            uint8_t byte = page.rows[size_t{y} * stride + i];
            const uint32_t first_x = i * 8;
            // Filler bits past the width, in the last byte of the row.
            uint8_t filler = 0;
            // For a width of 13 the second byte starts at pixel 8, so filler is 0xFF >> 5 = 0x07,
            // the three bits past the edge.
            if (first_x + 8 > page.width) filler = static_cast<uint8_t>(0xFF >> (page.width - first_x));
            if (!black_is_one) byte = static_cast<uint8_t>(~byte);
            // Comes after the inversion, so that the filler bits follow pad_set and not the
            // polarity.
            byte = static_cast<uint8_t>((byte & ~filler) | (pad_set ? filler : 0));
            row[i] = byte;
        }
    }
    return raster;
}

// What a coder can see of the page when host_raster() cut its rows: with 2 bytes a row and a width
// of 20, columns 16 to 19 turn white. Rows that are long enough leave the page as it was.
Bitmap visible_part(const Bitmap &page, uint32_t bytes_per_row) {
    Bitmap out = page;
    // Computed in 64 bits because eight times a large row length can exceed 32.
    const uint64_t visible = uint64_t{bytes_per_row} * 8;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint64_t x = visible; x < page.width; ++x) out.set(static_cast<uint32_t>(x), y, false);
    return out;
}

// Finds the 8-connected black components, in the reading order of their first pixels. The stack is
// a vector and not recursion, so a component as large as the page does not exhaust the call stack.
// Box corners are inclusive.
std::vector<ComponentBox> flood_fill_components(const Bitmap &page) {
    std::vector<uint8_t> seen(size_t{page.width} * page.height, 0);
    std::vector<ComponentBox> out;
    std::vector<std::pair<int32_t, int32_t>> stack;
    auto black = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < int32_t(page.width) && y < int32_t(page.height) &&
               page.get(uint32_t(x), uint32_t(y));
    };
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            if (!page.get(x, y) || seen[size_t{y} * page.width + x]) continue;
            ComponentBox b{int32_t(x), int32_t(y), int32_t(x), int32_t(y), 0};
            stack.assign(1, {int32_t(x), int32_t(y)});
            // Pixels are marked when pushed, not when popped; otherwise several neighbours could
            // push the same pixel and it would be counted more than once.
            seen[size_t{y} * page.width + x] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                ++b.pixels;
                b.x0 = std::min(b.x0, cx), b.x1 = std::max(b.x1, cx), b.y0 = std::min(b.y0, cy),
                b.y1 = std::max(b.y1, cy);
                for (int32_t ny = cy - 1; ny <= cy + 1; ++ny)
                    for (int32_t nx = cx - 1; nx <= cx + 1; ++nx) {
                        // The pixel itself lies in this 3 by 3 square too and is skipped because
                        // it is already marked.
                        if (!black(nx, ny) || seen[size_t(ny) * page.width + size_t(nx)]) continue;
                        seen[size_t(ny) * page.width + size_t(nx)] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            out.push_back(b);
        }
    return out;
}

// Reads the binary form, P4, only. Bytes after the raster are ignored.
std::optional<Bitmap> parse_pbm(const std::vector<uint8_t> &bytes) {
    size_t at = 0;
    // Passes over white space and comments, which run from # to the end of the line.
    auto skip = [&] {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t') {
                ++at;
            } else {
                break;
            }
        }
    };
    auto number = [&](uint32_t *v) {
        skip();
        size_t start = at;
        uint64_t value = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
        *v = static_cast<uint32_t>(value);
        // False when no digit stood here, which rejects a header with a missing size.
        return at > start;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '4') return std::nullopt;
    at = 2;
    uint32_t w = 0, h = 0;
    if (!number(&w) || !number(&h)) return std::nullopt;
    // Exactly one byte separates the height from the raster. skip() would be wrong here, since the
    // first raster bytes may have the values of white space or #.
    ++at;
    Bitmap page(w, h);
    if (bytes.size() - at < page.rows.size()) return std::nullopt;
    std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + page.rows.size()),
              page.rows.begin());
    // Clear the filler bits so that pages compare by their pixels only.
    if (w % 8 != 0)
        for (uint32_t y = 0; y < h; ++y)
            page.rows[size_t{y} * page.stride() + page.stride() - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
    return page;
}

// The rows go out unchanged, as Bitmap packs them the way P4 does: most significant bit first, 1
// for black, each row filled to a whole byte.
std::vector<uint8_t> to_pbm(const Bitmap &page) {
    const std::string header = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), page.rows.begin(), page.rows.end());
    return out;
}

// A missing file gives an empty vector, as an empty file does; render_postscript_pages() finds its
// last page by this.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// If the file cannot be opened, the stream is already in a failed state, the write does nothing
// and the result is false.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

namespace {

// The scratch folders of a test process, removed as it ends: a suite run
// would otherwise leave hundreds behind.
struct ScratchFolders {
    std::vector<std::string> made;
    ~ScratchFolders() {
        if (std::getenv("KALO_TEST_KEEP") != nullptr) return;  // to look at after a failure
        for (const std::string &dir : made) {
            // With an error code remove_all() reports a failure instead of throwing, which would
            // end the process from a destructor; the remaining folders still get their turn.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

// Being static, it is destroyed at a normal exit; after abort() the folders stay.
ScratchFolders scratch_folders;

}  // namespace

// Makes a new folder on each call, under TMPDIR or else /tmp, and ends the process if it cannot.
std::string temp_dir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kalo-test-XXXXXX";
    // mkdtemp() writes the final name over the X characters, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Never the temporary folder itself: a fixture removes its scratch
    // folder, whole, when its tests end.
    if (mkdtemp(buffer.data()) == nullptr) {
        std::perror("kalo-test: no scratch folder");
        std::abort();
    }
    scratch_folders.made.emplace_back(buffer.data());
    return buffer.data();
}

// True only for exit status 0; a shell that could not start or a command ended by a signal counts
// as failure.
bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

// command -v makes the shell look the name up without running the program.
bool have_program(const std::string &name) { return run("command -v " + name + " >/dev/null 2>&1"); }

}  // namespace kalo_test
