// SPDX-License-Identifier: BSD-2-Clause
#include "page_sink.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "document_options.h"
#include "exit_codes.h"
#include "kalo_jbig2_document.h"
#include "messages.h"
#include "output_file.h"
#include "signal_cleanup.h"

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

int out_of_memory(const std::string &name, std::string *error) {
    *error = name + ": out of memory";
    return kExitEncode;
}

// A PDF page's side must show as more than 0 and at most 14 400 points.
int page_unshowable(const std::string &name, std::string *error) {
    *error = name +
             ": a page is too large (over 14 400 points, 200 inches) or too small for a PDF at its "
             "resolution (--dpi sets it)";
    return kExitEncode;
}

// A write that failed: for want of memory, a page PDF cannot show, or the
// output itself.
int write_failed(const std::string &name, kalo_jbig2_result rc, std::string *error) {
    if (rc == KALO_JBIG2_ERR_MEMORY || errno == ENOMEM) return out_of_memory(name, error);
    if (rc == KALO_JBIG2_ERR_NOT_ALLOWED) return page_unshowable(name, error);
    *error = name + ": " + std::strerror(errno != 0 ? errno : EIO);
    return kExitOutput;
}

// The document's output opened as its first page comes, so that a bad
// input writes nothing; false, the page freed, where it cannot be.
bool open_with_first_page(OutputFile &file, const std::string &name, kalo_jbig2_doc_page *page, std::string *error) {
    try {
        if (file.open(name, error)) return true;
    } catch (const std::bad_alloc &) {
        kalo_jbig2_doc_page_free(page);
        throw;
    }
    kalo_jbig2_doc_page_free(page);
    return false;
}

struct DiscardPdf {
    void operator()(kalo_jbig2_pdf *pdf) const { kalo_jbig2_pdf_discard(pdf); }
};
struct DiscardFile {
    void operator()(kalo_jbig2_doc_file *file) const { kalo_jbig2_doc_file_discard(file); }
};

// Writes every group of `doc` coded since `*next` with `write` to `out`, in
// order, and lets it go: the document holds the coded bytes of the groups
// not yet written, not of every page. Each group is flushed: a reader at
// the other end of a pipe has it as soon as it is coded, and a full disk
// shows at once.
template <typename Write>
int write_coded_groups(kalo_jbig2_document *doc, uint32_t *next, std::FILE *out, const std::string &name,
                       std::string *error, Write &&write) {
    for (; kalo_jbig2_doc_group_coded(doc, *next) != 0; ++*next) {
        errno = 0;
        kalo_jbig2_result rc = write(*next);
        if (rc == KALO_JBIG2_OK && std::fflush(out) != 0) rc = KALO_JBIG2_ERR_WRITE;
        if (rc != KALO_JBIG2_OK) return write_failed(name, rc, error);
        kalo_jbig2_doc_release_group(doc, *next);
    }
    return kExitOk;
}

// The pages of a shared document, and their names for -v.
class SharedPages {
public:
    // Shared or not, every page goes through the document encoder (with
    // --no-share, each page's shapes its own).
    explicit SharedPages(const Options &options) : verbose_(options.verbose), share_(options.share) {
        const kalo_jbig2_doc_options o = document_options(options);
        doc_ = kalo_jbig2_doc_create(&o);
        // Groups are coded by the pipeline's workers as they are decided.
        if (doc_ != nullptr && kalo_jbig2_doc_defer_coding(doc_) != KALO_JBIG2_OK) {
            kalo_jbig2_doc_destroy(doc_);
            doc_ = nullptr;
        }
    }
    ~SharedPages() { kalo_jbig2_doc_destroy(doc_); }
    // False where there was no memory for the document.
    bool ready() const { return doc_ != nullptr; }
    SharedPages(const SharedPages &) = delete;
    SharedPages &operator=(const SharedPages &) = delete;

