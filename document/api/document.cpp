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
    if (const ResultCode failed = failed_.load(); failed != kOk) return failed;
    // Broken until the page is in, and its group written where it is the
    // last: a throw on the way leaves the records half made.
    broken_ = kalo::kNoMemory;
    const uint32_t per_group = options_.share ? options_.group_pages : 1;
    // A group is decided with its last page.
    if (groups_.empty() || groups_.back().decided) {
        const std::lock_guard<std::mutex> lock(index_);
        groups_.emplace_back();
        groups_.back().first = pages_.size();
    }
    Group &group = groups_.back();
    Page added;
    added.entries = group.book.add_page(std::move(page.shapes), page.occurrences);
    page.shapes.clear();
    added.page = std::move(page);
    group.pages.push_back(std::move(added));
    group.done.emplace_back(kNotCoded);
    group.coded.emplace_back();
    group.streams.emplace_back();
    {
        const std::lock_guard<std::mutex> lock(index_);
        within_.push_back(group.pages.size() - 1);
        pages_.push_back(groups_.size() - 1);
    }
    group.coded.back().group = static_cast<uint32_t>(groups_.size() - 1);
    if (per_group == 0 || group.pages.size() != per_group) {
        broken_ = kOk;
    } else if (deferred_) {
        decide_group(group);
        broken_ = kOk;
    } else {
        broken_ = write_group(groups_.size() - 1);
    }
    return broken_;
}

ResultCode Document::decide() {
    if (broken_ != kOk) return broken_;
    decided_ = true;
    for (Group &group : groups_)
        if (!group.decided) decide_group(group);
    return failed_.load();
}

size_t Document::pages_ready() const {
    const std::lock_guard<std::mutex> lock(index_);
    return ready_;
}

Document::Group &Document::locate(size_t page, size_t *within) const {
    const std::lock_guard<std::mutex> lock(index_);
    *within = within_[page];
    return groups_[pages_[page]];
}

bool Document::group_coded(size_t g) const {
    Group *group = nullptr;
    {
        const std::lock_guard<std::mutex> lock(index_);
        if (g >= groups_.size()) return false;
        group = &groups_[g];
    }
    return group->decided && group->coded_all.load(std::memory_order_acquire);
}

// A group's shared dictionary: coded by whichever of its pages is coded
// first, while the other pages are coded in other threads (they need its
// symbol numbers, not its bytes).
ResultCode Document::code_globals(Group &group) {
    if (group.globals_claimed.exchange(true)) return kOk;
    if (ResultCode rc = code_shared_dictionaries(group.families, &group.dictionary, &group.refined); rc != kOk)
        return rc;
    uint32_t counter = 0;
    std::vector<uint32_t> segments;
    append_globals(group.globals_stream, &counter, group.dictionary, group.refined, &segments);
    group.globals_done = true;
    return kOk;
}

// Codes the group's page `w`; the thread that codes its last page lets the
// group go, where the caller codes the pages.
ResultCode Document::code_one(Group &group, size_t w) {
    ResultCode rc = plan_group(group);
    if (rc == kOk) rc = code_globals(group);
    if (rc != kOk) return rc;
    Page &page = group.pages[w];
    CodedPage coded;
    coded.group = group.coded[w].group;
    if (rc = code_page(group, page, &coded); rc != kOk) return rc;
    std::vector<uint8_t> stream;
    // The globals' segments are 0 and 1 where they are written (decided,
    // while another thread may be coding them); the page's from 1 on
    // after one or none.
    std::vector<uint32_t> globals;
    if (group.families.global_fresh != 0) globals.push_back(0);
    if (!group.families.global_refined.empty()) globals.push_back(1);
    uint32_t counter = std::max<uint32_t>(1, static_cast<uint32_t>(globals.size()));
    append_page(stream, coded, 1, &counter, globals);
    group.streams[w] = std::move(stream);
    group.coded[w] = std::move(coded);
    page = Page{};  // what the page kept is coded now
    if (group.left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (deferred_) release(group);
        group.coded_all.store(true, std::memory_order_release);  // its bytes are whole, to be written
    }
    return kOk;
}

// Codes the group's page `w` where no thread has taken it yet, leaving it
// `done`, or not coded on a failure; else `*state` is what it was.
ResultCode Document::take_and_code(Group &group, size_t w, Done done, uint8_t *state) {
    *state = kNotCoded;
    if (!group.done[w].compare_exchange_strong(*state, kCoding)) return kOk;
    ResultCode rc = kalo::kNoMemory;
    try {
        rc = code_one(group, w);
    } catch (...) {
        group.done[w] = kNotCoded;
        throw;
    }
    group.done[w] = rc == kOk ? done : kNotCoded;
    return rc;
}

// A page that fails leaves the document failed; its bytes are not kept.
ResultCode Document::code_ready(size_t k) {
    if (const ResultCode failed = failed_.load(); failed != kOk) return failed;
    if (k >= pages_ready()) return kalo::kNotAllowed;
    size_t w = 0;
    Group &group = locate(k, &w);
    uint8_t state = kNotCoded;
    ResultCode rc = kalo::kNoMemory;
    try {
        rc = take_and_code(group, w, kCodedEarly, &state);
    } catch (...) {
        rc = kalo::kNoMemory;
    }
    if (state != kNotCoded) return kalo::kNotAllowed;  // taken already
    if (rc != kOk) {
        ResultCode none = kOk;
        failed_.compare_exchange_strong(none, rc);
    }
    return rc;
}

