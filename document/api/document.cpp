// SPDX-License-Identifier: BSD-2-Clause
#include "document.h"

#include <algorithm>

#include "../common/core_seam.h"
#include "../families/page_symbols.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// A dictionary of the book's `shapes`; `*symbols` gets the symbol number
// of each, in the order of `shapes`.
std::vector<const Glyph *> book_shapes(const ShapeBook &book, const std::vector<uint32_t> &numbers) {
    std::vector<const Glyph *> list;
    for (const uint32_t n : numbers) list.push_back(&book.shape(n));
    return list;
}

}  // namespace

ResultCode Document::add(AnalysedPage &&page) {
    if (broken_ != kOk) return broken_;
    // Broken until the page is in, and its group written where it is the
    // last: a throw on the way leaves the records half made.
    broken_ = kalo::kNoMemory;
    const uint32_t per_group = options_.share ? options_.group_pages : 1;
    // A group is decided once written, with its last page.
    if (groups_.empty() || groups_.back().decided) {
        groups_.emplace_back();
        globals_streams_.emplace_back();
        globals_done_.push_back(0);
        globals_claimed_.emplace_back(false);
    }
    Group &group = groups_.back();
    Page added;
    added.entries = group.book.add_page(std::move(page.shapes));
    page.shapes.clear();
    added.page = std::move(page);
    within_.push_back(group.pages.size());
    group.pages.push_back(std::move(added));
    pages_.push_back(groups_.size() - 1);
    coded_.emplace_back();
    page_streams_.emplace_back();
    done_.push_back(kNotCoded);
    broken_ = per_group == 0 || group.pages.size() != per_group ? kOk : write_group(groups_.size() - 1);
    return broken_;
}

ResultCode Document::decide() {
    if (broken_ != kOk) return broken_;
    decided_ = true;
    for (Group &group : groups_)
        if (!group.decided) decide_group(group);
    return kOk;
}

// A group's shared dictionary: coded by whichever of its pages is coded
// first, while the other pages are coded in other threads (they need its
// symbol numbers, not its bytes).
ResultCode Document::code_globals(size_t g) {
    if (globals_claimed_[g].exchange(true)) return kOk;
    Group &group = groups_[g];
    std::vector<uint32_t> symbols;
    if (ResultCode rc = code_dictionary(book_shapes(group.book, group.global_shapes), &group.dictionary, &symbols);
        rc != kOk) {
        return rc;
    }
    if (!group.dictionary.empty()) append_dictionary(globals_streams_[g], 0, 0, group.dictionary);
    globals_done_[g] = 1;
    return kOk;
}

ResultCode Document::code_one(size_t k) {
    if (ResultCode rc = code_globals(pages_[k]); rc != kOk) return rc;
    Group &group = groups_[pages_[k]];
    Page &page = group.pages[within_[k]];
    CodedPage coded;
    coded.group = static_cast<uint32_t>(pages_[k]);
    if (ResultCode rc = code_page(group, page, &coded); rc != kOk) return rc;
    std::vector<uint8_t> stream;
    uint32_t counter = 1;  // after the globals' segment 0
    append_page(stream, coded, 1, &counter, 0);
    page_streams_[k] = std::move(stream);
    coded_[k] = std::move(coded);
    page = Page{};  // what the page kept is coded now
    return kOk;
}

ResultCode Document::code(size_t k) {
    if (done_[k] == kCoded) return kalo::kNotAllowed;
    if (done_[k] == kNotCoded) {
        if (ResultCode rc = code_one(k); rc != kOk) return rc;
    }
    done_[k] = kCoded;
    return kOk;
}

// The group's last page is in: its dictionaries decided and its pages coded
// as finishing would, then let go.
ResultCode Document::write_group(size_t g) {
    Group &group = groups_[g];
    decide_group(group);
    const size_t first = pages_.size() - group.pages.size();
    for (size_t k = first; k < pages_.size(); ++k) {
        if (ResultCode rc = code_one(k); rc != kOk) return rc;
        done_[k] = kCodedWithGroup;
    }
    release(group);
    return kOk;
}

// Everything of a coded group but its coded bytes (the shared
// dictionary's data stays for the JBIG2 file).
void Document::release(Group &group) {
    group.book = ShapeBook{};
    group.pages = std::vector<Page>{};
    group.global_index = std::vector<uint32_t>{};
    group.global_shapes = std::vector<uint32_t>{};
}

size_t Document::shapes_kept() const {
    size_t n = 0;
    for (const Group &group : groups_) n += group.book.size();
    return n;
}

bool Document::complete() {
    auto all = [](const std::vector<uint8_t> &v) {
        return std::all_of(v.begin(), v.end(), [](uint8_t d) { return d != 0; });
    };
    finished_ = all(done_) && all(globals_done_);
    if (finished_)
        for (Group &group : groups_) release(group);
    return finished_;
}

ResultCode Document::finish() {
    if (ResultCode rc = decide(); rc != kOk) return rc;
    for (size_t k = 0; k < pages_.size(); ++k)
        if (ResultCode rc = code(k); rc != kOk) return rc;
    complete();
    return kOk;
}

