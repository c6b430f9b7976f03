#include "analysed_page.h"

#include <algorithm>

#include "../src/symbol/residue_region.h"
#include "../src/symbol/symbol_dictionary.h"
#include "../src/symbol/symbol_page.h"
#include "../src/symbol/text_region.h"
#include "generic_choice.h"
#include "letter_parts.h"
#include "kalo_jbig2_host.h"
#include "page_symbols.h"
#include "shape_book.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// What the matcher left of one page, freed on every path.
struct Analysis {
    HostMemory memory;
    kalo::PageAnalysis analysis{};
    kalo::WordBitmap residue{};
    explicit Analysis(const HostMemory &m) : memory(m) { analysis.memory = memory; }
    Analysis(const Analysis &) = delete;
    Analysis &operator=(const Analysis &) = delete;
    ~Analysis() {
        kalo::free_block(memory, &analysis.records_handle);
        kalo::free_block(memory, &analysis.pool_handle);
        kalo::free_block(memory, &residue.handle);
    }
};

// From this size on a region's template is chosen from its statistics,
// and another is tried only where it is estimated to save this share.
// Trying regions of 2 to 10 KB too (a halftone beside text, a drawing's
// lines) made five scans 0.5 to 2.3% smaller, at about a tenth more of
// their time.
constexpr size_t kLeastRetemplated = 2048, kLeastRetemplatedBeside = 10240;
constexpr double kLeastGain = 0.01;

// A smaller region (most often a scan's residue: specks, a signature, a
// rule) has too few black pixels for its statistics to tell templates
// apart (the estimate saw gains the coder did not make); it is coded again
// under template 2, whose 1 024 contexts learn from few pixels faster than
// template 0's 65 536, and kept where smaller: 0.1 to 0.6% smaller on six
// pages, at about 3% more of their time.
constexpr kalo::GenericTemplate kFewPixelsTemplate = {2, {{2, -1}, {0, 0}, {0, 0}, {0, 0}}, false};

// The pixels of a region, kept where another template is to be tried on
// them (none on a blank region).
std::vector<uint32_t> words_to_keep(const kalo::WordBitmap &bitmap, size_t coded_size) {
    if (coded_size == 0) return {};
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
    return {words, words + size_t{bitmap.stride / 4} * bitmap.height};
}

// Whether the matcher's answers can be right for a width x height page:
// every class drawn (a class is black pixels found on the page) and its ink
// no larger than the page, the black pixels of every occurrence on the
// page. (White margins may reach past the edges, as the reference
// matcher's do beside a line's last letter, or around the letters of a
// page a few rows high.) A refined occurrence is framed on the page around
// its ink, which must be there.
bool fits_page(const std::vector<Shape> &shapes, const std::vector<Occurrence> &occurrences, uint32_t width,
               uint32_t height) {
    for (const Shape &s : shapes)
        if (s.ink.right == 0 || s.ink.right - s.ink.left > width || s.ink.bottom - s.ink.top > height) return false;
    for (const Occurrence &o : occurrences) {
        const Shape &s = shapes[o.shape];
        // Positions are not negative, bottoms a class height below them.
        const int64_t top = int64_t{o.bottom} + 1 - s.height;
        if (int64_t{o.x} + s.ink.right > width || top + s.ink.top < 0 || top + s.ink.bottom > height) return false;
    }
    return true;
}

