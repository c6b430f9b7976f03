// SPDX-License-Identifier: BSD-2-Clause
// The PDF writer: to a file in a scratch folder, then to a "full device"
// (a file size limit that the input picks, so that some write fails part way
// through). A written file must be a PDF whose cross-reference entries point
// at their objects and whose image decodes with its globals to the page (at
// quality 255 exactly); a failed write must return 3 and leave no file.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoders.h"
#include "fuzz_input.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

using kalo_fuzz::require;

namespace {

// Comparing `at` with the size first keeps the subtraction from wrapping, so an offset parsed from
// the file may be any number and simply gives false.
bool starts_with_at(const std::vector<uint8_t> &file, size_t at, const std::string &text) {
    return at <= file.size() && file.size() - at >= text.size() &&
           std::memcmp(file.data() + at, text.data(), text.size()) == 0;
}

// Gives the position from the start of the file, not from `from`, or npos when the text is absent.
// `from` must not exceed the file's size; the callers pass 0 or a position already matched.
size_t find(const std::vector<uint8_t> &file, const std::string &text, size_t from = 0) {
    const auto it = std::search(file.begin() + static_cast<long>(from), file.end(), text.begin(), text.end());
    return it == file.end() ? std::string::npos : static_cast<size_t>(it - file.begin());
}

// The bytes of object `number`'s stream, located through the
// cross-reference table and the object's /Length.
std::vector<uint8_t> stream_of(const std::vector<uint8_t> &file, int number, size_t xref) {
    // The table's two heading lines take 9 bytes and each entry 20, so object 4's entry starts at
    // xref + 9 + 80 = xref + 89.
    const size_t entry = xref + std::strlen("xref\n0 9\n") + 20 * static_cast<size_t>(number);
    require(entry + 20 <= file.size(), "cross-reference entry inside the file");
    // The entry begins with its offset padded with zeros; base 10 is spelled out so that the
    // padding is not read as octal, and parsing stops at the space after the digits.
    const size_t offset = std::strtoul(reinterpret_cast<const char *>(file.data() + entry), nullptr, 10);
    require(starts_with_at(file, offset, std::to_string(number) + " 0 obj\n"), "entry points at its object");
    const size_t length_at = find(file, "/Length ", offset);
    require(length_at != std::string::npos, "stream has a length");
    const size_t length = std::strtoul(reinterpret_cast<const char *>(file.data() + length_at + 8), nullptr, 10);
    // Searching from /Length on meets the opening keyword before the "stream\n" inside
    // "endstream\n". The 7 added below is the keyword's own length.
    const size_t start = find(file, "stream\n", length_at);
    require(start != std::string::npos && start + 7 + length <= file.size(), "stream inside the file");
    // The end comes from the length alone, never from a search, so coded data that happens to
    // contain "endstream" does not cut the stream short.
    require(starts_with_at(file, start + 7 + length, "\nendstream\n"), "stream ends where its length says");
    return std::vector<uint8_t>(file.begin() + static_cast<long>(start + 7),
                                file.begin() + static_cast<long>(start + 7 + length));
}

void check_pdf(const std::vector<uint8_t> &file, const kalo_fuzz::FuzzPage &page, bool exact) {
    require(starts_with_at(file, 0, "%PDF-1.4\n"), "PDF header");
    const size_t startxref = find(file, "startxref\n");
    require(startxref != std::string::npos, "startxref present");
    const size_t xref = std::strtoul(reinterpret_cast<const char *>(file.data() + startxref + 10), nullptr, 10);
    require(starts_with_at(file, xref, "xref\n0 9\n"), "startxref points at the table");
    // "0 9" announces objects 0 to 8; entry 0 heads the list of free objects and has no object to
    // point at.
    for (int k = 1; k <= 8; ++k) {
        const size_t entry = xref + 9 + 20 * static_cast<size_t>(k);
        const size_t offset = std::strtoul(reinterpret_cast<const char *>(file.data() + entry), nullptr, 10);
        require(starts_with_at(file, offset, std::to_string(k) + " 0 obj\n"), "every entry points at its object");
    }
    const std::optional<kalo_test::Bitmap> decoded =
        kalo_test::decode_jbig2_embedded(stream_of(file, 5, xref), stream_of(file, 4, xref));
    require(decoded.has_value(), "image decodes with its globals");
    // Checked at every quality, since lossy coding may change pixels but not the size.
    require(decoded->width == page.page.width && decoded->height == page.page.height, "image has the page's size");
    if (exact) require(*decoded == page.visible, "image decodes to the page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // By default this signal kills the process when a write passes the file size limit; ignored,
    // the write fails with an error the library can report. Being static, the call is made once
    // per process.
    static const bool ignore_size_signal = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    require(ignore_size_signal, "SIGXFSZ ignored");
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    const int32_t mode = settings & 3;  // only 1 may write
    const uint32_t quality = in.byte();
    const uint32_t limit_share = in.byte();  // of 256 of the file's size
    const kalo_fuzz::FuzzPage page = kalo_fuzz::read_page(in, 1024, 256);

    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    require(e != nullptr, "encoder created");
    kalo_jbig2_enc_set_compression_mode(e, mode);
    kalo_jbig2_enc_set_output_mode(e, settings >> 2);  // never consulted
    // The result is dropped because modes other than 1 refuse a quality; round_trip_fuzzer.cpp
    // checks that rule.
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    const std::string path = kalo_fuzz::scratch_dir() + "/page.pdf";
    // The path is the same on every run, so a file left there earlier could pass for this run's
    // output.
    std::remove(path.c_str());
    // Both writes go through the same encoder with the same arguments, which lets the size of the
    // first file set the limit for the second.
    auto write = [&] {
        return kalo_jbig2_enc_img_compress_bw_to_pdf(e, page.page.height, page.page.width, page.bytes_per_row, 300,
                                                     page.black_is_one, page.raster.data(), path.c_str());
    };
    const kalo_jbig2_result rc = write();
    if (mode != 1) {
        require(rc == KALO_JBIG2_ERR_NOT_ALLOWED, "PDF refused outside mode 1");
        require(kalo_test::read_file(path).empty(), "no file written");
    } else {
        require(rc == KALO_JBIG2_OK, "PDF written");
        const std::vector<uint8_t> file = kalo_test::read_file(path);
        check_pdf(file, page, quality == 255);

        // The same page onto a device that fills up part way.
        std::remove(path.c_str());
        rlimit saved{};
        require(getrlimit(RLIMIT_FSIZE, &saved) == 0, "file size limit read");
        // Only the soft limit is lowered; with the hard limit untouched, an unprivileged process
        // can raise it back afterwards.
        rlimit full = saved;
        // The share is at most 255, so the limit is always below the file's size and the write
        // cannot fit: for 1000 bytes, share 128 gives 500, 255 gives 996 and 0 gives 0.
        full.rlim_cur = file.size() * limit_share / 256;
        require(setrlimit(RLIMIT_FSIZE, &full) == 0, "file size limit set");
        const kalo_jbig2_result full_rc = write();
        // Restored before the result is checked, because the limit holds for the whole process and
        // would also cut short files written by later runs or by the fuzzer itself.
        require(setrlimit(RLIMIT_FSIZE, &saved) == 0, "file size limit restored");
        require(full_rc == KALO_JBIG2_ERR_MATCHER, "a failed write is reported");
        require(kalo_test::read_file(path).empty(), "no partial file left");
    }
    std::remove(path.c_str());
    kalo_jbig2_enc_destroy(e);
    return 0;
}
