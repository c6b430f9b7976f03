// SPDX-License-Identifier: BSD-2-Clause
// The document encoder: multi-page documents of our own pages, with shapes
// that recur across pages and shapes of one page only, a blank page, a page
// of residue only and pages of other sizes and resolutions. Every page is
// read back by jbig2dec, from the multi-page file and from its PDF streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../document/analysis/analyse_page.h"
#include "../document/api/document.h"
#include "../document/choice/coding_choice.h"
#include "../document/choice/retemplating.h"
#include "confusables.h"
#include "decoders.h"
#include "document_lossy.h"
#include "failing_new.h"
#include "internal_memory.h"
#include "kalo_jbig2_document.h"
#include "pages.h"
#include "scripted_matcher.h"
#include "segments.h"

namespace {

using kalo_test::Bitmap;

struct DocPage {
    Bitmap bitmap;
    uint32_t x_dpi, y_dpi;
};

// A page moved right and down by (dx, dy) on a canvas of its own size.
Bitmap shifted(const Bitmap &page, uint32_t dx, uint32_t dy) {
    return kalo_test::placed(page, page.width, page.height, dx, dy);
}

using kalo_test::placed;

struct Encoded {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> globals;  // by group
    std::vector<std::vector<uint8_t>> streams;  // by page
    std::vector<kalo_jbig2_doc_page_info> info;
};

// `halves`: every page analysed as symbol mode and as one generic region,
// each in full, and the two joined, instead of in one call.
Encoded encode(const std::vector<DocPage> &pages, kalo_jbig2_doc_options options, bool halves = false) {
    Encoded e;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return e;
    for (const DocPage &p : pages) {
        const Bitmap &b = p.bitmap;
        if (!halves) {
            EXPECT_EQ(kalo_jbig2_doc_add_page(doc, b.width, b.height, b.stride(), 1, b.rows.data(), p.x_dpi, p.y_dpi),
                      KALO_JBIG2_OK);
            continue;
        }
        kalo_jbig2_doc_page *symbol = nullptr, *generic = nullptr, *joined = nullptr;
        EXPECT_EQ(kalo_jbig2_doc_analyse_page_as(doc, KALO_JBIG2_DOC_SYMBOL, b.width, b.height, b.stride(), 1,
                                                 b.rows.data(), p.x_dpi, p.y_dpi, &symbol),
                  KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_analyse_page_as(doc, KALO_JBIG2_DOC_GENERIC, b.width, b.height, b.stride(), 1,
                                                 b.rows.data(), p.x_dpi, p.y_dpi, &generic),
                  KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_join_pages(symbol, generic, &joined), KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_add_analysed_page(doc, joined), KALO_JBIG2_OK);
    }
    EXPECT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    EXPECT_EQ(kalo_jbig2_doc_write_file(doc, memory), KALO_JBIG2_OK);
    std::fclose(memory);
    e.file.assign(buffer, buffer + size);
    std::free(buffer);
    for (uint32_t g = 0; g < kalo_jbig2_doc_group_count(doc); ++g) {
        const uint8_t *bytes = nullptr;
        size_t n = 0;
        EXPECT_EQ(kalo_jbig2_doc_globals(doc, g, &bytes, &n), KALO_JBIG2_OK);
        e.globals.emplace_back(bytes, bytes + n);
    }
    for (uint32_t k = 0; k < kalo_jbig2_doc_page_count(doc); ++k) {
        const uint8_t *bytes = nullptr;
        size_t n = 0;
        kalo_jbig2_doc_page_info info{};
        EXPECT_EQ(kalo_jbig2_doc_page_stream(doc, k, &bytes, &n, &info), KALO_JBIG2_OK);
        e.streams.emplace_back(bytes, bytes + n);
        e.info.push_back(info);
    }
    kalo_jbig2_doc_destroy(doc);
    return e;
}

// Every page exact through jbig2dec: the multi-page file, and each page's
// stream with its group's globals.
void expect_exact(const std::vector<DocPage> &pages, const Encoded &e) {
    std::string messages;
    const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(e.file, &messages);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(decoded.size(), pages.size());
    ASSERT_EQ(e.streams.size(), pages.size());
    for (size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        EXPECT_TRUE(decoded[k] == pages[k].bitmap);
        const std::vector<uint8_t> &globals =
            e.info[k].group < e.globals.size() ? e.globals[e.info[k].group] : std::vector<uint8_t>{};
        std::string embedded_messages;
        const std::optional<Bitmap> page =
            kalo_test::decode_jbig2_embedded(e.streams[k], globals, &embedded_messages);
        ASSERT_TRUE(page.has_value()) << embedded_messages;
        EXPECT_TRUE(*page == pages[k].bitmap);
    }
}

class Document : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::optional<Bitmap> text = kalo_test::rendered_text_page(150);
        ASSERT_TRUE(text.has_value()) << "Ghostscript renders the sample page";
        const Bitmap &t = *text;
        const Bitmap glyphs = kalo_test::glyph_page(700, 500, 3);
        pages_ = {
            {t, 150, 150},
            {shifted(t, 7, 3), 150, 150},                             // every shape again, elsewhere
            {glyphs, 150, 150},                                       // shapes of its own
            {kalo_test::white_page(400, 300), 0, 0},                  // blank, resolution unknown
            {kalo_test::noise_page(333, 111, 0.45, 9), 300, 300},     // residue or generic only
            {placed(t, t.width + 40, t.height / 2, 20, 0), 204, 98},  // larger, cut, fax resolution
            {placed(glyphs, 900, 600, 11, 13), 200, 200},             // the third page's shapes again
            // One shape too large for a symbol: residue only.
            {placed(kalo_test::black_page(200, 150), 300, 250, 40, 50), 150, 150},
        };
    }
    static std::vector<DocPage> pages_;
};

std::vector<DocPage> Document::pages_;

TEST_F(Document, LosslessPagesShareOneDictionary) {
    const Encoded shared = encode(pages_, kalo_jbig2_doc_default_options());
    expect_exact(pages_, shared);
    ASSERT_EQ(shared.globals.size(), 1u);
    EXPECT_FALSE(shared.globals[0].empty());
    EXPECT_GT(shared.info[1].shared_occurrences, 0u);
    EXPECT_GT(shared.info[6].shared_occurrences, 0u);
    EXPECT_EQ(shared.info[3].shared_occurrences, 0u);
    EXPECT_EQ(shared.info[7].shared_occurrences, 0u);

    kalo_jbig2_doc_options own = kalo_jbig2_doc_default_options();
    own.share = 0;
    const Encoded apart = encode(pages_, own);
    expect_exact(pages_, apart);
    for (const auto &g : apart.globals) EXPECT_TRUE(g.empty());
    EXPECT_LT(shared.file.size() * 10, apart.file.size() * 9) << "sharing saves at least a tenth here";
}