// Lossy coding may turn white pixels of a shape black beside its ink; where
// another glyph's ink (or the residue's) lies within 2 pixels of such a
// pixel at any occurrence, that could join the two: those pixels are marked
// crowded.
void find_crowding(uint32_t width, uint32_t height, uint32_t bytes_per_row, bool black_is_one, const uint8_t *data,
                   AnalysedPage *page) {
    const auto page_black = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const bool one = (data[static_cast<size_t>(y) * bytes_per_row + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
        return one == black_is_one;
    };
    for (Shape &s : page->shapes) s.crowded.assign(size_t{s.width} * s.height, 0);
    for (const Occurrence &o : page->occurrences) {
        Shape &s = page->shapes[o.shape];
        const int64_t top = int64_t{o.bottom} + 1 - s.height;
        const auto black = [&s](int64_t x, int64_t y) {
            return x >= 0 && y >= 0 && x < s.width && y < s.height &&
                   ((s.words[static_cast<size_t>(y) * ((s.width + 31) / 32) + static_cast<size_t>(x) / 32] >>
                     (31 - x % 32)) & 1);
        };
        for (int64_t y = 0; y < s.height; ++y)
            for (int64_t x = 0; x < s.width; ++x) {
                uint8_t &crowded = s.crowded[static_cast<size_t>(y) * s.width + static_cast<size_t>(x)];
                if (crowded || black(x, y)) continue;
                for (int64_t v = y - 2; v <= y + 2 && !crowded; ++v)
                    for (int64_t u = x - 2; u <= x + 2; ++u)
                        if (!black(u, v) && page_black(o.x + u, top + v)) {
                            crowded = 1;
                            break;
                        }
            }
    }
}

// Symbol mode: shapes and occurrences into `page`, the residue coded, and
// the page's own dictionary and text region as they would be coded alone.
ResultCode analyse_symbols(const DocOptions &options, const PageHost &host, uint32_t width, uint32_t height,
                           uint32_t bytes_per_row, bool black_is_one, const uint8_t *data, uint32_t resolution,
                           AnalysedPage *page) {
    Analysis a(host.memory);
    // Lossy or not, classes are of identical shapes: lossy coding changes
    // a shape only by the noise it takes out toward its family's base
    // (code_page_symbols), where it can check what each occurrence becomes.
    if (ResultCode rc = kalo::run_page_analysis(a.memory, *host.matcher, /*quality=*/255, a.analysis,
                                                a.residue, height, width, bytes_per_row, resolution,
                                                black_is_one ? 1 : 0, data);
        rc != kOk) {
        return rc;
    }
    kalo::PageAnalysis &pa = a.analysis;
    page->shapes.resize(pa.num_classes);
    for (uint32_t k = 0; k < pa.num_classes; ++k) {
        const kalo::SymbolClass &c = pa.classes[k];
        Shape &shape = page->shapes[k];
        shape.width = static_cast<uint32_t>(c.width);
        shape.height = static_cast<uint32_t>(c.height);
        const auto *words = reinterpret_cast<const uint32_t *>(pa.pool + c.pool_offset);
        shape.words.assign(words, words + c.bitmap_bytes / 4);
        find_ink(shape);
    }
    // Shapes keep the matcher's order; the index finds them by class id.
    for (uint32_t k = 0; k < pa.num_classes; ++k) pa.class_index[k] = {pa.classes[k].id, k};
    if (!kalo::sort_class_index(pa.class_index, pa.num_classes)) return kalo::kInconsistent;
    page->occurrences.resize(pa.num_instances);
    for (uint32_t k = 0; k < pa.num_instances; ++k) {
        const kalo::SymbolInstance &i = pa.instances[k];
        uint32_t shape = 0;
        if (!kalo::find_dictionary_index(pa, i.class_id, &shape)) return kalo::kInconsistent;
        page->occurrences[k] = {shape, i.x, i.bottom};
    }
    if (!fits_page(page->shapes, page->occurrences, width, height)) return kalo::kInconsistent;
    join_letter_parts(&page->shapes, &page->occurrences, resolution);
    if (options.quality < 255) find_crowding(width, height, bytes_per_row, black_is_one, data, page);
    std::vector<Placed> placed(page->occurrences.size());
    for (size_t k = 0; k < placed.size(); ++k) {
        const Occurrence &o = page->occurrences[k];
        placed[k] = {false, o.shape, o.x, o.bottom};
    }
    // The page's own dictionaries and text region, as it would be coded alone.
    std::vector<const Shape *> own;
    for (const Shape &shape : page->shapes) own.push_back(&shape);
    if (ResultCode rc = code_page_symbols({}, own, placed, width, height, options.quality, &page->own); rc != kOk)
        return rc;
    HeapBlock residue(a.memory);
    if (a.residue.handle != 0) {
        if (ResultCode rc = kalo::write_residue_region_data(a.memory, a.residue, residue.handle, residue.size);
            rc != kOk) {
            return rc;
        }
    }
    page->region = residue.bytes();
    if (a.residue.handle != 0) page->region_pending.words = words_to_keep(a.residue, page->region.size());
    return kOk;
}

// The whole page as one generic region's data part, and its pixels where
// they are kept; kOverLimit, nothing kept, once it would reach `give_up_at`
// bytes.
ResultCode code_generic(const HostMemory &memory, uint32_t width, uint32_t height, uint32_t bytes_per_row,
                        bool black_is_one, const uint8_t *data, std::vector<uint8_t> *region,
                        std::vector<uint32_t> *words, uint32_t give_up_at = UINT32_MAX) {
    // The page's pixels, released also when keeping them throws.
    struct Prepared {
        const HostMemory &memory;
        kalo::WordBitmap bitmap{};
        ~Prepared() { kalo::release_bitmap(memory, &bitmap); }
    } page{memory};
    if (ResultCode rc = kalo::prepare_bitmap(memory, &page.bitmap, height, width, bytes_per_row,
                                             black_is_one ? 1 : 0, data);
        rc != kOk) {
        return rc;
    }
    HeapBlock out(memory);
    const ResultCode rc = kalo::write_residue_region_data(memory, page.bitmap, out.handle, out.size, give_up_at);
    if (rc == kOk) {
        *region = out.bytes();
        *words = words_to_keep(page.bitmap, region->size());
    }
    return rc;
}

}  // namespace