    const kalo_jbig2_document *document() const { return doc_; }
    kalo_jbig2_document *document() { return doc_; }
    size_t pages() const { return where_.size(); }
    int add(kalo_jbig2_doc_page *page, const std::string &where, double seconds, std::string *error) {
        try {  // first: the document takes the page over
            where_.push_back(where);
            seconds_.push_back(seconds);
        } catch (const std::bad_alloc &) {
            if (where_.size() != seconds_.size()) where_.pop_back();
            kalo_jbig2_doc_page_free(page);
            throw;
        }
        if (kalo_jbig2_doc_add_analysed_page(doc_, page) != KALO_JBIG2_OK) {
            where_.pop_back();
            seconds_.pop_back();
            return out_of_memory(where, error);
        }
        return kExitOk;
    }
    // Pages whose group is decided, for code_page in any thread.
    size_t pages_ready() const { return kalo_jbig2_doc_pages_ready(doc_); }
    int code_page(size_t page, const std::string &name, std::string *error) {
        if (kalo_jbig2_doc_code_page(doc_, static_cast<uint32_t>(page)) != KALO_JBIG2_OK) {
            *error = name + ": out of memory coding the document";
            return kExitEncode;
        }
        return kExitOk;
    }
    int plan_group(size_t page, bool *planned, const std::string &name, std::string *error) {
        int done = 0;
        *planned = false;
        if (kalo_jbig2_doc_plan_group(doc_, static_cast<uint32_t>(page), &done) != KALO_JBIG2_OK) {
            *error = name + ": out of memory coding the document";
            return kExitEncode;
        }
        *planned = done != 0;
        return kExitOk;
    }
    // Every page is in: the last group decided, for the workers to code
    // beside the groups before it.
    int end_input(const std::string &name, std::string *error) {
        if (decided_ || where_.empty()) return kExitOk;
        decided_ = true;
        if (kalo_jbig2_doc_begin_finish(doc_) != KALO_JBIG2_OK) {
            *error = name + ": out of memory coding the document";
            return kExitEncode;
        }
        return kExitOk;
    }
    int finish(Workers &workers, const std::string &name, std::string *error) {
        const uint32_t undecided = decided_ ? static_cast<uint32_t>(where_.size()) : kalo_jbig2_doc_pages_ready(doc_);
        if ((!decided_ && kalo_jbig2_doc_begin_finish(doc_) != KALO_JBIG2_OK) || !plan_last(workers, undecided) ||
            !code_pages(workers) || kalo_jbig2_doc_end_finish(doc_) != KALO_JBIG2_OK) {
            *error = name + ": out of memory coding the document";
            return kExitEncode;
        }
        if (verbose_) report();
        return kExitOk;
    }

private:
    // The group decided by finishing, from page `first`: its families planned
    // by the workers before its pages are coded.
    bool plan_last(Workers &workers, uint32_t first) {
        if (first >= where_.size()) return true;
        std::atomic<bool> ok{true};
        workers.run(where_.size() - first, [&](size_t) {
            int planned = 0;
            if (kalo_jbig2_doc_plan_group(doc_, first, &planned) != KALO_JBIG2_OK) ok = false;
        });
        return ok;
    }
    // The pages' own dictionaries and text regions, by the workers, the
    // pages longest in analysis first: a page's coding here takes time as
    // its analysis did, and a long one taken last would keep one thread at
    // work while the others wait.
    bool code_pages(Workers &workers) {
        std::vector<uint32_t> order(where_.size());
        for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t l, uint32_t r) { return seconds_[l] > seconds_[r]; });
        std::atomic<bool> ok{true};
        workers.run(order.size(), [&](size_t n) {
            if (kalo_jbig2_doc_finish_page(doc_, order[n]) != KALO_JBIG2_OK) ok = false;
        });
        return ok;
    }

    void report() const {
        if (share_) {
            size_t globals = 0;
            for (uint32_t g = 0; g < kalo_jbig2_doc_group_count(doc_); ++g) {
                const uint8_t *bytes = nullptr;
                size_t size = 0;
                if (kalo_jbig2_doc_globals(doc_, g, &bytes, &size) == KALO_JBIG2_OK) globals += size;
            }
            std::fprintf(messages(), "kalo-jbig2: shared dictionary: %zu bytes in %u group(s)\n", globals,
                         kalo_jbig2_doc_group_count(doc_));
        }
        for (uint32_t k = 0; k < where_.size(); ++k) {
            size_t size = 0;
            kalo_jbig2_doc_page_info info{};
            if (kalo_jbig2_doc_page_stream(doc_, k, nullptr, &size, &info) != KALO_JBIG2_OK) continue;
            const double raw = static_cast<double>(info.width) * info.height / 8;
            std::fprintf(messages(),
                         "kalo-jbig2: page %u (%s): %s, %u x %u pixels, %zu bytes, %u shared shapes placed, "
                         "ratio %.1f\n",
                         k + 1, where_[k].c_str(), info.symbol_mode != 0 ? "symbol" : "generic", info.width,
                         info.height, size, info.shared_occurrences,
                         size != 0 ? raw / static_cast<double>(size) : 0.0);
        }
    }

    bool verbose_;
    bool share_;
    bool decided_ = false;  // every group, by end_input
    kalo_jbig2_document *doc_ = nullptr;
    std::vector<std::string> where_;
    std::vector<double> seconds_;  // by page: spent analysing it
};