// Six pages of running text in one face: the shared dictionary saves at
// least 15% of per-page symbol mode, and every page stays exact.
TEST(DocumentOfOneFace, SharingSavesAtLeastFifteenPercent) {
    const std::vector<Bitmap> rendered =
        kalo_test::render_postscript_pages(std::string(KALO_BENCH_PAGES) + "/book_chapter.ps", 200);
    ASSERT_EQ(rendered.size(), 6u) << "Ghostscript renders the chapter";
    std::vector<DocPage> pages;
    for (const Bitmap &b : rendered) pages.push_back({b, 200, 200});
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.mode = KALO_JBIG2_DOC_SYMBOL;
    const Encoded shared = encode(pages, options);
    expect_exact(pages, shared);
    options.share = 0;
    const Encoded apart = encode(pages, options);
    size_t shared_bytes = shared.globals[0].size(), apart_bytes = 0;
    for (size_t k = 0; k < pages.size(); ++k) {
        shared_bytes += shared.streams[k].size();
        apart_bytes += apart.streams[k].size();
    }
    EXPECT_LE(shared_bytes * 100, apart_bytes * 85) << shared_bytes << " shared, " << apart_bytes << " apart";
}

// In one call the generic coding stops once it is no smaller than symbol
// mode; the document is the one that both codings in full make.
TEST_F(Document, OneCallCodesAsBothHalvesInFull) {
    const Encoded whole = encode(pages_, kalo_jbig2_doc_default_options());
    const Encoded halves = encode(pages_, kalo_jbig2_doc_default_options(), /*halves=*/true);
    EXPECT_TRUE(whole.file == halves.file);
    size_t generic = 0;
    for (const auto &info : whole.info) generic += info.symbol_mode == 0 ? 1 : 0;
    EXPECT_GT(generic, 0u);                 // the noise page and the blank one
    EXPECT_LT(generic, whole.info.size());  // text stays in symbol mode
}

TEST_F(Document, GroupsHaveGlobalsOfTheirOwn) {
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.group_pages = 2;
    const Encoded e = encode(pages_, options);
    expect_exact(pages_, e);
    ASSERT_EQ(e.globals.size(), 4u);  // eight pages
    for (size_t k = 0; k < e.info.size(); ++k) EXPECT_EQ(e.info[k].group, k / 2);
    EXPECT_FALSE(e.globals[0].empty());  // pages 1 and 2 share every shape
}

TEST_F(Document, EveryModeDecodes) {
    for (const uint32_t mode : {KALO_JBIG2_DOC_SYMBOL, KALO_JBIG2_DOC_GENERIC}) {
        SCOPED_TRACE(mode);
        kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
        options.mode = mode;
        const Encoded e = encode(pages_, options);
        expect_exact(pages_, e);
        for (const auto &info : e.info) EXPECT_EQ(info.symbol_mode, mode == KALO_JBIG2_DOC_SYMBOL ? 1u : 0u);
    }
    // Lossy: the file and the streams decode alike.
    kalo_jbig2_doc_options lossy = kalo_jbig2_doc_default_options();
    lossy.quality = 75;
    const Encoded e = encode(pages_, lossy);
    const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(e.file);
    ASSERT_EQ(decoded.size(), pages_.size());
    for (size_t k = 0; k < pages_.size(); ++k) {
        const std::optional<Bitmap> page = kalo_test::decode_jbig2_embedded(e.streams[k], e.globals[0]);
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(*page == decoded[k]);
    }
}

// What a page stream holds: dictionaries coded by refinement (SDREFAGG),
// text regions that refine occurrences (SBREFINE).
struct Refinements {
    size_t dictionaries = 0, text_regions = 0;
};

Refinements refinements_in(const std::vector<uint8_t> &stream) {
    bool ok = false;
    Refinements r;
    for (const kalo_test::Segment &s : kalo_test::parse_segments(stream, 0, stream.size(), &ok)) {
        if (s.type == 0 && (stream[s.data_offset + 1] & 0x02) != 0) ++r.dictionaries;
        if (s.type == 6 && (stream[s.data_offset + 18] & 0x02) != 0) ++r.text_regions;
    }
    EXPECT_TRUE(ok);
    return r;
}

// `pages` as one document in a PDF (lossless under the default options
// unless given), each page shown by poppler, MuPDF, Ghostscript and pdf.js
// as it is, or, where `shown_as` is given (lossy), as that.
void expect_rendered_exactly(const std::vector<DocPage> &pages, const std::string &name, uint32_t dpi = 200,
                             kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options(),
                             const std::vector<Bitmap> *shown_as = nullptr) {
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    ASSERT_NE(doc, nullptr);
    for (const DocPage &p : pages)
        ASSERT_EQ(kalo_jbig2_doc_add_page(doc, p.bitmap.width, p.bitmap.height, p.bitmap.stride(), 1,
                                          p.bitmap.rows.data(), p.x_dpi, p.y_dpi),
                  KALO_JBIG2_OK);
    ASSERT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
    const std::string pdf = kalo_test::temp_dir() + "/" + name;
    FILE *out = std::fopen(pdf.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(kalo_jbig2_doc_write_pdf(doc, out), KALO_JBIG2_OK);
    std::fclose(out);
    kalo_jbig2_doc_destroy(doc);
    EXPECT_TRUE(kalo_test::run("qpdf --check " + pdf + " >/dev/null 2>&1")) << "qpdf --check " << pdf;
    for (const char *renderer : {"pdftoppm", "mutool", "gs", "pdfjs"}) {
        if (std::string(renderer) == "pdfjs" && kalo_test::pdfjs_dir().empty()) {
            ADD_FAILURE() << "pdf.js is not installed (scripts/test installs it with npm)";
            continue;
        }
        for (uint32_t n = 1; n <= pages.size(); ++n) {
            SCOPED_TRACE(std::string(renderer) + " page " + std::to_string(n));
            const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, pdf, dpi, n);
            ASSERT_TRUE(shown.has_value());
            EXPECT_TRUE(*shown == (shown_as != nullptr ? (*shown_as)[n - 1] : pages[n - 1].bitmap));
        }
    }
}

