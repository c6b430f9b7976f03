#include "page_sink.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "output_file.h"
#include "pdf_document.h"

namespace kalo_tool {

namespace {

bool ends_with(const std::string &text, const std::string &end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const char c = text[text.size() - end.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
    }
    return true;
}

class PdfSink : public PageSink {
public:
    explicit PdfSink(std::string name) : name_(std::move(name)) {}
    bool add(const EncodedPage &page, std::string *error) override {
        if (!document_) {  // opened with the first page, so that a bad input writes nothing
            if (!file_.open(name_, error)) return false;
            document_.emplace(file_.stream());
        }
        document_->add_page(page);
        return true;
    }
    bool finish(std::string *error) override {
        if (!document_) {
            *error = name_ + ": no pages";
            return false;
        }
        if (!document_->finish()) {
            *error = name_ + ": " + std::strerror(errno != 0 ? errno : EIO);
            file_.abandon();
            return false;
        }
        return file_.commit(error);
    }
    void abandon() override { file_.abandon(); }

private:
    std::string name_;
    OutputFile file_;
    std::optional<PdfDocument> document_;
};

// One JBIG2 output per page. Without "%d" in the name only one page is
// allowed; it is held back until the input ends, so that a second page is
// refused before anything is written.
class Jbig2Sink : public PageSink {
public:
    explicit Jbig2Sink(std::string name) : name_(std::move(name)) {
        std::string probe;
        numbered_ = name_ != "-" && page_output_name(name_, 1, &probe);
    }
    bool add(const EncodedPage &page, std::string *error) override {
        ++pages_;
        if (!numbered_) {
            if (pages_ > 1) {
                *error = name_ + ": several pages need a %d in the output name (one JBIG2 file per page), or a .pdf";
                return false;
            }
            held_ = page;
            return true;
        }
        std::string name;
        page_output_name(name_, pages_, &name);
        return write(name, page, error);
    }
    bool finish(std::string *error) override {
        if (pages_ == 0) {
            *error = name_ + ": no pages";
            return false;
        }
        return numbered_ || write(name_, held_, error);
    }
    void abandon() override {}

private:
    static bool write(const std::string &name, const EncodedPage &page, std::string *error) {
        OutputFile file;
        if (!file.open(name, error)) return false;
        if (std::fwrite(page.data.data(), 1, page.data.size(), file.stream()) != page.data.size()) {
            *error = name + ": " + std::strerror(errno != 0 ? errno : EIO);
            return false;  // the temporary file goes with `file`
        }
        return file.commit(error);
    }

    std::string name_;
    bool numbered_ = false;
    size_t pages_ = 0;
    EncodedPage held_;
};

}  // namespace

bool output_form(const Options &options, PageForm *form, std::string *error) {
    Format format = options.format;
    if (format == Format::kFromName) {
        if (ends_with(options.output, ".pdf")) {
            format = Format::kPdf;
        } else if (ends_with(options.output, ".jb2") || ends_with(options.output, ".jbig2")) {
            format = Format::kJbig2;
        } else if (options.embedded) {
            format = Format::kJbig2;
        } else {
            *error = options.output == "-" ? "standard output needs --pdf or --jbig2"
                                           : options.output + ": cannot tell the format from the name; use .pdf, .jb2 or .jbig2, or --pdf or --jbig2";
            return false;
        }
    }
    if (format == Format::kPdf && options.embedded) {
        *error = "--embedded writes JBIG2 segments, not a PDF";
        return false;
    }
    *form = format == Format::kPdf ? PageForm::kPdf : options.embedded ? PageForm::kEmbedded : PageForm::kFile;
    return true;
}

std::unique_ptr<PageSink> make_sink(const Options &options, PageForm form) {
    if (form == PageForm::kPdf) return std::make_unique<PdfSink>(options.output);
    return std::make_unique<Jbig2Sink>(options.output);
}

}  // namespace kalo_tool
