// SPDX-License-Identifier: BSD-2-Clause
// A document's JBIG2 file written a group at a time, as the groups are
// coded: the file header, then each group's global segments and its pages
// (T.88 Annex D.1, sequential organisation), then the end of file. Where
// the pages are not counted yet, the header says so (T.88 7.4.2.1.2), or
// holds a count that the end writes again over it, on a stream that can
// seek back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "document.h"

namespace kalo_doc {

class Jbig2File {
public:
    // Writes the header to `out`: `pages` the count of pages, 0 where it is
    // unknown.
    Jbig2File(std::FILE *out, uint32_t pages);
    // Group `group` of `document`, coded and not let go, the next of the
    // document's groups (from 0, a file holds one document); false, and
    // nothing written, for any other.
    bool accepts(const Document &document, size_t group) const;
    bool add_group(const Document &document, size_t group);
    // The end of file segment, and the count of pages written over the
    // header where it said another; false when a write failed, or the
    // count cannot be mended.
    bool finish();
    bool ok() const { return ok_; }

private:
    void put(const std::vector<uint8_t> &bytes);

    std::FILE *out_;
    uint32_t declared_;     // the header's count of pages; 0: unknown
    int64_t header_at_;     // where the header starts; -1 where the stream cannot tell
    uint32_t counter_ = 0;  // the next segment's number
    uint32_t pages_ = 0;    // written
    const Document *document_ = nullptr;
    size_t next_group_ = 0;
    bool ok_ = true;
};

// The file header (T.88 7.4.2): sequential organisation, with `pages` as
// its count of pages, or "number of pages unknown" and no count for 0.
std::vector<uint8_t> file_header(uint32_t pages);

}  // namespace kalo_doc
