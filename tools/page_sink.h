// SPDX-License-Identifier: BSD-2-Clause
// Where encoded pages go, in page order: one PDF for all of them, or JBIG2
// (a file, or the embedded segments) per page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "exit_codes.h"
#include "kalo_jbig2_document.h"
#include "page_encoder.h"
#include "workers.h"

namespace kalo_tool {

// Each call returns kExitOk, or kExitOutput when the output cannot be
// written, or kExitEncode without memory for it, with "NAME: reason" in
// `error`; without memory even for the message it throws std::bad_alloc.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual int add(const EncodedPage &page, std::string *error) = 0;
    // The document pages are analysed into when they share one dictionary
    // (several pages to one PDF or one JBIG2 file); null otherwise.
    virtual const kalo_jbig2_document *document() const { return nullptr; }
    // A page analysed into document(), which takes it over; `seconds` spent
    // analysing it, which its coding at the end is taken to follow.
    virtual int add_analysed(kalo_jbig2_doc_page *page, const std::string &where, double seconds,
                             std::string *error) = 0;
    // Pages of document() whose group is decided (0 to pages_ready() - 1),
    // each to be coded once by code_page, in any thread, while pages are
    // still added in another; plan_group takes part in planning the group
    // of ready page `page` first, without waiting for the other parts,
    // `*planned` for the one call that finds the group planned. Their
    // failure is the output's.
    virtual size_t pages_ready() const { return 0; }
    virtual int plan_group(size_t page, bool *planned, std::string *error) {
        (void)page;
        *planned = false;
        *error = "internal error: no document to plan";
        return kExitEncode;
    }
    virtual int code_page(size_t page, std::string *error) {
        (void)page;
        *error = "internal error: no document to code";
        return kExitEncode;
    }
    // After the last page is added, before finish(): the group still open
    // decided, its pages ready for code_page.
    virtual int end_input(std::string *error) {
        (void)error;
        return kExitOk;
    }
    // Writes the groups of document() coded since it last wrote, in order,
    // and lets them go; add_analysed and finish call it themselves, and the
    // caller may whenever it knows a group was coded in another thread
    // (from the thread that adds the pages).
    virtual int write_coded(std::string *) { return kExitOk; }
    // After the last page: completes the output, what it can split coded
    // by `workers`.
    virtual int finish(Workers &workers, std::string *error) = 0;
    // After a failure: leaves no partial output, removing the files of a
    // page-per-file set written so far; returns how many it removed.
    virtual size_t abandon() = 0;
    // After finish(): the bytes of the files written; none where any
    // output went in place (standard output, a device, a FIFO).
    virtual std::optional<uint64_t> bytes_written() const = 0;
};

// The form pages must be encoded in, and the sink, for `options`; false with
// a usage message when the output name and the flags do not fit together.
bool output_form(const Options &options, PageForm *form, std::string *error);
// Null without memory for it.
std::unique_ptr<PageSink> make_sink(const Options &options, PageForm form);

}  // namespace kalo_tool
