// SPDX-License-Identifier: BSD-2-Clause
#include "confusables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "decoders.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

namespace kalo_test {

namespace {

// Characters that a careless merge turns into one another, and those next
// to them in shape.
constexpr char kCharacters[] = "0123456789.,:;'-ecoaOQDCGnmrhubdpqil1I|!jtfS5B8gy%$";
// The list holds 1, 5 and 8 twice, so those three characters fill eight cells each and the others
// four.
constexpr int kRepeats = 4;  // every character in this many cells
constexpr int32_t kColumns = 24;

// Parentheses delimit a PostScript string and the backslash escapes inside it, so these three need
// a backslash before them. The list above has none of them at present, but one added there would
// otherwise break the script.
std::string escaped(char c) {
    if (c == '(' || c == ')' || c == '\\') return std::string("\\") + c;
    return std::string(1, c);
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// names go into the script's findfont as they stand.
const std::vector<std::string> &confusable_fonts() {
    static const std::vector<std::string> fonts = {"Helvetica",  "Times-Roman",  "Courier",      "Helvetica-Bold",
                                                   "Times-Bold", "Times-Italic", "Courier-Bold", "Helvetica-Oblique"};
    return fonts;
}

// Lays the characters out on a grid of equal cells, writes that as a PostScript script and renders
// it. Returns nullopt if the script can't be written, nothing is rendered or the width is not the
// one planned.
std::optional<ConfusablePage> confusable_page(const std::string &font, uint32_t points, uint32_t dpi) {
    const double em = points * dpi / 72.0;  // the font size in pixels
    // At 11 points and 150 dpi, em is 22.92, so a cell is 30 + 4 = 34 wide and 37 + 4 = 41 high.
    const int32_t cell_w = static_cast<int32_t>(std::ceil(em * 1.3)) + 4;
    const int32_t cell_h = static_cast<int32_t>(std::ceil(em * 1.6)) + 4;
    // sizeof counts the string's closing zero, hence the - 1: 51 characters four times over make
    // 204 cells, which rounds up to 9 rows of 24.
    const int32_t count = static_cast<int32_t>(sizeof kCharacters - 1) * kRepeats;
    const int32_t rows = (count + kColumns - 1) / kColumns;
    const int32_t width = cell_w * kColumns, height = cell_h * rows;
    ConfusablePage page;
    page.font = font;
    page.points = points;
    // Drawn in device pixels, every pen at a whole pixel: the same
    // character renders the same in every cell.
    std::string ps = "%!PS\n<< /PageSize [" + std::to_string(width * 72.0 / dpi) + " " +
                     std::to_string(height * 72.0 / dpi) + "] >> setpagedevice\n72 " + std::to_string(dpi) +
                     " div dup scale\n/" + font + " findfont " + std::to_string(em) + " scalefont setfont\n";
    for (int32_t k = 0; k < count; ++k) {
        const char c = kCharacters[k % (sizeof kCharacters - 1)];
        const int32_t col = k % kColumns, row = k / kColumns;
        const int32_t x = col * cell_w + 2 + static_cast<int32_t>(em * 0.15);
        // PostScript's y runs up from the bottom of the page while cells are counted from the top,
        // so the row is turned over. With cells 41 high, row 0 of 9 has its baseline at 8 * 41 + 2
        // + 9 = 339 above the bottom edge.
        const int32_t baseline = (rows - 1 - row) * cell_h + 2 + static_cast<int32_t>(std::ceil(em * 0.35));
        ps += std::to_string(x) + " " + std::to_string(baseline) + " moveto (" + escaped(c) + ") show\n";
        // Corners are inclusive and count from the top left, as the bitmap does; crop adds 1 to
        // get the size back.
        page.cells.push_back({col * cell_w, row * cell_h, col * cell_w + cell_w - 1, row * cell_h + cell_h - 1, c});
    }
    ps += "showpage\n";
    const std::string path = temp_dir() + "/confusables.ps";
    if (!write_file(path, std::vector<uint8_t>(ps.begin(), ps.end()))) return std::nullopt;
    const std::optional<Bitmap> clean = render_postscript(path, dpi);
    // The cells' corners were computed from the planned width, so a page rendered at another width
    // would be cut in the wrong places.
    if (!clean.has_value() || clean->width != static_cast<uint32_t>(width)) return std::nullopt;
    page.clean = *clean;
    return page;
}

namespace {

// One cell's pixels, a byte each.
struct CellImage {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> px;
    uint32_t black = 0;
    // White outside the cell, which lets distance shift one image against the other without
    // checking bounds.
    uint8_t at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < w && y < h
                   ? px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]
                   : 0;
    }
};

CellImage crop(const Bitmap &b, const ConfusablePage::Cell &c) {
    CellImage out;
    out.w = c.x1 - c.x0 + 1;
    out.h = c.y1 - c.y0 + 1;
    out.px.resize(static_cast<size_t>(out.w) * static_cast<size_t>(out.h));
    for (int32_t y = 0; y < out.h; ++y)
        for (int32_t x = 0; x < out.w; ++x) {
            // A negative coordinate wraps to a huge unsigned value, so the one test against the
            // width and height rejects it too and the pixel is white.
            const uint32_t px = static_cast<uint32_t>(c.x0 + x), py = static_cast<uint32_t>(c.y0 + y);
            const uint8_t v = px < b.width && py < b.height && b.get(px, py) ? 1 : 0;
            out.px[static_cast<size_t>(y) * static_cast<size_t>(out.w) + static_cast<size_t>(x)] = v;
            out.black += v;
        }
    return out;
}

// The fewest differing pixels over the nine shifts of up to one pixel each way, so a shape merely
// moved by a pixel counts as the same. A shift is abandoned at the end of a row once it can no
// longer beat the best.
uint32_t distance(const CellImage &a, const CellImage &b) {
    uint32_t best = UINT32_MAX;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            uint32_t d = 0;
            for (int32_t y = 0; y < a.h && d < best; ++y)
                for (int32_t x = 0; x < a.w; ++x) d += a.at(x, y) != b.at(x + dx, y + dy);
            best = std::min(best, d);
        }
    return best;
}

}  // namespace