uint64_t dictionary_cost(const SymbolCoding &coding) {
    return coding.dictionary.size() + kDictionaryHeaderBytes +
           (coding.refined.empty() ? 0 : coding.refined.size() + kRefinedHeaderBytes);
}

uint64_t symbols_cost(const SymbolCoding &coding) {
    return dictionary_cost(coding) + coding.text.size() + kTextRegionHeaderBytes;
}

uint64_t own_dictionary_cost(const AnalysedPage &page) { return dictionary_cost(page.own); }

uint64_t symbol_cost(const AnalysedPage &page) {
    return symbols_cost(page.own) + (page.region.empty() ? 0 : page.region.size() + kRegionHeaderBytes);
}

namespace {

// The share another template is estimated to save on `region`, from
// `pending`'s pixels (the template chosen kept there, also once the region
// is coded again ahead and its pixels let go); 0 where none is tried.
double estimated_gain(uint32_t width, uint32_t height, const std::vector<uint8_t> &region, Retemplating &pending) {
    if (region.size() < kLeastRetemplated) return 0.0;
    if (!pending.choice.has_value() && pending.words.empty()) return 0.0;
    if (!pending.choice.has_value()) pending.choice = choose_generic_template(pending.words.data(), width, height);
    return pending.choice->gain >= kLeastGain ? pending.choice->gain : 0.0;
}

// `region` coded again from `pending`'s pixels where smaller: under the
// chosen template, and where that predicts typical rows, without them too.
// Empty: no coding was smaller.
ResultCode recode(uint32_t width, uint32_t height, const std::vector<uint8_t> &region, Retemplating &pending,
                  std::vector<uint8_t> *recoded) {
    recoded->clear();
    if (pending.words.empty()) return kOk;
    kalo::GenericTemplate tries[2] = {kFewPixelsTemplate, kFewPixelsTemplate};
    size_t count = 1;
    if (region.size() >= kLeastRetemplated) {
        if (estimated_gain(width, height, region, pending) == 0.0) return kOk;
        tries[0] = tries[1] = pending.choice->chosen;
        tries[1].typical = false;
        count = tries[0].typical ? 2 : 1;
    }
    std::vector<uint32_t> &words = pending.words;
    const kalo::WordBitmap bitmap{height, width, (width + 31) / 32 * 4, reinterpret_cast<uint8_t *>(words.data()), 0};
    uint32_t best = static_cast<uint32_t>(region.size());
    for (size_t k = 0; k < count; ++k) {
        if (kalo::is_nominal_template0(tries[k])) continue;
        HeapBlock out;
        const ResultCode rc =
            kalo::write_generic_region_data_as(out.memory, bitmap, tries[k], out.handle, out.size, best);
        if (rc == kalo::kOverLimit) continue;
        if (rc != kOk) return rc;
        *recoded = out.bytes();
        best = static_cast<uint32_t>(recoded->size());
    }
    return kOk;
}

// `region` replaced by its coding made ahead, or made now; the pixels let go.
ResultCode retemplate(uint32_t width, uint32_t height, Retemplating &&pending, std::vector<uint8_t> *region) {
    Retemplating taken = std::move(pending);
    pending = Retemplating{};
    std::vector<uint8_t> recoded;
    if (taken.recoded.has_value()) {
        recoded = std::move(*taken.recoded);
    } else if (ResultCode rc = recode(width, height, *region, taken, &recoded); rc != kOk) {
        return rc;
    }
    if (!recoded.empty()) *region = std::move(recoded);
    return kOk;
}

// A whole-page generic region up to this much larger than the page in
// symbol mode is coded to its end: another template may yet make it the
// smaller (by 4% on a page of graphs). Text and graphs gain less than
// this; a picture that gains more is no close choice. It is coded again
// only where the gain estimated for its template would make it smaller.
constexpr double kCloseChoice = 1.08;

// On scans the estimated gain ran up to 1.7 points above the gain coding
// gave (ccitt3 3.7% for 2.0%, ccitt6 4.9% for 5.0%): it must make the
// region smaller by this much more before the region is coded again.
constexpr double kGainEstimateSlack = 0.01;

// The data size from which a generic region of the page coded in symbol
// mode cannot be kept: choose_coding keeps one only below it.
uint32_t generic_give_up(const AnalysedPage &page) {
    const uint64_t limit = page.occurrences.empty() ? page.region.size()
                           : symbol_cost(page) > kRegionHeaderBytes
                               ? static_cast<uint64_t>(static_cast<double>(symbol_cost(page) - kRegionHeaderBytes) *
                                                       kCloseChoice)
                               : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX - 1));
}

}  // namespace