// Scanned pages: no two letters alike, near-identical ones coded as
// refinements, in the dictionary (shapes that occur twice or more) and in
// the text region (shapes that occur once), against shapes of the page and
// against their pixel majority. Every page exact through jbig2dec and,
// in a PDF, through poppler, MuPDF, Ghostscript and pdf.js.
TEST(DocumentOfScans, RefinementsDecodeExactlyEverywhere) {
    const std::optional<Bitmap> text = kalo_test::rendered_text_page(300);
    ASSERT_TRUE(text.has_value());
    const Bitmap scan = kalo_test::scan_like(*text, 5, 0.04);
    // Its top half twice: shapes that occur twice and refine.
    Bitmap doubled(scan.width, scan.height);
    for (uint32_t y = 0; y < scan.height; ++y)
        for (uint32_t x = 0; x < scan.width; ++x)
            if (scan.get(x, y % (scan.height / 2))) doubled.set(x, y);
    const std::vector<DocPage> pages = {{scan, 200, 200},
                                        {kalo_test::scan_like(*text, 6, 0.04), 200, 200},
                                        {doubled, 200, 200}};
    size_t third_page[2] = {};  // its stream's bytes, apart and shared
    for (const uint8_t share : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(share != 0 ? "shared" : "apart");
        kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
        options.share = share;
        options.mode = KALO_JBIG2_DOC_SYMBOL;
        const Encoded e = encode(pages, options);
        expect_exact(pages, e);
        EXPECT_EQ(refinements_in(e.streams[0]).text_regions, 1u);
        EXPECT_EQ(refinements_in(e.streams[1]).text_regions, 1u);
        // The third page alone: each of its shapes occurs twice. Shared, it
        // takes its shapes from the first page: only the letters its fold
        // cuts are its own.
        if (share == 0) {
            EXPECT_EQ(refinements_in(e.streams[2]).dictionaries, 1u);
        }
        third_page[share] = e.streams[2].size();
    }
    EXPECT_LT(third_page[1] * 2, third_page[0]);

    expect_rendered_exactly(pages, "scans.pdf");
}

// The same text scanned three times, no letter twice alike: letters of
// one family on every page refine one base of the shared dictionary,
// which saves every page its own bases. Beside them a page of shapes of
// its own, a blank one, a page of residue and a scan at fax resolution;
// a page the shared bases do not serve is coded as alone. Lossless, every
// page exact in every decoder; lossy, every decoder shows what jbig2dec
// does.
TEST(DocumentOfScans, FamiliesAcrossPagesShareTheirBases) {
    const std::optional<Bitmap> text = kalo_test::rendered_text_page(200);
    ASSERT_TRUE(text.has_value());
    std::vector<DocPage> scans;
    for (uint32_t seed : {21u, 22u, 23u}) scans.push_back({kalo_test::scan_like(*text, seed, 0.08), 200, 200});
    std::vector<DocPage> pages = scans;
    pages.push_back({kalo_test::glyph_page(500, 300, 5), 200, 200});
    pages.push_back({kalo_test::white_page(300, 200), 0, 0});
    pages.push_back({kalo_test::noise_page(333, 111, 0.45, 9), 300, 300});
    pages.push_back({placed(kalo_test::scan_like(*text, 24, 0.08), text->width, text->height / 2, 0, 0), 204, 98});
    kalo_jbig2_doc_options apart_options = kalo_jbig2_doc_default_options();
    apart_options.share = 0;
    const Encoded shared = encode(pages, kalo_jbig2_doc_default_options());
    const Encoded apart = encode(pages, apart_options);
    expect_exact(pages, shared);
    expect_exact(pages, apart);
    ASSERT_EQ(shared.globals.size(), 1u);
    EXPECT_FALSE(shared.globals[0].empty());
    for (const size_t k : {0u, 1u, 2u, 6u}) EXPECT_GT(shared.info[k].shared_occurrences, 0u) << "page " << k + 1;
    for (const size_t k : {3u, 4u, 5u}) {
        EXPECT_EQ(shared.info[k].shared_occurrences, 0u) << "page " << k + 1;
        EXPECT_EQ(shared.streams[k].size(), apart.streams[k].size()) << "page " << k + 1;
    }
    size_t shared_bytes = shared.globals[0].size(), apart_bytes = 0;
    for (size_t k = 0; k < scans.size(); ++k) {
        shared_bytes += shared.streams[k].size();
        apart_bytes += apart.streams[k].size();
    }
    EXPECT_LE(shared_bytes * 100, apart_bytes * 95) << shared_bytes << " shared, " << apart_bytes << " apart";
    expect_rendered_exactly(scans, "families.pdf");

    kalo_jbig2_doc_options lossy = kalo_jbig2_doc_default_options();
    lossy.quality = 75;
    const Encoded e = encode(scans, lossy);
    std::string messages;
    const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(e.file, &messages);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(decoded.size(), scans.size());
    for (size_t k = 0; k < scans.size(); ++k) {
        EXPECT_GT(e.info[k].shared_occurrences, 0u);
        const std::optional<Bitmap> page = kalo_test::decode_jbig2_embedded(e.streams[k], e.globals[0]);
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(*page == decoded[k]);
    }
    expect_rendered_exactly(scans, "families-lossy.pdf", 200, lossy, &decoded);
}

// Pages of unrelated faces, scanned: a few of their families meet across
// pages (dots, an o of a like face), whose bases, shared, would cost the
// shared dictionary more than the pages save. Sharing takes nothing there:
// the document is no larger than its pages coded apart.
TEST(DocumentOfScans, UnrelatedPagesShareNothingThatCosts) {
    std::vector<DocPage> pages;
    uint32_t seed = 31;
    for (const char *font : {"Helvetica", "Times-Roman", "Courier-Bold", "Helvetica-Oblique"}) {
        const std::optional<kalo_test::ConfusablePage> page = kalo_test::confusable_page(font, 8, 200);
        if (!page.has_value()) GTEST_SKIP() << "Ghostscript is needed to render the pages";
        pages.push_back({kalo_test::scan_like(page->clean, seed++, 0.08), 200, 200});
    }
    kalo_jbig2_doc_options apart_options = kalo_jbig2_doc_default_options();
    apart_options.share = 0;
    const Encoded shared = encode(pages, kalo_jbig2_doc_default_options());
    const Encoded apart = encode(pages, apart_options);
    expect_exact(pages, shared);
    size_t shared_bytes = 0, apart_bytes = 0;
    for (const std::vector<uint8_t> &g : shared.globals) shared_bytes += g.size();
    for (size_t k = 0; k < pages.size(); ++k) {
        shared_bytes += shared.streams[k].size();
        apart_bytes += apart.streams[k].size();
    }
    EXPECT_LE(shared_bytes, apart_bytes);
}