namespace {

// The character a cell reads as: the one whose clean rendering is nearest,
// `favoured` winning ties (so identical renderings, l and I in some faces,
// read as the character they stand for).
char reads_as(const CellImage &seen, const std::map<char, CellImage> &clean, char favoured) {
    char best = favoured;
    // `favoured` must be a key of `clean`, as at() throws otherwise; callers pass only characters
    // taken from the page's cells or from an earlier reading.
    uint32_t best_distance = distance(seen, clean.at(favoured));
    for (const auto &[character, other] : clean) {
        if (best_distance == 0) break;
        // Shapes with less than half or more than twice the ink are passed over: for 100 black
        // pixels seen, only 50 to 200 are compared. A blank cell therefore reads as `favoured`.
        if (character == favoured || other.black * 2 < seen.black || seen.black * 2 < other.black) continue;
        const uint32_t d = distance(seen, other);
        if (d < best_distance) best = character, best_distance = d;
    }
    return best;
}

}  // namespace

// Reads each changed cell twice, once as given to the coder and once as decoded, and reports it
// where the two readings differ.
std::vector<Substitution> find_substitutions(const ConfusablePage &page, const Bitmap &input, const Bitmap &decoded) {
    // One clean cell per character: every cell of a character renders alike.
    std::map<char, CellImage> clean;
    for (const ConfusablePage::Cell &cell : page.cells)
        if (clean.count(cell.character) == 0) clean.emplace(cell.character, crop(page.clean, cell));
    std::vector<Substitution> found;
    for (const ConfusablePage::Cell &cell : page.cells) {
        const CellImage seen = crop(decoded, cell), given = crop(input, cell);
        if (seen.px == given.px) continue;
        // What the input says (its own character, unless the scan damage
        // already made it read as another) must be what the output says.
        const char said = reads_as(given, clean, cell.character);
        // Favouring the input's reading means a tie in the output is never reported.
        const char read = reads_as(seen, clean, said);
        if (read == said) continue;
        // Two characters the font draws alike differ only as the pen's phase
        // on the pixel grid makes them: the page never told them apart.
        // Helvetica's I and l are the same stroke (718 units high, the same
        // width), which the oblique face slants apart by a few pixels.
        const CellImage &a = clean.at(said), &b = clean.at(read);
        // The allowance is a twentieth of the lighter shape's ink, but at least 2 pixels: shapes
        // of 300 and 500 black pixels must differ by more than 15 to count.
        if (distance(a, b) <= std::max<uint32_t>(2, std::min(a.black, b.black) / 20)) continue;
        const bool same_stroke = (said == 'I' && read == 'l') || (said == 'l' && read == 'I');
        // A prefix test, so the bold and oblique faces are covered as well.
        if (same_stroke && page.font.rfind("Helvetica", 0) == 0) continue;
        found.push_back({said, read, cell.x0, cell.y0});
    }
    return found;
}