ResultCode choose_coding(AnalysedPage *page, std::vector<uint8_t> &&generic, Retemplating &&generic_pending) {
    // A page without symbols has only its residue, the page itself.
    if (page->occurrences.empty()) {
        if (generic.size() < page->region.size()) {
            page->symbol_mode = false;
            page->shapes.clear();
            page->own = SymbolCoding{};
            page->region = std::move(generic);
            page->region_pending = std::move(generic_pending);
        }
        return kOk;
    }
    // One that analysis gives up on (coded in full where analysed apart).
    if (generic.size() >= generic_give_up(*page)) return kOk;
    // A close choice: the generic region no smaller under the nominal
    // template may be under its own. (The residue under its own could take
    // back the few bytes it saves there; coding it again to see measured a
    // tenth of a page's time, and turned no page back.)
    if (generic.size() + kRegionHeaderBytes >= symbol_cost(*page)) {
        const double gain = estimated_gain(page->width, page->height, generic, generic_pending) - kGainEstimateSlack;
        if (static_cast<double>(generic.size()) * (1.0 - gain) + kRegionHeaderBytes >=
            static_cast<double>(symbol_cost(*page)))
            return kOk;
        if (ResultCode rc = retemplate(page->width, page->height, std::move(generic_pending), &generic); rc != kOk)
            return rc;
    }
    // Sharing lowers only the dictionary's part, so a generic region smaller
    // than the rest of the symbol coding always stays generic.
    const uint64_t generic_cost = generic.size() + kRegionHeaderBytes;
    if (generic_cost <= symbol_cost(*page) - own_dictionary_cost(*page)) {
        page->symbol_mode = false;
        page->shapes.clear();
        page->occurrences.clear();
        page->own = SymbolCoding{};
        page->region = std::move(generic);
        page->region_pending = std::move(generic_pending);
    } else if (generic_cost < symbol_cost(*page)) {
        page->generic = std::move(generic);
        page->generic_pending = std::move(generic_pending);
    }
    return kOk;
}

ResultCode analyse_page(const DocOptions &options, const PageHost &host, uint32_t width, uint32_t height,
                        uint32_t bytes_per_row, bool black_is_one, const uint8_t *data, uint32_t x_resolution,
                        uint32_t y_resolution, AnalysedPage *page) {
    if (width == 0 || height == 0 || data == nullptr || bytes_per_row < (uint64_t{width} + 7) / 8)
        return kalo::kNotAllowed;
    *page = AnalysedPage{};
    page->width = width;
    page->height = height;
    page->x_resolution = x_resolution;
    page->y_resolution = y_resolution;
    // The matcher scales its rules by one resolution: the finer one.
    const uint32_t resolution = std::max(x_resolution, y_resolution);
    if (options.mode != 2) {
        if (ResultCode rc = analyse_symbols(options, host, width, height, bytes_per_row, black_is_one, data,
                                            resolution, page);
            rc != kOk) {
            return rc;
        }
        page->symbol_mode = true;
    }
    if (options.mode != 1) {
        // After symbol mode, the generic coding stops as soon as it is no
        // smaller: on text, long before the end of the page.
        std::vector<uint8_t> generic;
        std::vector<uint32_t> words;
        const uint32_t give_up_at = page->symbol_mode ? generic_give_up(*page) : UINT32_MAX;
        const ResultCode rc =
            code_generic(host.memory, width, height, bytes_per_row, black_is_one, data, &generic, &words, give_up_at);
        if (rc != kOk && rc != kalo::kOverLimit) return rc;
        if (rc == kOk && page->symbol_mode) {
            Retemplating pending{std::move(words), std::nullopt, std::nullopt};
            if (ResultCode chosen = choose_coding(page, std::move(generic), std::move(pending)); chosen != kOk) {
                return chosen;
            }
        } else if (rc == kOk) {
            page->region = std::move(generic);
            page->region_pending.words = std::move(words);
        }
    }
    return kOk;
}

ResultCode retemplate_region(AnalysedPage *page) {
    // A page that keeps its generic region beside its symbols (sharing
    // decides) is most often coded as that region: a residue below the
    // size that always paid its second coding stays as it is.
    if (!page->generic.empty() && page->region.size() < kLeastRetemplatedBeside) page->region_pending = Retemplating{};
    if (ResultCode rc = retemplate(page->width, page->height, std::move(page->region_pending), &page->region);
        rc != kOk) {
        return rc;
    }
    return retemplate(page->width, page->height, std::move(page->generic_pending), &page->generic);
}

ResultCode retemplate_region_ahead(AnalysedPage *page) {
    Retemplating &pending = page->region_pending;
    if (pending.words.empty()) return kOk;
    std::vector<uint8_t> recoded;
    if (ResultCode rc = recode(page->width, page->height, page->region, pending, &recoded); rc != kOk)
        return rc;
    pending = Retemplating{{}, std::move(recoded), pending.choice};
    return kOk;
}

}  // namespace kalo_doc