ResultCode Document::plan_ready(size_t k, bool *announced) {
    *announced = false;
    if (const ResultCode failed = failed_.load(); failed != kOk) return failed;
    if (k >= pages_ready()) return kalo::kNotAllowed;
    size_t w = 0;
    Group &group = locate(k, &w);
    bool planned = true;
    ResultCode rc = kOk;
    if (!group.unplanned) {
        if (!group.planning) return kalo::kNoMemory;  // deciding it failed
        try {
            rc = group.planning->help(
                [&group](GroupFamilies &&families) { decide_families(group, std::move(families)); }, &planned);
        } catch (...) {
            rc = kalo::kNoMemory;
        }
    }
    if (rc != kOk) {
        ResultCode none = kOk;
        failed_.compare_exchange_strong(none, rc);
        return rc;
    }
    *announced = planned && !group.announced.exchange(true);
    return kOk;
}

ResultCode Document::code(size_t k) {
    if (const ResultCode failed = failed_.load(); failed != kOk) return failed;
    size_t w = 0;
    Group &group = locate(k, &w);
    uint8_t state = kNotCoded;
    const ResultCode rc = take_and_code(group, w, kCoded, &state);
    if (state == kNotCoded) return rc;
    if (state != kCodedEarly) return kalo::kNotAllowed;  // coded, or being coded
    group.done[w] = kCoded;
    return kOk;
}

// The group's last page is in: its dictionaries decided and its pages coded
// as finishing would, then let go.
ResultCode Document::write_group(size_t g) {
    Group &group = groups_[g];
    decide_group(group);
    for (size_t w = 0; w < group.pages.size(); ++w) {
        if (ResultCode rc = code_one(group, w); rc != kOk) return rc;
        group.done[w] = kCodedEarly;
    }
    release(group);
    return kOk;
}

// Everything of a coded group but its coded bytes (the shared
// dictionary's data stays for the JBIG2 file).
// Its planning stays, for a thread that takes part in it late (what it
// holds of the shapes is not read once the group is decided).
void Document::release(Group &group) {
    group.pages = std::vector<Page>{};
    group.families = GroupFamilies{};  // points into the book
    group.book = ShapeBook{};
}

size_t Document::shapes_kept() const {
    size_t n = 0;
    for (const Group &group : groups_) n += group.book.size();
    return n;
}

bool Document::complete() {
    if (failed_.load() != kOk) return false;
    finished_ = std::all_of(groups_.begin(), groups_.end(), [](const Group &group) {
        return group.globals_done && std::all_of(group.done.begin(), group.done.end(),
                                                 [](const auto &d) { return d == kCoded || d == kCodedEarly; });
    });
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
// Without `shared_base`, none is shared.
void Document::choose_codings(Group &group, const std::vector<bool> *shared_base) {
    const RefinementPlan &plan = group.families.plan;
    for (Page &page : group.pages) {
        AnalysedPage &p = page.page;
        if (p.generic.empty()) continue;
        uint64_t all = 0, shared = 0;
        for (const BookEntry &e : page.entries) {
            const Glyph &shape = group.book.shape(e.shape);
            const uint64_t area = uint64_t{shape.width} * shape.height;
            all += area;
            if (shared_base != nullptr && (*shared_base)[plan.entries[e.shape].base]) shared += area;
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
    group.left = group.pages.size();
    group.unplanned = planning_needless(group);
    if (!group.unplanned) group.planning = std::make_unique<SharedPlanning>(std::move(shapes));
    group.decided = true;
    const std::lock_guard<std::mutex> lock(index_);
    ready_ = pages_.size();
}

// A group of one page shares nothing: its families would change its coding
// only where the analysis did not measure one. Its choice is made as with
// nothing shared (and leaves it measured: in symbol mode as it was, or not).
bool Document::planning_needless(Group &group) {
    if (group.pages.size() != 1) return false;
    const AnalysedPage &p = group.pages[0].page;
    if (p.symbol_mode && !p.occurrences.empty() && p.own.text.empty()) return false;
    choose_codings(group, nullptr);
    return true;
}

ResultCode Document::plan_group(Group &group) {
    if (group.unplanned) return kOk;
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
    choose_codings(group, &shared_base);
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
    if (group.unplanned) {
        out->symbols = p.own;
        return kOk;
    }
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
    const Group &g = groups_[group];
    return {g.first, g.first + g.coded.size()};
}

void Document::release_coded(size_t group) {
    if (released(group)) return;
    Group &g = groups_[group];
    g.stream_sizes.resize(g.streams.size());
    for (size_t w = 0; w < g.streams.size(); ++w) {
        g.stream_sizes[w] = g.streams[w].size();
        g.streams[w] = std::vector<uint8_t>{};
        // What the page is, not how it is coded.
        g.coded[w].symbols = SymbolCoding{};
        g.coded[w].region = std::vector<uint8_t>{};
    }
    g.globals_size = g.globals_stream.size();
    g.globals_stream = std::vector<uint8_t>{};
    g.dictionary = std::vector<uint8_t>{};
    g.refined = std::vector<uint8_t>{};
    g.released = true;
}

size_t Document::page_stream_size(size_t page) const {
    const Group &g = groups_[pages_[page]];
    return g.released ? g.stream_sizes[within_[page]] : g.streams[within_[page]].size();
}

size_t Document::globals_size(size_t group) const {
    const Group &g = groups_[group];
    return g.released ? g.globals_size : g.globals_stream.size();
}

void Document::append_file_group(std::vector<uint8_t> &out, size_t group, uint32_t *counter, uint32_t *page) const {
    const Group &g = groups_[group];
    std::vector<uint32_t> globals;
    append_globals(out, counter, g.dictionary, g.refined, &globals);
    for (const CodedPage &coded : g.coded) {
        const uint32_t number = ++*page;
        append_page(out, coded, number, counter, globals);
        append_end_of_page(out, (*counter)++, number);
    }
}

}  // namespace kalo_doc
