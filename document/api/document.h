// SPDX-License-Identifier: BSD-2-Clause
// A whole document: its pages as analysed, grouped; at the end the
// dictionaries are decided and every page coded, for a JBIG2 file or for a
// PDF's streams.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "../families/group_families.h"
#include "../page/page_record.h"
#include "../page/shape_book.h"
#include "coded_page.h"
#include "shared_planning.h"

namespace kalo_doc {

class Document {
public:
    explicit Document(const DocOptions &options) : options_(options) {}
    const DocOptions &options() const { return options_; }

    // Adds the next page. A group of group_pages pages is decided and coded
    // as soon as its last page is in, and all it kept let go but its coded
    // bytes: its pages' shapes are no use to the pages after it. A failure
    // there is the document's: no page is added nor finished after it.
    ResultCode add(AnalysedPage &&page);
    // Decides every group's dictionaries not decided yet; no page may be
    // added afterwards.
    ResultCode decide();
    bool decided() const { return decided_; }
    // Codes page `page` once decided, and its group's global dictionary if
    // no page of the group has: pages at once in several threads, each
    // page once.
    ResultCode code(size_t page);
    // Once every page is coded (by code, or with its group as it was added).
    bool complete();
    // All three in one.
    ResultCode finish();
    bool finished() const { return finished_; }

    size_t page_count() const { return pages_.size(); }
    // The shapes the document holds for the pages still to be coded.
    size_t shapes_kept() const;
    size_t group_count() const { return groups_.size(); }
    const std::vector<uint8_t> &globals_stream(size_t group) const { return globals_streams_[group]; }
    const std::vector<uint8_t> &page_stream(size_t page) const { return page_streams_[page]; }
    const CodedPage &coded(size_t page) const { return coded_[page]; }

    // Writing a group as soon as it is coded, while later pages come in.
    size_t group_of(size_t page) const { return pages_[page]; }
    // The pages of group `group`: from the first to one past the last.
    std::pair<size_t, size_t> group_pages(size_t group) const;
    // Whether group `group` is there with its pages and its global
    // dictionary all coded: its streams are whole, and may be written.
    bool group_coded(size_t group) const;
    // Lets go of a coded group's bytes once they are written: its streams
    // are empty from then on; its pages' facts and the streams' sizes stay.
    void release_coded(size_t group);
    bool released(size_t group) const { return group < released_.size() && released_[group] != 0; }
    size_t page_stream_size(size_t page) const;
    size_t globals_size(size_t group) const;
    // Group `group`'s part of a JBIG2 file (T.88 Annex D.1, sequential):
    // its global segments, then each page's segments and its end of page;
    // segments numbered from `*counter` and pages from `*page` on, both
    // advanced past the group.
    void append_file_group(std::vector<uint8_t> &out, size_t group, uint32_t *counter, uint32_t *page) const;

private:
    struct Page {
        AnalysedPage page;               // its shapes moved into the book
        std::vector<BookEntry> entries;  // for each of its shapes
    };
    struct Group {
        ShapeBook book;
        std::vector<Page> pages;
        std::unique_ptr<SharedPlanning> planning;  // once decided, until its pages are coded
        GroupFamilies families;                    // over the book's shapes, by their numbers, once planned
        std::vector<uint8_t> dictionary;           // the shared bases' dictionary data; empty for none
        std::vector<uint8_t> refined;              // the shared dictionary of refined symbols; empty for none
        bool decided = false;
    };
    // A page's coding: not yet; coded by code(); coded with its group, for
    // code() to report once.
    enum Done : uint8_t { kNotCoded, kCoded, kCodedWithGroup };
    static void choose_codings(Group &group, const std::vector<bool> &shared_base);
    void decide_group(Group &group);
    ResultCode plan_group(Group &group);
    static void decide_families(Group &group, GroupFamilies &&families);
    ResultCode code_globals(size_t group);
    ResultCode code_page(const Group &group, Page &page, CodedPage *out) const;
    ResultCode code_one(size_t page);
    ResultCode write_group(size_t group);
    static void release(Group &group);

    DocOptions options_;
    std::deque<Group> groups_;    // never moved: their plans point into their books
    std::vector<size_t> pages_;   // the group of every page added
    std::vector<size_t> within_;  // its place in its group
    bool decided_ = false;
    bool finished_ = false;
    ResultCode broken_ = 0;                          // adding a page failed: its group's coding, or a throw half way
    std::vector<uint8_t> done_;                      // by page: Done
    std::vector<uint8_t> globals_done_;              // by group, once its global dictionary is coded
    std::deque<std::atomic<bool>> globals_claimed_;  // by group: a page has taken its coding on
    std::vector<CodedPage> coded_;
    std::vector<std::vector<uint8_t>> page_streams_;     // embedded: page association 1
    std::vector<std::vector<uint8_t>> globals_streams_;  // embedded: segment 0, page 0
    // Of the groups written and let go (release_coded), grown as they are:
    // by group, and the sizes their streams had, by page and by group.
    std::vector<uint8_t> released_;
    std::vector<size_t> released_page_sizes_, released_globals_sizes_;
};

}  // namespace kalo_doc
