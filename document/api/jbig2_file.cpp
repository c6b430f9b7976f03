// SPDX-License-Identifier: BSD-2-Clause
#include "jbig2_file.h"

#include <sys/types.h>

#include <cerrno>

#include "../common/core_seam.h"
#include "coded_page.h"

namespace kalo_doc {

namespace {

// File header flags (T.88 7.4.2.1.2): bit 1 set, the number of pages is
// unknown, and the field that would hold it is left out.
constexpr uint8_t kUnknownPageCount = 0x02;
constexpr size_t kFlagsAt = 8, kUnknownCountHeaderBytes = 9;

}  // namespace

std::vector<uint8_t> file_header(uint32_t pages) {
    std::vector<uint8_t> header(kalo::kFileHeaderBytes);
    kalo::write_file_header(header.data(), pages);
    if (pages == 0) {
        header[kFlagsAt] |= kUnknownPageCount;
        header.resize(kUnknownCountHeaderBytes);
    }
    return header;
}

Jbig2File::Jbig2File(std::FILE *out, uint32_t pages) : out_(out), declared_(pages) {
    // A pipe cannot tell where it is: that is no error of the caller's.
    const int saved = errno;
    header_at_ = ftello(out);
    errno = saved;
    put(file_header(pages));
}

void Jbig2File::put(const std::vector<uint8_t> &bytes) {
    if (ok_ && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) ok_ = false;
}

bool Jbig2File::accepts(const Document &document, size_t group) const {
    return (document_ == nullptr || document_ == &document) && group == next_group_ && document.group_coded(group) &&
           !document.released(group);
}

bool Jbig2File::add_group(const Document &document, size_t group) {
    if (!accepts(document, group)) return false;
    std::vector<uint8_t> bytes;
    uint32_t counter = counter_, pages = pages_;
    document.append_file_group(bytes, group, &counter, &pages);
    put(bytes);
    counter_ = counter;
    pages_ = pages;
    document_ = &document;
    ++next_group_;
    return true;
}

bool Jbig2File::finish() {
    std::vector<uint8_t> end;
    append_end_of_file(end, counter_);
    put(end);
    if (ok_ && declared_ != 0 && declared_ != pages_) {
        // Only a counted header has the room: the count written again.
        const off_t at = ftello(out_);
        ok_ = header_at_ >= 0 && at >= 0 && fseeko(out_, static_cast<off_t>(header_at_), SEEK_SET) == 0;
        std::vector<uint8_t> counted(kalo::kFileHeaderBytes);
        kalo::write_file_header(counted.data(), pages_);
        put(counted);
        ok_ = ok_ && fseeko(out_, at, SEEK_SET) == 0;
    }
    return std::fflush(out_) == 0 && ok_;
}

}  // namespace kalo_doc
