// A whole document: its pages as analysed, grouped; at the end the
// dictionaries are decided and every page coded, for a JBIG2 file or for a
// PDF's streams.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysed_page.h"
#include "shape_book.h"

namespace kalo_doc {

// A page as coded at the end: the data parts of its segments.
struct CodedPage {
    uint32_t width = 0, height = 0;
    uint32_t x_resolution = 0, y_resolution = 0;
    uint32_t group = 0;
    bool symbol_mode = false;
    bool refers_to_globals = false;
    uint32_t shared_occurrences = 0;
    SymbolCoding symbols;             // the page's own dictionaries and its text region
    std::vector<uint8_t> region;      // residue or the whole page; empty for none
};

class Document {
public:
    explicit Document(const DocOptions &options) : options_(options) {}
    const DocOptions &options() const { return options_; }

    void add(AnalysedPage &&page);
    // Decides every group's dictionaries; no page may be added afterwards.
    ResultCode decide();
    bool decided() const { return decided_; }
    // Codes page `page` once decided, and its group's global dictionary if
    // no page of the group has: pages at once in several threads, each
    // page once.
    ResultCode code(size_t page);
    // Once every page is coded.
    bool complete();
    // All three in one.
    ResultCode finish();
    bool finished() const { return finished_; }

    size_t page_count() const { return pages_.size(); }
    size_t group_count() const { return groups_.size(); }
    const std::vector<uint8_t> &globals_stream(size_t group) const { return globals_streams_[group]; }
    const std::vector<uint8_t> &page_stream(size_t page) const { return page_streams_[page]; }
    const CodedPage &coded(size_t page) const { return coded_[page]; }
    // The whole document as one JBIG2 file.
    std::vector<uint8_t> file() const;

private:
    struct Page {
        AnalysedPage page;               // its shapes moved into the book
        std::vector<BookEntry> entries;  // for each of its shapes
    };
    struct Group {
        ShapeBook book;
        std::vector<Page> pages;
        std::vector<uint8_t> dictionary;    // the shared shapes' dictionary data; empty for none
        std::vector<uint32_t> global_index; // by book shape: its symbol number, or UINT32_MAX
        std::vector<uint32_t> global_shapes; // by symbol number: the book shape
    };
    static void choose_codings(Group &group);
    void decide_group(Group &group);
    ResultCode code_globals(size_t group);
    ResultCode code_page(const Group &group, Page &page, CodedPage *out) const;

    DocOptions options_;
    std::vector<Group> groups_;
    std::vector<size_t> pages_;  // the group of every page added
    std::vector<size_t> within_; // its place in its group
    bool decided_ = false;
    bool finished_ = false;
    std::vector<uint8_t> done_;  // by page, once coded
    std::vector<uint8_t> globals_done_;  // by group, once its global dictionary is coded
    std::unique_ptr<std::atomic<bool>[]> globals_claimed_;  // by group: a page has taken its coding on
    std::vector<CodedPage> coded_;
    std::vector<std::vector<uint8_t>> page_streams_;     // embedded: page association 1
    std::vector<std::vector<uint8_t>> globals_streams_;  // embedded: segment 0, page 0
};

}  // namespace kalo_doc