// Letters of two kinds (the lower half of a dense page struck a pixel
// wider at their left, all of it scan-like): their families split into
// parts whose majorities are refined from their family's largest part's,
// and shapes that occur twice are refined from those in turn. Exact
// through jbig2dec and the PDF renderers.
TEST(DocumentOfScans, PartsRefinedFromTheirFamilyDecodeExactly) {
    const std::optional<Bitmap> clean =
        kalo_test::render_postscript(std::string(KALO_BENCH_PAGES) + "/book_page.ps", 300);
    ASSERT_TRUE(clean.has_value());
    Bitmap kinds = *clean;
    for (uint32_t y = kinds.height / 2; y < kinds.height; ++y)
        for (uint32_t x = 0; x + 1 < kinds.width; ++x)
            if (clean->get(x + 1, y)) kinds.set(x, y);
    const Bitmap scan = kalo_test::scan_like(kinds, 5, 0.02);
    Bitmap doubled(scan.width, scan.height);  // the top half twice: shapes that occur twice
    for (uint32_t y = 0; y < scan.height; ++y)
        for (uint32_t x = 0; x < scan.width; ++x)
            if (scan.get(x, y % (scan.height / 2))) doubled.set(x, y);
    const std::vector<DocPage> pages = {{scan, 300, 300}, {doubled, 300, 300}};
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.share = 0;
    options.mode = KALO_JBIG2_DOC_SYMBOL;
    const Encoded e = encode(pages, options);
    expect_exact(pages, e);
    EXPECT_EQ(refinements_in(e.streams[0]).dictionaries, 1u);
    expect_rendered_exactly(pages, "kinds.pdf", 300, options);
}

// Clean letters over their scan-like copies: a letter's family has the
// clean letter for its majority, so the clean shapes are drawn as their
// family's base, moved by the base's margins, and the scanned ones are
// refined from it. The text is set against the page's top-left corner.
// Exact through jbig2dec and the PDF renderers.
TEST(DocumentOfScans, ShapesThatAreTheirBaseDecodeExactly) {
    const std::optional<Bitmap> clean = kalo_test::rendered_text_page(300);
    ASSERT_TRUE(clean.has_value());
    uint32_t left = clean->width, top = clean->height;
    for (uint32_t y = 0; y < clean->height; ++y)
        for (uint32_t x = 0; x < clean->width; ++x)
            if (clean->get(x, y)) left = std::min(left, x), top = std::min(top, y);
    ASSERT_LT(top, clean->height);
    const Bitmap scan = kalo_test::scan_like(*clean, 3, 0.04);
    Bitmap page(clean->width - left, clean->height - top);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if ((y < page.height / 3 ? *clean : scan).get(x + left, y + top)) page.set(x, y);
    const std::vector<DocPage> pages = {{page, 300, 300}};
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.mode = KALO_JBIG2_DOC_SYMBOL;
    expect_exact(pages, encode(pages, options));
    expect_rendered_exactly(pages, "bases.pdf", 300, options);
}