std::optional<Bitmap> one_page_lossy(const Bitmap &input, uint32_t dpi, uint32_t quality) {
    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    if (e == nullptr) return std::nullopt;
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = 0;
    uint32_t size = 0;
    const kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(e, input.height, input.width, input.stride(), dpi, 1,
                                                                input.rows.data(), &out, &size);
    kalo_jbig2_enc_destroy(e);
    std::optional<Bitmap> decoded;
    if (rc == KALO_JBIG2_OK) {
        // The bytes are copied and decoded before the output is freed below; the encoder is
        // already gone by then.
        const uint8_t *p = kalo_jbig2_host_output_bytes(out);
        decoded = decode_jbig2_file(std::vector<uint8_t>(p, p + size));
    }
    kalo_jbig2_host_free_output(out);
    return decoded;
}

// nullopt means the page was not coded or not decoded, while an empty list means every character
// kept its reading.
std::optional<std::vector<Substitution>> substitutions_with(const ConfusablePage &page, uint32_t dpi,
                                                            uint32_t quality, bool noisy, const LossyCoding &coding) {
    // The number passed with the page depends only on size and resolution, 8 * 131 + 300 = 1348
    // for 8 points at 300 dpi, so it is the same for each quality and on every run.
    const Bitmap input = noisy ? scan_like(page.clean, page.points * 131 + dpi) : page.clean;
    const std::optional<Bitmap> decoded = coding(input, dpi, quality);
    if (!decoded.has_value()) return std::nullopt;
    return find_substitutions(page, input, *decoded);
}

std::optional<std::vector<Substitution>> substitutions_at(const ConfusablePage &page, uint32_t dpi, uint32_t quality,
                                                          bool noisy) {
    return substitutions_with(page, dpi, quality, noisy, one_page_lossy);
}

// Tries 24 pages, each at two qualities, clean and noisy, which is 96 codings. An empty result
// means that all pages were made, coded and decoded with no substitution.
std::vector<std::string> failures_in_share(const LossyCoding &coding) {
    std::vector<std::string> failures;
    for (const char *font : {"Helvetica", "Times-Roman", "Courier-Bold", "Helvetica-Oblique"}) {
        for (uint32_t points : {5u, 8u, 11u}) {
            for (uint32_t dpi : {150u, 300u}) {
                const std::optional<ConfusablePage> page = confusable_page(font, points, dpi);
                const std::string where =
                    std::string(font) + " " + std::to_string(points) + " pt " + std::to_string(dpi) + " dpi";
                if (!page.has_value()) {
                    // A page that can't be made is itself a failure, so a machine that can't
                    // render doesn't pass with nothing tested.
                    failures.push_back(where + ": Ghostscript made no page");
                    continue;
                }
                for (uint32_t quality : {0u, 254u}) {
                    for (bool noisy : {false, true}) {
                        const std::string what =
                            where + " q" + std::to_string(quality) + (noisy ? " noisy" : " clean");
                        const auto found = substitutions_with(*page, dpi, quality, noisy, coding);
                        if (!found.has_value()) failures.push_back(what + ": not coded or not decoded");
                        else
                            for (const Substitution &s : *found)
                                failures.push_back(what + ": '" + s.was + "' reads as '" + s.reads_as + "' at " +
                                                   std::to_string(s.x) + "," + std::to_string(s.y));
                    }
                }
            }
        }
    }
    return failures;
}

}  // namespace kalo_test