// PDF output: every page through the document encoder, shared or each
// with its own dictionary (--no-share), each group written once coded.
class PdfSink : public PageSink {
public:
    PdfSink(std::string name, const Options &options) : name_(std::move(name)), shared_(options) {}
    bool ready(const Options &) const { return shared_.ready(); }
    const kalo_jbig2_document *document() const override { return shared_.document(); }
    size_t pages_ready() const override { return shared_.pages_ready(); }
    int code_page(size_t page, std::string *error) override { return shared_.code_page(page, name_, error); }
    int plan_group(size_t page, bool *planned, std::string *error) override {
        return shared_.plan_group(page, planned, name_, error);
    }
    int end_input(std::string *error) override { return shared_.end_input(name_, error); }
    int add_analysed(kalo_jbig2_doc_page *page, const std::string &where, double seconds,
                     std::string *error) override {
        if (shared_.pages() == 0 && !open_with_first_page(file_, name_, page, error)) return kExitOutput;
        if (const int code = shared_.add(page, where, seconds, error); code != kExitOk) return code;
        return write_coded(error);
    }
    // Never called: document() is there for every page.
    int add(const EncodedPage &, std::string *error) override {
        *error = name_ + ": internal error: a PDF page outside the document";
        return kExitOutput;
    }
    int finish(Workers &workers, std::string *error) override {
        if (shared_.pages() == 0) {
            *error = name_ + ": no pages";
            return kExitOutput;
        }
        if (const int code = shared_.finish(workers, name_, error); code != kExitOk) return code;
        if (const int code = write_coded(error); code != kExitOk) return code;
        errno = 0;
        const kalo_jbig2_result rc = kalo_jbig2_pdf_end(pdf_.release());
        if (rc != KALO_JBIG2_OK) return write_failed(name_, rc, error);
        return file_.commit(error) ? kExitOk : kExitOutput;
    }
    size_t abandon() override {
        pdf_.reset();
        file_.abandon();
        return 0;
    }
    std::optional<uint64_t> bytes_written() const override { return file_.placed_bytes(); }
    int write_coded(std::string *error) override {
        return write_coded_groups(shared_.document(), &next_group_, file_.stream(), name_, error,
                                  [&](uint32_t group) {
                                      if (!pdf_) {  // the head with the first group
                                          pdf_.reset(kalo_jbig2_pdf_begin(file_.stream()));
                                          if (!pdf_) throw std::bad_alloc();
                                      }
                                      return kalo_jbig2_doc_write_group_pdf(shared_.document(), group, pdf_.get());
                                  });
    }

private:
    std::string name_;
    OutputFile file_;
    SharedPages shared_;
    std::unique_ptr<kalo_jbig2_pdf, DiscardPdf> pdf_;  // from the first group written to the end
    uint32_t next_group_ = 0;                          // the first not yet written
};