// Pictures the nominal template codes poorly, each made generic under a
// template chosen from its statistics and decoding exactly: a dither whose
// rows repeat a pattern six pixels wide, a new pattern every row (an
// adaptive pixel six columns back sees the period), and a page scanned at
// half its rows and doubled (typical prediction codes each second row in
// one decision).
TEST(DocumentOfPictures, GenericRegionsTakeTheirOwnTemplate) {
    const Bitmap dither = kalo_test::dither_page(640, 480, 6);
    Bitmap doubled(640, 480);
    const Bitmap half = kalo_test::noise_page(640, 240, 0.3, 9);
    for (uint32_t y = 0; y < doubled.height; ++y)
        for (uint32_t x = 0; x < doubled.width; ++x) doubled.set(x, y, half.get(x, y / 2));
    struct Case {
        const char *name;
        const Bitmap &page;
        bool moved, typical;
    };
    for (const Case &c : {Case{"dither", dither, true, false}, Case{"doubled rows", doubled, false, true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<DocPage> pages = {{c.page, 300, 300}};
        const Encoded e = encode(pages, kalo_jbig2_doc_default_options());
        expect_exact(pages, e);
        EXPECT_EQ(e.info[0].symbol_mode, 0u);
        bool ok = false;
        size_t regions = 0;
        for (const kalo_test::Segment &s : kalo_test::parse_segments(e.streams[0], 0, e.streams[0].size(), &ok)) {
            if (s.type != 38) continue;
            ++regions;
            const uint8_t *fields = e.streams[0].data() + s.data_offset;
            EXPECT_EQ(fields[17] & 0x07, 0) << "template 0";
            EXPECT_EQ((fields[17] & 0x08) != 0, c.typical);
            constexpr uint8_t kNominal[8] = {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};
            if (c.moved) {
                EXPECT_NE(std::vector<uint8_t>(fields + 18, fields + 26),
                          std::vector<uint8_t>(kNominal, kNominal + 8));
            }
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(regions, 1u);
    }
}

// Small noisy shapes and a bar 1025 pixels wide (at 4000 dpi, a letter's
// size), in symbol mode and in the default mode: the dictionary's narrow
// symbols and its wide one are coded by different paths of the generic
// coder in one set of contexts. Few shapes make a dictionary under
// template 2, more under template 1.
Bitmap shapes_and_bar(uint32_t shapes, uint32_t bar_width) {
    constexpr uint32_t kPerRow = 40;
    Bitmap page(std::max(bar_width, kPerRow * 16) + 40, 40 + (shapes + kPerRow - 1) / kPerRow * 20 + 40);
    for (uint32_t k = 0; k < shapes; ++k) {
        const Bitmap noise = kalo_test::noise_page(11, 14, 0.55, 500 + k);
        const uint32_t x0 = 20 + k % kPerRow * 16, y0 = 20 + k / kPerRow * 20;
        for (uint32_t y = 0; y < 14; ++y)
            for (uint32_t x = 0; x < 11; ++x)
                if (x == 0 || y == 0 || noise.get(x, y)) page.set(x0 + x, y0 + y);  // a frame holds it together
    }
    for (uint32_t y = page.height - 30; y < page.height - 20; ++y)
        for (uint32_t x = 20; x < 20 + bar_width; ++x) page.set(x, y);
    return page;
}

// GBTEMPLATE of each dictionary that codes its symbols' bitmaps.
std::vector<uint32_t> dictionary_templates(const Encoded &e) {
    std::vector<uint32_t> templates;
    std::vector<std::vector<uint8_t>> streams = e.globals;
    streams.insert(streams.end(), e.streams.begin(), e.streams.end());
    for (const std::vector<uint8_t> &stream : streams) {
        bool ok = false;
        for (const kalo_test::Segment &s : kalo_test::parse_segments(stream, 0, stream.size(), &ok)) {
            const uint32_t flags = uint32_t{stream[s.data_offset]} << 8 | stream[s.data_offset + 1];
            if (s.type == 0 && (flags & 2) == 0) templates.push_back(flags >> 10 & 3);
        }
        EXPECT_TRUE(ok);
    }
    return templates;
}

TEST(DocumentOfWideSymbols, NarrowAndWideSymbolsDecodeExactly) {
    struct Case {
        uint32_t shapes, template_id;
    };
    for (const Case c : {Case{12, 2}, Case{400, 1}})
        for (const uint32_t mode : {KALO_JBIG2_DOC_SYMBOL, KALO_JBIG2_DOC_BEST}) {
            SCOPED_TRACE(testing::Message() << c.shapes << " shapes, mode " << mode);
            const std::vector<DocPage> pages = {{shapes_and_bar(c.shapes, 1025), 4000, 4000}};
            kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
            options.mode = mode;
            const Encoded e = encode(pages, options);
            expect_exact(pages, e);
            EXPECT_EQ(e.info[0].symbol_mode, 1u);
            EXPECT_EQ(dictionary_templates(e), std::vector<uint32_t>{c.template_id});
        }
}

// Past page 255 the page association takes four bytes, and past segment
// 256 the numbers a text region refers to take two.
// Lossy pages draw a class as its family's base where the matcher's rule
// says they are one character; never one character as another: the
// adversarial suite's share that the one-page tests run, through the
// document encoder (kalo_confusables runs all of it for both).
TEST(DocumentLossy, NoCharacterReadsAsAnother) {
    for (const std::string &failure : kalo_test::failures_in_share(kalo_test::document_lossy))
        ADD_FAILURE() << failure;
}

TEST(DocumentOfManyPages, LongNumbersDecode) {
    std::vector<DocPage> pages;
    const Bitmap glyphs = kalo_test::glyph_page(160, 60, 3);
    for (uint32_t k = 0; k < 300; ++k)
        pages.push_back({k % 2 == 0 ? glyphs : shifted(glyphs, k % 7, k % 5), 300, 300});
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.mode = KALO_JBIG2_DOC_SYMBOL;
    const Encoded e = encode(pages, options);
    expect_exact(pages, e);
    EXPECT_FALSE(e.globals[0].empty());
    EXPECT_GT(e.info[299].shared_occurrences, 0u);
    EXPECT_EQ(e.globals.size(), 13u);  // groups of 24 pages by default
}

TEST(DocumentCalls, RefuseWhatCannotBeDone) {
    kalo_jbig2_doc_options bad = kalo_jbig2_doc_default_options();
    bad.quality = 256;
    EXPECT_EQ(kalo_jbig2_doc_create(&bad), nullptr);
    bad = kalo_jbig2_doc_default_options();
    bad.struct_size = 4;
    EXPECT_EQ(kalo_jbig2_doc_create(&bad), nullptr);
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(nullptr);
    ASSERT_NE(doc, nullptr);
    const uint8_t row[2] = {0xFF, 0x00};
    EXPECT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_ERR_NOT_ALLOWED);  // no pages
    EXPECT_EQ(kalo_jbig2_doc_add_page(doc, 0, 1, 1, 1, row, 300, 300), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_add_page(doc, 16, 1, 1, 1, row, 300, 300), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_write_file(doc, stdout), KALO_JBIG2_ERR_NOT_ALLOWED);  // not finished
    EXPECT_EQ(kalo_jbig2_doc_add_page(doc, 16, 1, 2, 1, row, 300, 300), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_add_page(doc, 16, 1, 2, 1, row, 300, 300), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_page_stream(doc, 1, nullptr, nullptr, nullptr), KALO_JBIG2_ERR_NOT_ALLOWED);
    kalo_jbig2_doc_destroy(doc);
}

// A page is its analysis under the document's quality and mode: one made
// by another document under the same two is taken (and codes as the
// document's own would), one made under others is refused and freed, as is
// the one page handed to a join as both its halves.
TEST(DocumentCalls, PagesAreTakenOnlyUnderTheDocumentsOptions) {
    const Bitmap page = kalo_test::glyph_page(160, 60, 3);
    auto analysed = [&](const kalo_jbig2_document *doc, uint32_t mode) {
        kalo_jbig2_doc_page *p = nullptr;
        EXPECT_EQ(kalo_jbig2_doc_analyse_page_as(doc, mode, page.width, page.height, page.stride(), 1,
                                                 page.rows.data(), 300, 300, &p),
                  KALO_JBIG2_OK);
        return p;
    };
    auto options = [](uint32_t quality, uint32_t mode, uint32_t group_pages) {
        kalo_jbig2_doc_options o = kalo_jbig2_doc_default_options();
        o.quality = quality, o.mode = mode, o.group_pages = group_pages;
        return o;
    };
    auto file_of = [](kalo_jbig2_document *doc) {
        EXPECT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
        char *buffer = nullptr;
        size_t size = 0;
        FILE *memory = open_memstream(&buffer, &size);
        EXPECT_EQ(kalo_jbig2_doc_write_file(doc, memory), KALO_JBIG2_OK);
        std::fclose(memory);
        std::vector<uint8_t> file(buffer, buffer + size);
        std::free(buffer);
        return file;
    };
    const kalo_jbig2_doc_options lossless = options(255, KALO_JBIG2_DOC_BEST, 0);
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&lossless);
    ASSERT_NE(doc, nullptr);
    struct Other {
        const char *name;
        kalo_jbig2_doc_options options;
        bool taken;
    };
    const Other others[] = {{"same options", lossless, true},
                            {"another grouping only", options(255, KALO_JBIG2_DOC_BEST, 3), true},
                            {"lossy", options(75, KALO_JBIG2_DOC_BEST, 0), false},
                            {"symbol mode", options(255, KALO_JBIG2_DOC_SYMBOL, 0), false},
                            {"generic mode", options(255, KALO_JBIG2_DOC_GENERIC, 0), false}};
    uint32_t taken = 0;
    for (const Other &o : others) {
        SCOPED_TRACE(o.name);
        kalo_jbig2_document *other = kalo_jbig2_doc_create(&o.options);
        ASSERT_NE(other, nullptr);
        kalo_jbig2_doc_page *p = analysed(other, o.options.mode);
        kalo_jbig2_doc_destroy(other);  // the page outlives its maker
        EXPECT_EQ(kalo_jbig2_doc_add_analysed_page(doc, p), o.taken ? KALO_JBIG2_OK : KALO_JBIG2_ERR_NOT_ALLOWED);
        taken += o.taken ? 1 : 0;
    }
    EXPECT_EQ(kalo_jbig2_doc_page_count(doc), taken);

    // Halves: one page as both, or halves made under two qualities.
    kalo_jbig2_doc_page *joined = nullptr;
    kalo_jbig2_doc_page *symbol = analysed(doc, KALO_JBIG2_DOC_SYMBOL);
    EXPECT_EQ(kalo_jbig2_doc_join_pages(symbol, symbol, &joined), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(joined, nullptr);
    const kalo_jbig2_doc_options lossy = options(75, KALO_JBIG2_DOC_BEST, 0);
    kalo_jbig2_document *other = kalo_jbig2_doc_create(&lossy);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(kalo_jbig2_doc_join_pages(analysed(doc, KALO_JBIG2_DOC_SYMBOL), analysed(other, KALO_JBIG2_DOC_GENERIC),
                                        &joined),
              KALO_JBIG2_ERR_NOT_ALLOWED);
    kalo_jbig2_doc_destroy(other);
    ASSERT_EQ(kalo_jbig2_doc_join_pages(analysed(doc, KALO_JBIG2_DOC_SYMBOL), analysed(doc, KALO_JBIG2_DOC_GENERIC),
                                        &joined),
              KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_add_analysed_page(doc, joined), KALO_JBIG2_OK);

    // The pages taken from elsewhere code as the document's own.
    kalo_jbig2_document *own = kalo_jbig2_doc_create(&lossless);
    ASSERT_NE(own, nullptr);
    for (uint32_t k = 0; k <= taken; ++k)
        ASSERT_EQ(kalo_jbig2_doc_add_page(own, page.width, page.height, page.stride(), 1, page.rows.data(), 300, 300),
                  KALO_JBIG2_OK);
    EXPECT_EQ(file_of(doc), file_of(own));
    kalo_jbig2_doc_destroy(own);
    kalo_jbig2_doc_destroy(doc);
}

// The checking host's operations with the heap's failures held off: its
// records are the test's, not the code's under test.
kalo::HostMemory sheltered_memory_of(kalo_test::TestHost &host) {
    using kalo_test::TestHost;
    kalo::HostMemory m = kalo_test::memory_of(host);
    m.alloc = [](void *c, uint32_t size) {
        const kalo_test::NewFailuresHeld held;
        return TestHost::alloc_cb(c, size);
    };
    m.free = [](void *c, kalo_jbig2_mem_handle h) {
        const kalo_test::NewFailuresHeld held;
        TestHost::free_cb(c, h);
    };
    m.realloc = [](void *c, kalo_jbig2_mem_handle h, uint32_t size) {
        const kalo_test::NewFailuresHeld held;
        return TestHost::realloc_cb(c, h, size);
    };
    m.lock = [](void *c, kalo_jbig2_mem_handle h) {
        const kalo_test::NewFailuresHeld held;
        return TestHost::lock_cb(c, h);
    };
    m.unlock = [](void *c, kalo_jbig2_mem_handle h) {
        const kalo_test::NewFailuresHeld held;
        TestHost::unlock_cb(c, h);
    };
    return m;
}

// A page analysed while the heap runs out at each of the analysis's
// allocations in turn, in both halves of the analysis: the failure comes
// back, and no host block is left behind.
TEST(DocumentAnalysis, HeapFailuresLeaveNoHostBlock) {
    const Bitmap page = kalo_test::glyph_page(160, 60, 3);
    for (const uint32_t mode : {KALO_JBIG2_DOC_GENERIC, KALO_JBIG2_DOC_BEST}) {
        SCOPED_TRACE(mode);
        kalo_doc::DocOptions options;
        options.mode = mode;
        for (uint64_t n = 1;; ++n) {
            SCOPED_TRACE(n);
            kalo_test::TestHost host;
            kalo_doc::PageHost page_host;
            page_host.memory = sheltered_memory_of(host);
            kalo_jbig2_result rc = KALO_JBIG2_OK;
            bool threw = false;
            {
                kalo_doc::AnalysedPage analysed;
                kalo_test::fail_new_at(n);
                try {
                    rc = kalo_doc::analyse_page(
                        options, page_host,
                        {page.rows.data(), page.width, page.height, page.stride(), true, 300, 300}, &analysed);
                } catch (const std::bad_alloc &) {
                    threw = true;
                }
            }
            const bool failed = kalo_test::new_failed();
            kalo_test::fail_new_at(0);
            EXPECT_TRUE(host.live_blocks().empty());
            EXPECT_TRUE(host.violations().empty());
            if (!failed) {
                EXPECT_EQ(rc, KALO_JBIG2_OK);
                EXPECT_GT(n, 2u);
                break;
            }
            // The matcher fails its page when its heap runs out.
            EXPECT_TRUE(threw || rc == KALO_JBIG2_ERR_MEMORY || rc == KALO_JBIG2_ERR_MATCHER) << rc;
            if (HasFailure()) break;
        }
    }
}

// A matcher's answers that no page can hold are refused with 6, never
// coded nor read past the page: an occurrence whose black pixels reach past
// an edge or lie beyond the page, a class larger than the page, a class the
// matcher left white. White margins past the edge are the reference
// matcher's beside a line's last letter, and are taken.
TEST(DocumentAnalysis, MatcherAnswersNoPageHoldsAreRefused) {
    const uint32_t width = 64, height = 40;
    const Bitmap letter = kalo_test::black_page(6, 8);
    Bitmap padded(10, 8);  // the letter and four white columns to its right
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 6; ++x) padded.set(x, y);
    struct Case {
        const char *name;
        Bitmap bitmap;
        int32_t x, y;
        kalo_jbig2_result rc;
    };
    const Case cases[] = {
        {"on the page", letter, 3, 2, KALO_JBIG2_OK},
        {"a white margin past the right edge", padded, 58, 2, KALO_JBIG2_OK},
        {"ink past the right edge", padded, 59, 2, KALO_JBIG2_ERR_INCONSISTENT},
        {"ink past the bottom", letter, 3, 33, KALO_JBIG2_ERR_INCONSISTENT},
        {"beyond the page", letter, 1000, 1000, KALO_JBIG2_ERR_INCONSISTENT},
        {"a class wider than the page", kalo_test::black_page(65, 2), -1, 0, KALO_JBIG2_ERR_INCONSISTENT},
        {"a class taller than the page", kalo_test::black_page(2, 41), -1, 0, KALO_JBIG2_ERR_INCONSISTENT},
        {"a class left white", Bitmap(5, 5), 3, 2, KALO_JBIG2_ERR_INCONSISTENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two occurrences of a second class beside it, so that the page has
        // shapes to share and to refine.
        std::vector<kalo_test::ScriptedClass> classes = {
            {1, kalo_test::noise_page(9, 12, 0.5, 5), {{10, 20, 20}, {11, 40, 20}}},
            {2, c.bitmap, {}}};
        if (c.x >= 0) classes[1].instances.push_back({20, c.x, c.y});
        kalo_test::MatcherScript script = kalo_test::script_of(classes);
        const kalo_jbig2_matcher_table table = script.table();
        kalo_doc::PageHost host;
        host.memory.matcher_arg1 = &script;
        host.matcher = &table;
        const Bitmap page = kalo_test::compose(classes, width, height);
        for (const uint32_t quality : {255u, 75u}) {
            kalo_doc::DocOptions options;
            options.mode = KALO_JBIG2_DOC_SYMBOL;
            options.quality = quality;
            kalo_doc::AnalysedPage analysed;
            EXPECT_EQ(kalo_doc::analyse_page(
                          options, host, {page.rows.data(), width, height, page.stride(), true, 300, 300}, &analysed),
                      c.rc)
                << quality;
        }
        EXPECT_EQ(script.instances_alive, 0);
    }
}

// A group is coded as its last page comes, and keeps no shape after it; the
// pages after it are the next group's. One dictionary for the whole
// document keeps every shape until it is finished.
TEST(DocumentGroups, AGroupKeepsNoShapeOnceWritten) {
    for (const uint32_t group_pages : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(group_pages);
        kalo_doc::DocOptions options;
        options.group_pages = group_pages;
        kalo_doc::Document doc(options);
        for (uint32_t k = 0; k < 7; ++k) {
            const Bitmap page = kalo_test::glyph_page(160, 60, 3 + k % 2);
            kalo_doc::AnalysedPage analysed;
            ASSERT_EQ(kalo_doc::analyse_page(
                          options, kalo_doc::PageHost{},
                          {page.rows.data(), page.width, page.height, page.stride(), true, 300, 300}, &analysed),
                      KALO_JBIG2_OK);
            ASSERT_EQ(kalo_doc::retemplate_chosen_regions(&analysed), KALO_JBIG2_OK);
            ASSERT_EQ(doc.add(std::move(analysed)), KALO_JBIG2_OK);
            const bool written = group_pages != 0 && (k + 1) % group_pages == 0;
            EXPECT_EQ(doc.shapes_kept() == 0, written) << "page " << k;
        }
        ASSERT_EQ(doc.finish(), KALO_JBIG2_OK);
        EXPECT_EQ(doc.group_count(), group_pages == 0 ? 1u : (7 + group_pages - 1) / group_pages);
        EXPECT_EQ(doc.shapes_kept(), 0u);  // nor any once finished
    }
}

// Pages coded with their group are finished by kalo_jbig2_doc_finish_page
// once each, like the others; the document is the one that
// kalo_jbig2_doc_finish makes. A group whose coding runs out of memory as its
// last page comes fails that page, and the document after it.
TEST(DocumentGroups, PagesCodedWithTheirGroupFinishOnce) {
    std::vector<DocPage> pages;
    for (uint32_t k = 0; k < 5; ++k) pages.push_back({kalo_test::glyph_page(160, 60, 3 + k % 2), 300, 300});
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.group_pages = 2;
    const Encoded whole = encode(pages, options);
    expect_exact(pages, whole);
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    ASSERT_NE(doc, nullptr);
    for (const DocPage &p : pages)
        ASSERT_EQ(kalo_jbig2_doc_add_page(doc, p.bitmap.width, p.bitmap.height, p.bitmap.stride(), 1,
                                          p.bitmap.rows.data(), 300, 300),
                  KALO_JBIG2_OK);
    ASSERT_EQ(kalo_jbig2_doc_begin_finish(doc), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_end_finish(doc), KALO_JBIG2_ERR_NOT_ALLOWED);  // the last page is not coded
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(kalo_jbig2_doc_finish_page(doc, 4 - k), KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_finish_page(doc, 4 - k), KALO_JBIG2_ERR_NOT_ALLOWED);
    }
    ASSERT_EQ(kalo_jbig2_doc_end_finish(doc), KALO_JBIG2_OK);
    for (uint32_t k = 0; k < 5; ++k) {
        const uint8_t *bytes = nullptr;
        size_t n = 0;
        ASSERT_EQ(kalo_jbig2_doc_page_stream(doc, k, &bytes, &n, nullptr), KALO_JBIG2_OK);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), whole.streams[k]);
    }
    kalo_jbig2_doc_destroy(doc);

    // The heap failing at each allocation of the second page's coming in
    // turn, the page that completes the first group.
    kalo_doc::DocOptions internal;
    internal.group_pages = 2;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        kalo_doc::Document failing(internal);
        std::vector<kalo_doc::AnalysedPage> analysed(3);
        for (uint32_t k = 0; k < 3; ++k) {
            const Bitmap &b = pages[k].bitmap;
            ASSERT_EQ(kalo_doc::analyse_page(internal, kalo_doc::PageHost{},
                                             {b.rows.data(), b.width, b.height, b.stride(), true, 300, 300},
                                             &analysed[k]),
                      KALO_JBIG2_OK);
            ASSERT_EQ(kalo_doc::retemplate_chosen_regions(&analysed[k]), KALO_JBIG2_OK);
        }
        ASSERT_EQ(failing.add(std::move(analysed[0])), KALO_JBIG2_OK);
        kalo_test::fail_new_at(n);
        kalo_jbig2_result rc = KALO_JBIG2_ERR_MEMORY;  // as the C functions report a throw
        try {
            rc = failing.add(std::move(analysed[1]));
        } catch (const std::bad_alloc &) {
        }
        const bool failed = kalo_test::new_failed();
        kalo_test::fail_new_at(0);
        const kalo_jbig2_result after = failing.add(std::move(analysed[2]));
        const kalo_jbig2_result finished = failing.finish();
        if (!failed) {
            EXPECT_EQ(rc, KALO_JBIG2_OK);
            EXPECT_EQ(after, KALO_JBIG2_OK);
            EXPECT_EQ(finished, KALO_JBIG2_OK);
            EXPECT_GT(n, 10u);
            break;
        }
        EXPECT_EQ(rc, KALO_JBIG2_ERR_MEMORY);
        EXPECT_EQ(after, KALO_JBIG2_ERR_MEMORY);
        EXPECT_EQ(finished, KALO_JBIG2_ERR_MEMORY);
        if (HasFailure()) break;
    }
}

