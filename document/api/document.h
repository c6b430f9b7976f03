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
#include <mutex>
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

    // Adds the next page. A group of group_pages pages is decided as soon
    // as its last page is in; unless its coding is deferred, it is coded
    // there too, and all it kept let go but its coded bytes: its pages'
    // shapes are no use to the pages after it. A failure there is the
    // document's: no page is added nor finished after it.
    ResultCode add(AnalysedPage &&page);
    // From the first page on: a group decided is left for code_ready() in
    // the caller's threads, and let go by the thread that codes its last
    // page.
    void defer_coding() { deferred_ = true; }
    bool deferred() const { return deferred_; }
    // Pages whose group is decided: 0 to pages_ready() - 1. Any thread.
    size_t pages_ready() const;
    // Codes page `page` of a decided group in any thread, while pages are
    // added in another: each page once (kNotAllowed for one not ready or
    // taken already). A failure is the document's.
    ResultCode code_ready(size_t page);
    // Takes part in planning the group of ready page `page` without waiting
    // for the other threads' parts: `*announced` for the one call that
    // finds the group planned first, after which its pages are coded
    // without waiting. A failure is the document's.
    ResultCode plan_ready(size_t page, bool *announced);
    // Whether group `group` is there with its pages and its global
    // dictionary all coded: its streams are whole, and may be written.
    // Any thread.
    bool group_coded(size_t group) const;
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
    const std::vector<uint8_t> &globals_stream(size_t group) const { return groups_[group].globals_stream; }
    const std::vector<uint8_t> &page_stream(size_t page) const {
        return groups_[pages_[page]].streams[within_[page]];
    }
    const CodedPage &coded(size_t page) const { return groups_[pages_[page]].coded[within_[page]]; }

    // Writing a group as soon as it is coded, while later pages come in
    // (from the thread that adds them).
    size_t group_of(size_t page) const { return pages_[page]; }
    // The pages of group `group`: from the first to one past the last.
    std::pair<size_t, size_t> group_pages(size_t group) const;
    // Lets go of a coded group's bytes once they are written: its streams
    // are empty from then on; its pages' facts and the streams' sizes stay.
    void release_coded(size_t group);
    bool released(size_t group) const { return group < groups_.size() && groups_[group].released; }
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
    // A page's coding: not yet; being coded; coded by code(); coded before
    // finishing (with its group as added, or by code_ready), for code() to
    // report once.
    enum Done : uint8_t { kNotCoded, kCoding, kCoded, kCodedEarly };
    struct Group {
        ShapeBook book;
        std::vector<Page> pages;
        std::unique_ptr<SharedPlanning> planning;  // once decided
        GroupFamilies families;                    // over the book's shapes, by their numbers, once planned
        std::vector<uint8_t> dictionary;           // the shared bases' dictionary data; empty for none
        std::vector<uint8_t> refined;              // the shared dictionary of refined symbols; empty for none
        bool decided = false;
        bool unplanned = false;  // one page, whose coding its families would not change
        // By page of the group, grown only until it is decided.
        std::deque<std::atomic<uint8_t>> done;  // Done
        std::vector<CodedPage> coded;
        std::vector<std::vector<uint8_t>> streams;  // embedded: page association 1
        std::vector<uint8_t> globals_stream;        // embedded: segment 0, page 0
        std::atomic<bool> globals_claimed{false};   // a page has taken its coding on
        std::atomic<bool> globals_done{false};
        std::atomic<size_t> left{0};         // pages not coded yet, once decided
        std::atomic<bool> coded_all{false};  // every page and the globals, all it kept let go
        std::atomic<bool> announced{false};
        size_t first = 0;  // its first page's number in the document
        // Once written and let go (release_coded): the sizes its streams had.
        bool released = false;
        std::vector<size_t> stream_sizes;
        size_t globals_size = 0;
    };
    static void choose_codings(Group &group, const std::vector<bool> *shared_base);
    void decide_group(Group &group);
    static bool planning_needless(Group &group);
    ResultCode plan_group(Group &group);
    static void decide_families(Group &group, GroupFamilies &&families);
    static ResultCode code_globals(Group &group);
    ResultCode code_page(const Group &group, Page &page, CodedPage *out) const;
    ResultCode code_one(Group &group, size_t within);
    ResultCode take_and_code(Group &group, size_t within, Done done, uint8_t *state);
    ResultCode write_group(size_t group);
    static void release(Group &group);
    Group &locate(size_t page, size_t *within) const;

    DocOptions options_;
    bool deferred_ = false;
    // Grown by add; looked up under index_ by threads that code pages.
    mutable std::mutex index_;
    mutable std::deque<Group> groups_;  // never moved: their plans point into their books
    std::vector<size_t> pages_;         // the group of every page added
    std::vector<size_t> within_;        // its place in its group
    size_t ready_ = 0;                  // pages whose group is decided, under index_
    bool decided_ = false;
    bool finished_ = false;
    ResultCode broken_ = 0;              // adding a page failed: its group's coding, or a throw half way
    std::atomic<ResultCode> failed_{0};  // coding a page failed, in whatever thread
};

}  // namespace kalo_doc