// JBIG2 output: with "%d" in the name, a file per page (or raw segments,
// embedded); else one file, the one-page form for one page and a shared
// multi-page document for several.
class Jbig2Sink : public PageSink {
public:
    Jbig2Sink(std::string name, const Options &options, bool file_form) : name_(std::move(name)), shared_(options) {
        std::string probe;
        numbered_ = name_ != "-" && page_output_name(name_, 1, &probe);
        multi_page_ = file_form && !numbered_;
    }
    ~Jbig2Sink() override {
        for (const size_t token : written_) forget_on_signal(token);
    }
    bool ready(const Options &) const { return shared_.ready(); }
    const kalo_jbig2_document *document() const override { return multi_page_ ? shared_.document() : nullptr; }
    size_t pages_ready() const override { return shared_.pages_ready(); }
    int code_page(size_t page, std::string *error) override { return shared_.code_page(page, name_, error); }
    int plan_group(size_t page, bool *planned, std::string *error) override {
        return shared_.plan_group(page, planned, name_, error);
    }
    int end_input(std::string *error) override { return shared_.end_input(name_, error); }
    // A multi-page file's page (document() is there for no other).
    int add_analysed(kalo_jbig2_doc_page *page, const std::string &where, double seconds,
                     std::string *error) override {
        if (shared_.pages() == 0 && !open_with_first_page(file_, name_, page, error)) return kExitOutput;
        if (const int code = shared_.add(page, where, seconds, error); code != kExitOk) return code;
        return write_coded(false, error);
    }
    int write_coded(std::string *error) override { return multi_page_ ? write_coded(false, error) : kExitOk; }
    int add(const EncodedPage &page, std::string *error) override {
        if (!numbered_) {
            if (pages_ == 1) {
                *error = name_ + ": several pages need a %d in the output name (one JBIG2 file per page), or a .pdf";
                return kExitOutput;
            }
            held_ = page;
            ++pages_;
            return kExitOk;
        }
        std::string name;
        page_output_name(name_, pages_ + 1, &name);
        // Room for its record before the page is there.
        if (written_.size() == written_.capacity()) written_.reserve(2 * written_.size() + 16);
        size_t token = OutputFile::kNotRecorded;
        if (const int code = write(name, page, error, &token); code != kExitOk) return code;
        if (token != OutputFile::kNotRecorded) written_.push_back(token);
        ++pages_;
        return kExitOk;
    }
    int finish(Workers &workers, std::string *error) override {
        if (shared_.pages() != 0) {
            if (const int code = shared_.finish(workers, name_, error); code != kExitOk) return code;
            if (const int code = write_coded(true, error); code != kExitOk) return code;
            errno = 0;
            const kalo_jbig2_result rc = kalo_jbig2_doc_file_end(file_writer_.release());
            if (rc != KALO_JBIG2_OK) return write_failed(name_, rc, error);
            if (!file_.commit(error)) return kExitOutput;
            count(file_);
            return kExitOk;
        }
        if (pages_ == 0) {
            *error = name_ + ": no pages";
            return kExitOutput;
        }
        if (numbered_) {  // the set is whole: a signal from here on leaves it
            for (const size_t token : written_) forget_on_signal(token);
            written_.clear();
            return kExitOk;
        }
        return write(name_, held_, error, nullptr);
    }
    // The pages of a "%d" set this run wrote go with the run.
    size_t abandon() override {
        file_writer_.reset();
        file_.abandon();
        const size_t removed = written_.size();
        for (const size_t token : written_) remove_now(token);
        written_.clear();
        return removed;
    }
    std::optional<uint64_t> bytes_written() const override { return bytes_; }

private:
    // The multi-page file's groups coded so far. Its header counts the
    // pages where they are known as it is written (all coded: `finished`),
    // or where the file can be written again at the end (the count mended
    // then); else (a pipe, a device) it says their number is unknown.
    int write_coded(bool finished, std::string *error) {
        kalo_jbig2_document *doc = shared_.document();
        return write_coded_groups(doc, &next_group_, file_.stream(), name_, error, [&](uint32_t group) {
            if (!file_writer_) {
                const uint32_t pages = finished ? kalo_jbig2_doc_page_count(doc) : file_.seekable() ? 1 : 0;
                file_writer_.reset(kalo_jbig2_doc_file_begin(file_.stream(), pages));
                if (!file_writer_) throw std::bad_alloc();
            }
            return kalo_jbig2_doc_write_group_file(doc, group, file_writer_.get());
        });
    }
    // One page's bytes as the file `name`, its record for a signal in
    // `token` where given (OutputFile::commit).
    int write(const std::string &name, const EncodedPage &page, std::string *error, size_t *token) {
        OutputFile file;
        if (!file.open(name, error)) return kExitOutput;
        if (std::fwrite(page.data.data(), 1, page.data.size(), file.stream()) != page.data.size())
            return write_failed(name, KALO_JBIG2_OK, error);  // the temporary file goes with `file`
        if (!file.commit(error, token)) return kExitOutput;
        count(file);
        return kExitOk;
    }
    void count(const OutputFile &file) {
        const std::optional<uint64_t> placed = file.placed_bytes();
        bytes_ = bytes_ && placed ? std::optional<uint64_t>(*bytes_ + *placed) : std::nullopt;
    }

    std::string name_;
    bool numbered_ = false;
    bool multi_page_ = false;
    size_t pages_ = 0;
    EncodedPage held_;
    std::vector<size_t> written_;        // signal_cleanup's records of the pages written
    std::optional<uint64_t> bytes_ = 0;  // of the files written; none once one went in place
    SharedPages shared_;
    OutputFile file_;  // the multi-page file
    std::unique_ptr<kalo_jbig2_doc_file, DiscardFile> file_writer_;
    uint32_t next_group_ = 0;  // the first not yet written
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
            *error =
                options.output == "-"
                    ? "standard output needs --pdf or --jbig2"
                    : options.output +
                          ": cannot tell the format from the name; use .pdf, .jb2 or .jbig2, or --pdf or --jbig2";
            return false;
        }
    }
    if (format == Format::kPdf && options.embedded) {
        *error = "--embedded writes JBIG2 segments, not a PDF";
        return false;
    }
    *form = format == Format::kPdf ? PageForm::kPdf : options.embedded ? PageForm::kEmbedded : PageForm::kFile;
    // Replacing an input with the output would lose it.
    struct stat out;
    if (options.output != "-" && stat(options.output.c_str(), &out) == 0 && S_ISREG(out.st_mode)) {
        for (const std::string &input : options.inputs) {
            struct stat in;
            if (input != "-" && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
                *error = options.output + ": is also an input, which the output would replace";
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<PageSink> make_sink(const Options &options, PageForm form) {
    if (form == PageForm::kPdf) {
        auto sink = std::make_unique<PdfSink>(options.output, options);
        return sink->ready(options) ? std::move(sink) : nullptr;
    }
    auto sink = std::make_unique<Jbig2Sink>(options.output, options, form == PageForm::kFile);
    return sink->ready(options) ? std::move(sink) : nullptr;
}

}  // namespace kalo_tool
