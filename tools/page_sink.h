// Where encoded pages go, in page order: one PDF for all of them, or JBIG2
// (a file, or the embedded segments) per page.
#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "kalo_jbig2_document.h"
#include "page_encoder.h"

namespace kalo_tool {

class PageSink {
public:
    virtual ~PageSink() = default;
    // False with a reason when the output cannot be written.
    virtual bool add(const EncodedPage &page, std::string *error) = 0;
    // The document pages are analysed into when they share one dictionary
    // (several pages to one PDF or one JBIG2 file); null otherwise.
    virtual const kalo_jbig2_document *document() const { return nullptr; }
    // A page analysed into document(), which takes it over.
    virtual bool add_analysed(kalo_jbig2_doc_page *page, const std::string &where, std::string *error) {
        kalo_jbig2_doc_page_free(page);
        *error = where + ": not a shared document";
        return false;
    }
    // After the last page: completes the output.
    virtual bool finish(std::string *error) = 0;
    // After a failure: leaves no partial output.
    virtual void abandon() = 0;
};

// The form pages must be encoded in, and the sink, for `options`; false with
// a usage message when the output name and the flags do not fit together.
bool output_form(const Options &options, PageForm *form, std::string *error);
std::unique_ptr<PageSink> make_sink(const Options &options, PageForm form);

}  // namespace kalo_tool
