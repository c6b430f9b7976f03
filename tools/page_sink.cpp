#include "page_sink.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "output_file.h"
#include "kalo_jbig2_document.h"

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
    ~PdfSink() override {
        if (pdf_ != nullptr) kalo_jbig2_pdf_end(pdf_);
    }
    bool add(const EncodedPage &page, std::string *error) override {
        if (pdf_ == nullptr) {  // opened with the first page, so that a bad input writes nothing
            if (!file_.open(name_, error)) return false;
            pdf_ = kalo_jbig2_pdf_begin(file_.stream());
            if (pdf_ == nullptr) {
                *error = name_ + ": out of memory";
                return false;
            }
        }
        uint32_t globals = 0;
        if (!page.globals.empty()) {
            globals = kalo_jbig2_pdf_add_globals(pdf_, page.globals.data(), page.globals.size());
            if (globals == 0) {
                *error = name_ + ": out of memory";
                return false;
            }
        }
        if (kalo_jbig2_pdf_add_page(pdf_, page.data.data(), page.data.size(), globals, page.width, page.height,
                                    page.x_dpi, page.y_dpi) != KALO_JBIG2_OK) {
            *error = name_ + ": out of memory";
            return false;
        }
        return true;
    }
    bool finish(std::string *error) override {
        if (pdf_ == nullptr) {
            *error = name_ + ": no pages";
            return false;
        }
        const kalo_jbig2_result rc = kalo_jbig2_pdf_end(std::exchange(pdf_, nullptr));
        if (rc != KALO_JBIG2_OK) {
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
    kalo_jbig2_pdf *pdf_ = nullptr;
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