// A group's page coded apart (Document::code_ready, in whatever thread),
// the heap failing at each allocation of it in turn: the page's coding
// fails, and with it the document (no page is coded, added nor finished
// after it, and the group is never whole).
TEST(DocumentGroups, AFailedPageCodedApartFailsTheDocument) {
    kalo_doc::DocOptions options;
    options.group_pages = 2;
    std::vector<kalo_doc::AnalysedPage> made(3);
    for (uint32_t k = 0; k < 3; ++k) {
        const Bitmap b = kalo_test::glyph_page(160, 60, 3 + k % 2);
        ASSERT_EQ(kalo_doc::analyse_page(options, kalo_doc::PageHost{},
                                         {b.rows.data(), b.width, b.height, b.stride(), true, 200, 200}, &made[k]),
                  KALO_JBIG2_OK);
        ASSERT_EQ(kalo_doc::retemplate_chosen_regions(&made[k]), KALO_JBIG2_OK);
    }
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        kalo_doc::Document doc(options);
        doc.defer_coding();
        std::vector<kalo_doc::AnalysedPage> analysed = made;
        ASSERT_EQ(doc.add(std::move(analysed[0])), KALO_JBIG2_OK);
        ASSERT_EQ(doc.add(std::move(analysed[1])), KALO_JBIG2_OK);
        ASSERT_EQ(doc.pages_ready(), 2u);
        kalo_test::fail_new_at(n);
        const kalo_jbig2_result rc = doc.code_ready(0);
        const bool failed = kalo_test::new_failed();
        kalo_test::fail_new_at(0);
        if (!failed) {
            EXPECT_EQ(rc, KALO_JBIG2_OK);
            EXPECT_EQ(doc.code_ready(1), KALO_JBIG2_OK);
            EXPECT_TRUE(doc.group_coded(0));
            EXPECT_EQ(doc.add(std::move(analysed[2])), KALO_JBIG2_OK);
            EXPECT_EQ(doc.finish(), KALO_JBIG2_OK);
            EXPECT_TRUE(doc.finished());
            EXPECT_GT(n, 10u);
            break;
        }
        EXPECT_EQ(rc, KALO_JBIG2_ERR_MEMORY);
        EXPECT_EQ(doc.code_ready(1), KALO_JBIG2_ERR_MEMORY);
        EXPECT_FALSE(doc.group_coded(0));
        EXPECT_EQ(doc.add(std::move(analysed[2])), KALO_JBIG2_ERR_MEMORY);
        EXPECT_EQ(doc.finish(), KALO_JBIG2_ERR_MEMORY);
        EXPECT_FALSE(doc.finished());
        if (HasFailure()) break;
    }
}

