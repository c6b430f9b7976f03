// The pages of a TIFF as the reading thread walks them: one libtiff handle
// reads each directory once, in chain order, and each page's claims are
// checked against the file before anything is allocated for its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiff_handle.h"
#include "tiff_pages.h"

namespace kalo_tool {

struct TiffPage {
    uint64_t directory = 0;  // where the page's directory starts
    uint32_t width = 0, height = 0;
};

class TiffReader {
public:
    explicit TiffReader(const std::vector<uint8_t> &bytes);  // `bytes` outlive the reader
    size_t count() const { return chain_.directories.size(); }
    const TiffChain &chain() const { return chain_; }

    // The next page, checked: true with it; false at the end (`reason`
    // empty) or with the reason why the page cannot be read ("out of
    // memory" where an allocation failed).
    bool next(TiffPage *page, std::string *reason);

private:
    const std::vector<uint8_t> &bytes_;
    TiffChain chain_;
    std::unique_ptr<TiffHandle> handle_;
    size_t next_ = 0;
};

// Why a directory's page cannot be decoded from what the file holds
// (a compression libtiff cannot decode, or a claim of more pixels than its
// strips can hold); empty where it can be tried.
std::string tiff_page_refusal(TIFF *tiff, uint64_t file_size);

}  // namespace kalo_tool
