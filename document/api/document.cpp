// SPDX-License-Identifier: BSD-2-Clause
#include "document.h"

#include <algorithm>

#include "../common/core_seam.h"
#include "../families/page_symbols.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// By page of the group, the book's numbers of its shapes.
std::vector<uint32_t> book_numbers(const std::vector<BookEntry> &entries) {
    std::vector<uint32_t> numbers;
    numbers.reserve(entries.size());
    for (const BookEntry &e : entries) numbers.push_back(e.shape);
    return numbers;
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
    if (ResultCode rc = code_shared_dictionaries(group.families, &group.dictionary, &group.refined); rc != kOk)
        return rc;
    uint32_t counter = 0;
    std::vector<uint32_t> segments;
    append_globals(globals_streams_[g], &counter, group.dictionary, group.refined, &segments);
    globals_done_[g] = 1;
    return kOk;
}

ResultCode Document::code_one(size_t k) {
    Group &group = groups_[pages_[k]];
    if (ResultCode rc = plan_group(group); rc != kOk) return rc;
    if (ResultCode rc = code_globals(pages_[k]); rc != kOk) return rc;
    Page &page = group.pages[within_[k]];
    CodedPage coded;
    coded.group = static_cast<uint32_t>(pages_[k]);
    if (ResultCode rc = code_page(group, page, &coded); rc != kOk) return rc;
    std::vector<uint8_t> stream;
    // The globals' segments are 0 and 1 where they are written (decided,
    // while another thread may be coding them); the page's from 1 on
    // after one or none.
    std::vector<uint32_t> globals;
    if (group.families.global_fresh != 0) globals.push_back(0);
    if (!group.families.global_refined.empty()) globals.push_back(1);
    uint32_t counter = std::max<uint32_t>(1, static_cast<uint32_t>(globals.size()));
    append_page(stream, coded, 1, &counter, globals);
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
    group.pages = std::vector<Page>{};
    group.planning.reset();
    group.families = GroupFamilies{};  // points into the book
    group.book = ShapeBook{};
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
// dictionary of their own: symbol mode only where the bases that other
// pages share save enough. The saving is taken as that dictionary's bytes
// in proportion to the share of its pixels in shapes of shared families.
void Document::choose_codings(Group &group, const std::vector<bool> &shared_base) {
    const RefinementPlan &plan = group.families.plan;
    for (Page &page : group.pages) {
        AnalysedPage &p = page.page;
        if (p.generic.empty()) continue;
        uint64_t all = 0, shared = 0;
        for (const BookEntry &e : page.entries) {
            const Glyph &shape = group.book.shape(e.shape);
            const uint64_t area = uint64_t{shape.width} * shape.height;
            all += area;
            if (shared_base[plan.entries[e.shape].base]) shared += area;
        }
        const double saved = all != 0 ? static_cast<double>(own_dictionaries_bytes(p)) * static_cast<double>(shared) /
                                            static_cast<double>(all)
                                      : 0.0;
        if (static_cast<double>(own_symbol_page_bytes(p)) - saved <
            static_cast<double>(p.generic.size() + kRegionHeaderBytes)) {
            p.generic.clear();
            continue;
        }
        std::vector<uint32_t> left = book_numbers(page.entries);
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

// The group's pages are all in: its shapes are planned into families by
// the threads that code its pages (plan_group).
void Document::decide_group(Group &group) {
    const ShapeBook &book = group.book;
    std::vector<const Glyph *> shapes;
    shapes.reserve(book.size());
    for (uint32_t n = 0; n < book.size(); ++n) shapes.push_back(&book.shape(n));
    group.planning = std::make_unique<SharedPlanning>(std::move(shapes));
    group.decided = true;
}

ResultCode Document::plan_group(Group &group) {
    if (!group.planning) return kalo::kNoMemory;  // deciding it failed
    return group.planning->take_part(
        [&group](GroupFamilies &&families) { decide_families(group, std::move(families)); });
}

// The group's shapes in families across its pages; the bases that two or
// more of its symbol pages use, shared.
void Document::decide_families(Group &group, GroupFamilies &&families) {
    group.families = std::move(families);
    const auto pages_of = [&] {
        std::vector<std::vector<uint32_t>> pages;
        for (const Page &page : group.pages)
            if (!page.entries.empty()) pages.push_back(book_numbers(page.entries));
        return pages;
    };
    // Which bases would be shared with every page in symbol mode, for the
    // pages still to choose; then those their choice leaves.
    share_bases(&group.families, pages_of());
    std::vector<bool> shared_base(group.families.global_symbol.size());
    for (size_t b = 0; b < shared_base.size(); ++b) shared_base[b] = group.families.global_symbol[b] != kNone;
    choose_codings(group, shared_base);
    share_bases(&group.families, pages_of());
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
    PageFamilies families = page_families(group.families, book_numbers(page.entries));
    const bool measured = !p.own.text.empty();
    // A page that shares no base: the coding measured when it was analysed
    // is the coding.
    if (!families.refers_to_globals && measured) {
        out->symbols = p.own;
        return kOk;
    }
    std::vector<Placed> placed;
    placed.reserve(p.occurrences.size());
    for (const Occurrence &o : p.occurrences) {
        const BookEntry &e = page.entries[o.shape];
        placed.push_back({false, families.own_of[o.shape], o.x + e.dx, o.bottom + e.dy});
    }
    const std::vector<const Glyph *> none;
    const std::vector<const Glyph *> &shared = families.refers_to_globals ? group.families.global_shapes : none;
    // Lossy, each shape's isolated noise toward its base across pages is
    // taken out under the one-page rule and its check.
    SymbolCoding coding;
    if (ResultCode rc = code_page_families(shared, families.global_symbol, families.own, placed, p.width, p.height,
                                           options_.quality, families.plan, &coding);
        rc != kOk) {
        return rc;
    }
    // A page the shared bases do not make smaller keeps its own.
    if (measured && symbol_segments_bytes(p.own) <= symbol_segments_bytes(coding)) {
        out->symbols = p.own;
        return kOk;
    }
    out->symbols = std::move(coding);
    out->refers_to_globals = families.refers_to_globals;
    if (out->refers_to_globals) {
        const RefinementPlan &plan = families.plan;
        for (const Occurrence &o : p.occurrences)
            if (families.global_symbol[plan.entries[families.own_of[o.shape]].base] != kNone)
                ++out->shared_occurrences;
    }
    return kOk;
}

std::pair<size_t, size_t> Document::group_pages(size_t group) const {
    // Groups are runs of pages in the order added.
    const auto first = std::lower_bound(pages_.begin(), pages_.end(), group);
    const auto end = std::upper_bound(first, pages_.end(), group);
    return {static_cast<size_t>(first - pages_.begin()), static_cast<size_t>(end - pages_.begin())};
}

bool Document::group_coded(size_t group) const {
    if (group >= groups_.size() || !groups_[group].decided || globals_done_[group] == 0) return false;
    const auto [first, end] = group_pages(group);
    for (size_t k = first; k < end; ++k)
        if (done_[k] == kNotCoded) return false;
    return true;
}

void Document::release_coded(size_t group) {
    if (released(group)) return;
    const auto [first, end] = group_pages(group);
    if (released_.size() <= group) {
        released_.resize(group + 1, 0);
        released_globals_sizes_.resize(group + 1, 0);
    }
    if (released_page_sizes_.size() < end) released_page_sizes_.resize(end, 0);
    for (size_t k = first; k < end; ++k) {
        released_page_sizes_[k] = page_streams_[k].size();
        page_streams_[k] = std::vector<uint8_t>{};
        // What the page is, not how it is coded.
        coded_[k].symbols = SymbolCoding{};
        coded_[k].region = std::vector<uint8_t>{};
    }
    released_globals_sizes_[group] = globals_streams_[group].size();
    globals_streams_[group] = std::vector<uint8_t>{};
    groups_[group].dictionary = std::vector<uint8_t>{};
    groups_[group].refined = std::vector<uint8_t>{};
    released_[group] = 1;
}

size_t Document::page_stream_size(size_t page) const {
    return released(pages_[page]) ? released_page_sizes_[page] : page_streams_[page].size();
}

size_t Document::globals_size(size_t group) const {
    return released(group) ? released_globals_sizes_[group] : globals_streams_[group].size();
}

void Document::append_file_group(std::vector<uint8_t> &out, size_t group, uint32_t *counter, uint32_t *page) const {
    std::vector<uint32_t> globals;
    append_globals(out, counter, groups_[group].dictionary, groups_[group].refined, &globals);
    const auto [first, end] = group_pages(group);
    for (size_t k = first; k < end; ++k) {
        const uint32_t number = ++*page;
        append_page(out, coded_[k], number, counter, globals);
        append_end_of_page(out, (*counter)++, number);
    }
}

}  // namespace kalo_doc