// Pages whose generic region is smaller than their symbol coding with a
// dictionary of their own: symbol mode only where the shapes that other
// pages share save enough. The saving is taken as that dictionary's bytes
// in proportion to the shared shapes' share of its pixels.
void Document::choose_codings(Group &group) {
    for (Page &page : group.pages) {
        AnalysedPage &p = page.page;
        if (p.generic.empty()) continue;
        uint64_t all = 0, shared = 0;
        for (const BookEntry &e : page.entries) {
            const Glyph &shape = group.book.shape(e.shape);
            const uint64_t area = uint64_t{shape.width} * shape.height;
            all += area;
            if (group.book.pages(e.shape) >= 2) shared += area;
        }
        const double saved = all != 0 ? static_cast<double>(own_dictionaries_bytes(p)) * static_cast<double>(shared) /
                                            static_cast<double>(all)
                                      : 0.0;
        if (static_cast<double>(own_symbol_page_bytes(p)) - saved <
            static_cast<double>(p.generic.size() + kRegionHeaderBytes)) {
            p.generic.clear();
            continue;
        }
        std::vector<uint32_t> left;
        for (const BookEntry &e : page.entries) left.push_back(e.shape);
        std::sort(left.begin(), left.end());
        left.erase(std::unique(left.begin(), left.end()), left.end());
        for (const uint32_t n : left) group.book.leave(n);
        p.symbol_mode = false;
        p.region = std::move(p.generic);
        p.generic.clear();
        p.occurrences.clear();
        page.entries.clear();
    }
}

void Document::decide_group(Group &group) {
    group.decided = true;
    choose_codings(group);
    const ShapeBook &book = group.book;
    std::vector<uint32_t> shared;
    for (uint32_t n = 0; n < book.size(); ++n)
        if (book.pages(n) >= 2) shared.push_back(n);
    std::vector<uint32_t> symbols;
    number_dictionary(book_shapes(book, shared), &symbols);
    group.global_index.assign(book.size(), kNone);
    group.global_shapes.assign(shared.size(), 0);
    for (size_t k = 0; k < shared.size(); ++k) {
        group.global_index[shared[k]] = symbols[k];
        group.global_shapes[symbols[k]] = shared[k];
    }
}

ResultCode Document::code_page(const Group &group, Page &page, CodedPage *out) const {
    const AnalysedPage &p = page.page;
    out->width = p.width;
    out->height = p.height;
    out->x_resolution = p.x_resolution;
    out->y_resolution = p.y_resolution;
    out->symbol_mode = p.symbol_mode;
    out->region = p.region;
    if (!p.symbol_mode || p.occurrences.empty()) return kOk;
    // A page that shares nothing, its own bitmaps in the book: the coding
    // measured when it was analysed is the coding.
    const bool alone = std::all_of(page.entries.begin(), page.entries.end(), [&](const BookEntry &e) {
        return e.added && group.global_index[e.shape] == kNone;
    });
    if (alone && !p.own.dictionary.empty()) {
        out->symbols = p.own;
        return kOk;
    }
    // The page's own shapes: its shapes that no other page has, one for
    // each entry that is not global.
    const ShapeBook &book = group.book;
    std::vector<const Glyph *> own;
    std::vector<uint32_t> own_position(page.entries.size(), kNone);  // by the page's shape number
    for (size_t k = 0; k < page.entries.size(); ++k) {
        if (group.global_index[page.entries[k].shape] != kNone) continue;
        own_position[k] = static_cast<uint32_t>(own.size());
        own.push_back(&book.shape(page.entries[k].shape));
    }
    std::vector<Placed> placed;
    for (const Occurrence &o : p.occurrences) {
        const BookEntry &e = page.entries[o.shape];
        const bool shared = own_position[o.shape] == kNone;
        if (shared) ++out->shared_occurrences;
        placed.push_back(
            {shared, shared ? group.global_index[e.shape] : own_position[o.shape], o.x + e.dx, o.bottom + e.dy});
    }
    out->refers_to_globals = out->shared_occurrences != 0;
    std::vector<const Glyph *> shared;
    if (out->refers_to_globals)
        for (const uint32_t n : group.global_shapes) shared.push_back(&book.shape(n));
    return code_page_symbols(shared, own, placed, p.width, p.height, options_.quality, &out->symbols);
}

std::vector<uint8_t> Document::file() const {
    std::vector<uint8_t> out(kalo::kFileHeaderBytes);
    kalo::write_file_header(out.data(), static_cast<uint32_t>(coded_.size()));
    uint32_t counter = 0;
    size_t next = 0;
    for (size_t g = 0; g < groups_.size(); ++g) {
        uint32_t globals_segment = kNone;
        if (!groups_[g].dictionary.empty()) {
            globals_segment = counter++;
            append_dictionary(out, globals_segment, 0, groups_[g].dictionary);
        }
        for (; next < coded_.size() && coded_[next].group == g; ++next) {
            const auto page = static_cast<uint32_t>(next + 1);
            append_page(out, coded_[next], page, &counter, globals_segment);
            append_end_of_page(out, counter++, page);
        }
    }
    append_end_of_file(out, counter);
    return out;
}

}  // namespace kalo_doc