// The PDF writer takes a page only where it can name the page's globals
// and show the page: a globals number it did not give (a negative one, one
// beyond its objects, one of another writer's, an object of its own that is
// no globals stream) and a MediaBox side of 0 or beyond 14 400 points are
// refused and write nothing; the file stays sound. A document with such a
// page writes no PDF.
TEST(DocumentPdf, PagesItCannotNameOrShowAreRefused) {
    const Bitmap page = kalo_test::glyph_page(160, 60, 3);
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(kalo_jbig2_doc_add_page(doc, page.width, page.height, page.stride(), 1, page.rows.data(), 4000000000u,
                                      300),
              KALO_JBIG2_OK);
    ASSERT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
    const uint8_t *stream = nullptr;
    size_t size = 0;
    ASSERT_EQ(kalo_jbig2_doc_page_stream(doc, 0, &stream, &size, nullptr), KALO_JBIG2_OK);
    const uint8_t globals_bytes[] = {0, 0, 0, 0};  // only named, never decoded here

    const std::string path = kalo_test::temp_dir() + "/checked.pdf";
    FILE *other_file = std::fopen((path + ".other").c_str(), "wb");
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(other_file, nullptr);
    EXPECT_EQ(kalo_jbig2_doc_write_pdf(doc, file), KALO_JBIG2_ERR_NOT_ALLOWED);  // 160 pixels at 4e9 dpi: 0 points
    EXPECT_EQ(std::ftell(file), 0);
    kalo_jbig2_pdf *pdf = kalo_jbig2_pdf_begin(file);
    kalo_jbig2_pdf *other = kalo_jbig2_pdf_begin(other_file);
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(kalo_jbig2_pdf_add_page(other, stream, size, 0, 160, 60, 300, 300), KALO_JBIG2_OK);  // objects 4 to 7
    const uint32_t others_globals = kalo_jbig2_pdf_add_globals(other, globals_bytes, sizeof globals_bytes);
    const uint32_t globals = kalo_jbig2_pdf_add_globals(pdf, globals_bytes, sizeof globals_bytes);
    ASSERT_EQ(globals, 4u);
    ASSERT_EQ(others_globals, 8u);
    ASSERT_EQ(kalo_jbig2_pdf_add_page(pdf, stream, size, globals, 160, 60, 300, 300), KALO_JBIG2_OK);  // 5 to 8
    struct Case {
        const char *name;
        uint32_t globals, width, height, x_dpi, y_dpi;
        kalo_jbig2_result rc;
    };
    const Case cases[] = {
        {"negative globals", 0x80000001u, 160, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"globals -1", UINT32_MAX, 160, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"globals beyond the objects", 40, 160, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"another writer's globals", others_globals, 160, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"the page tree", 3, 160, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"an image", 5, 160, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"a zero width", 0, 1, 60, 4000000000u, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"a zero height", globals, 160, 1, 300, 4000000000u, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"a ten-thousandth of a point", 0, 1, 60, 720000, 300, KALO_JBIG2_OK},
        {"below a ten-thousandth of a point", 0, 1, 60, 1500000, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"one pixel at 300 dpi", 0, 1, 1, 300, 300, KALO_JBIG2_OK},
        {"14 400 points", globals, 160, 60000, 300, 300, KALO_JBIG2_OK},
        {"beyond 14 400 points", 0, 60001, 60, 300, 300, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"20 000 pixels at 1 dpi", 0, 160, 20000, 300, 1, KALO_JBIG2_ERR_NOT_ALLOWED},
        {"an unknown resolution", globals, 160, 60, 0, 0, KALO_JBIG2_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::fflush(file);
        const long before = std::ftell(file);
        EXPECT_EQ(kalo_jbig2_pdf_add_page(pdf, stream, size, c.globals, c.width, c.height, c.x_dpi, c.y_dpi), c.rc);
        std::fflush(file);
        if (c.rc != KALO_JBIG2_OK) {
            EXPECT_EQ(std::ftell(file), before);
        }
    }
    EXPECT_EQ(kalo_jbig2_pdf_end(other), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_pdf_end(pdf), KALO_JBIG2_OK);
    std::fclose(other_file);
    std::fclose(file);
    kalo_jbig2_doc_destroy(doc);
    EXPECT_TRUE(kalo_test::run("qpdf --check " + path + " >/dev/null 2>&1")) << "qpdf --check " << path;
    const std::vector<uint8_t> bytes = kalo_test::read_file(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("/JBIG2Globals -"), std::string::npos);
    EXPECT_NE(text.find("/Count 5\n"), std::string::npos);  // the first page and the four taken
}

}  // namespace
