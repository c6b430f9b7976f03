// SPDX-License-Identifier: BSD-2-Clause
#include "pdf_rewrite.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "document_options.h"
#include "exit_codes.h"
#include "image_analysis.h"
#include "input_file.h"
#include "kalo_jbig2_document.h"
#include "memory_budget.h"
#include "messages.h"
#include "output_file.h"
#include "pdf_image.h"

namespace kalo_tool {

namespace {

// What became of one image.
enum class Fate { kRecoded, kNotSmaller, kNotBilevel, kSoftMask, kNotDecoded };

struct ImageRecord {
    QPDFObjectHandle stream;
    Fate fate = Fate::kNotDecoded;
    std::string why;  // kNotBilevel, kNotDecoded
    std::string filter;
    uint32_t width = 0, height = 0;
    bool invert = false;
    uint64_t before = 0, after = 0;  // its own bytes, and its share of the globals it uses
    uint32_t page = 0;               // its page in the document, where decoded
    QPDFObjectHandle old_globals;
    uint64_t old_globals_bytes = 0;
};

struct FreeDocument {
    void operator()(kalo_jbig2_document *doc) const { kalo_jbig2_doc_destroy(doc); }
};

// Every image XObject once, in the order the pages first use them (into
// forms they draw), then any other image stream of the file; and the ones
// that are other images' soft masks, which are never recoded.
std::vector<QPDFObjectHandle> images_of(QPDF &pdf, std::set<QPDFObjGen> *soft_masks) {
    std::vector<QPDFObjectHandle> images;
    std::set<QPDFObjGen> seen;
    auto add = [&](QPDFObjectHandle image) {
        if (image.isStream() && seen.insert(image.getObjGen()).second) images.push_back(image);
    };
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages())
        page.forEachImage(true,
                          [&](QPDFObjectHandle &image, QPDFObjectHandle &, std::string const &) { add(image); });
    for (QPDFObjectHandle &object : pdf.getAllObjects())
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) add(object);
    for (QPDFObjectHandle &image : images) {
        QPDFObjectHandle mask = image.getDict().getKey("/SMask");
        if (mask.isStream()) soft_masks->insert(mask.getObjGen());
    }
    return images;
}

const char *fate_words(Fate fate) {
    switch (fate) {
        case Fate::kRecoded: return "recoded";
        case Fate::kNotSmaller: return "left: not smaller";
        case Fate::kNotBilevel: return "left: not bilevel";
        case Fate::kSoftMask: return "left: a soft mask";
        case Fate::kNotDecoded: return "left";
    }
    return "";
}

void report_image(const ImageRecord &r) {
    const QPDFObjGen id = r.stream.getObjGen();
    std::fprintf(messages(), "kalo-jbig2: image %d %d R", id.getObj(), id.getGen());
    if (r.width != 0) std::fprintf(messages(), ", %u x %u", r.width, r.height);
    if (!r.filter.empty()) std::fprintf(messages(), ", %s", r.filter.c_str());
    if (r.before != 0) std::fprintf(messages(), ", %" PRIu64 " bytes", r.before);
    if (r.fate == Fate::kRecoded || r.fate == Fate::kNotSmaller)
        std::fprintf(messages(), ", %" PRIu64 " as JBIG2", r.after);
    std::fprintf(messages(), ": %s", fate_words(r.fate));
    if (!r.why.empty()) std::fprintf(messages(), "%s%s", r.fate == Fate::kNotDecoded ? ": " : " (", r.why.c_str());
    if (!r.why.empty() && r.fate != Fate::kNotDecoded) std::fputc(')', messages());
    std::fputc('\n', messages());
}

void report_document(const std::string &name, const std::vector<ImageRecord> &records, uint64_t file_before,
                     uint64_t file_after, bool copied) {
    size_t recoded = 0, not_smaller = 0, not_bilevel = 0, soft_masks = 0, not_decoded = 0;
    uint64_t before = 0, after = 0;
    for (const ImageRecord &r : records) {
        switch (r.fate) {
            case Fate::kRecoded: ++recoded, before += r.before, after += r.after; break;
            case Fate::kNotSmaller: ++not_smaller; break;
            case Fate::kNotBilevel: ++not_bilevel; break;
            case Fate::kSoftMask: ++soft_masks; break;
            case Fate::kNotDecoded: ++not_decoded; break;
        }
    }
    const size_t left = not_smaller + not_bilevel + soft_masks + not_decoded;
    std::string why;
    auto part = [&](size_t n, const char *words) {
        if (n == 0) return;
        why += why.empty() ? " (" : ", ";
        why += std::to_string(n) + " " + words;
    };
    part(not_smaller, "not smaller");
    part(not_bilevel, "not bilevel");
    part(soft_masks, "soft mask");
    part(not_decoded, "not read");
    if (!why.empty()) why += ")";
    std::fprintf(messages(),
                 "kalo-jbig2: %s: images recoded %zu (%" PRIu64 " -> %" PRIu64 " bytes), left %zu%s; file %" PRIu64
                 " -> %" PRIu64 " bytes%s\n",
                 name.c_str(), recoded, before, after, left, why.c_str(), file_before, file_after,
                 copied ? ", copied as it was" : "");
}

// Reopens the rewritten document: it must parse without a warning, every
// object resolving, with the pages it had. The reason on failure.
bool checks_clean(const Buffer &written, size_t pages, std::string *why) {
    try {
        QPDF check;
        check.setSuppressWarnings(true);
        check.setAttemptRecovery(false);
        check.processMemoryFile("rewritten", reinterpret_cast<const char *>(written.getBuffer()), written.getSize());
        check.getAllObjects();
        const size_t got = QPDFPageDocumentHelper(check).getAllPages().size();
        if (got != pages) {
            *why = std::to_string(got) + " pages instead of " + std::to_string(pages);
            return false;
        }
        if (check.anyWarnings()) {
            *why = check.getWarnings().front().what();
            return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        *why = e.what();
        return false;
    }
}

bool write_output(const Options &options, const unsigned char *bytes, size_t size, uint64_t *written,
                  std::string *error) {
    OutputFile file;
    if (!file.open(options.output, error)) return false;
    if (std::fwrite(bytes, 1, size, file.stream()) != size) {
        *error = options.output + ": cannot be written";
        return false;
    }
    if (!file.commit(error)) return false;
    *written = file.placed_bytes().value_or(size);
    return true;
}

int fail(int code, const std::string &line) {
    std::fprintf(messages(), "kalo-jbig2: %s\n", line.c_str());
    return code;
}

int rewrite(const Options &options) {
    InputFile input;
    std::string error;
    if (!read_pdf_input(options.inputs[0], &input, &error))
        return fail(says_out_of_memory(error) ? kExitEncode : kExitInput, error);
    const std::string &name = input.name;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile(name.c_str(), reinterpret_cast<const char *>(input.bytes.data()), input.bytes.size());
    } catch (const QPDFExc &e) {
        if (e.getErrorCode() == qpdf_e_password)
            return fail(kExitInput, name + ": encrypted with a password; kalo-jbig2 rewrites only unencrypted PDFs");
        return fail(kExitInput, name + ": not a PDF qpdf can read (" + e.getMessageDetail() + ")");
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        return fail(kExitInput, name + ": not a PDF qpdf can read (" + e.what() + ")");
    }
    // Opened without a password, it is still encrypted: a rewrite would be
    // a decrypted copy, or need its keys; neither is done behind the
    // user's back.
    if (pdf.isEncrypted())
        return fail(kExitInput, name +
                                    ": encrypted; kalo-jbig2 rewrites only unencrypted PDFs (qpdf --decrypt "
                                    "makes a copy it can read)");

    std::vector<ImageRecord> records;
    size_t pages = 0;
    try {
        pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        std::set<QPDFObjGen> soft_masks;
        for (QPDFObjectHandle &image : images_of(pdf, &soft_masks)) {
            ImageRecord r;
            r.stream = image;
            if (soft_masks.count(image.getObjGen()) != 0) r.fate = Fate::kSoftMask;
            records.push_back(std::move(r));
        }
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        return fail(kExitInput, name + ": its pages cannot be read (" + e.what() + ")");
    }

    const kalo_jbig2_doc_options doc_options = document_options(options);
    std::unique_ptr<kalo_jbig2_document, FreeDocument> doc(kalo_jbig2_doc_create(&doc_options));
    if (!doc) throw std::bad_alloc();
    const PdfImageLimits limits{options.max_pixels, memory_budget(options.memory)};
    // Decoded here, one image at a time (qpdf is this thread's), analysed
    // by the pool meanwhile.
    std::vector<size_t> decoded;  // records, in the document's page order
    {
        ImageAnalysis analysis(doc.get(), worker_count(options), limits.max_bytes);
        bool ok = true;
        for (size_t k = 0; k < records.size() && ok; ++k) {
            ImageRecord &r = records[k];
            if (r.fate == Fate::kSoftMask) continue;
            BilevelImage image;
            std::string why;
            const ImageVerdict verdict = read_bilevel_image(r.stream, limits, &image, &why);
            r.filter = image.filter;
            r.before = image.stored_bytes;
            r.width = image.width;
            r.height = image.height;
            r.invert = image.invert;
            r.old_globals = image.globals;
            r.old_globals_bytes = image.globals_bytes;
            r.why = why;
            if (verdict != ImageVerdict::kDecoded) {
                r.fate = verdict == ImageVerdict::kNotBilevel ? Fate::kNotBilevel : Fate::kNotDecoded;
                continue;
            }
            r.fate = Fate::kRecoded;  // until its size is known
            decoded.push_back(k);
            // JBIG2's black is the dark sample: 0 unless /Decode [1 0] flips it.
            ok = analysis.add(image.width, image.height, image.invert, std::move(image.rows));
        }
        if (!ok || !analysis.finish()) throw std::bad_alloc();
        // What the encoder refused stays as it was; the rest are the
        // document's pages in order.
        std::vector<size_t> in_order;
        size_t refused = 0;
        for (size_t order = 0; order < decoded.size(); ++order) {
            ImageRecord &r = records[decoded[order]];
            if (refused < analysis.refused().size() && analysis.refused()[refused] == order) {
                ++refused;
                r.fate = Fate::kNotDecoded;
                r.why = "the encoder refused it";
                continue;
            }
            r.page = static_cast<uint32_t>(in_order.size());
            in_order.push_back(decoded[order]);
        }
        decoded = std::move(in_order);
    }
    const auto coded = static_cast<uint32_t>(decoded.size());

    bool changed = false;
    if (coded != 0) {
        if (!ImageAnalysis::finish_document(doc.get(), coded, worker_count(options))) throw std::bad_alloc();
        // Globals are shared: each image is charged its share of the ones
        // it used and of its group's new ones. An image is recoded where
        // it comes out smaller so; a group where its recoded images, and
        // the globals they need, are smaller than they were.
        std::map<QPDFObjGen, uint64_t> old_users;
        for (const ImageRecord &r : records)
            if (r.old_globals.isInitialized()) ++old_users[r.old_globals.getObjGen()];
        struct Group {
            uint64_t images = 0;  // decoded into it
            uint64_t globals = 0;
            uint64_t before = 0, after = 0;
            QPDFObjectHandle stream;
        };
        std::map<uint32_t, Group> groups;
        std::vector<uint32_t> group_of(records.size());
        std::vector<size_t> own(records.size());
        for (size_t k = 0; k < records.size(); ++k) {
            ImageRecord &r = records[k];
            if (r.old_globals.isInitialized()) r.before += r.old_globals_bytes / old_users[r.old_globals.getObjGen()];
            if (r.fate != Fate::kRecoded) continue;
            kalo_jbig2_doc_page_info info{};
            if (kalo_jbig2_doc_page_stream(doc.get(), r.page, nullptr, &own[k], &info) != KALO_JBIG2_OK)
                throw std::bad_alloc();
            group_of[k] = info.group;
            ++groups[info.group].images;
        }
        for (auto &[g, group] : groups) {
            const uint8_t *bytes = nullptr;
            size_t size = 0;
            if (kalo_jbig2_doc_globals(doc.get(), g, &bytes, &size) != KALO_JBIG2_OK) throw std::bad_alloc();
            group.globals = size;
        }
        for (size_t k = 0; k < records.size(); ++k) {
            ImageRecord &r = records[k];
            if (r.fate != Fate::kRecoded) continue;
            Group &group = groups[group_of[k]];
            r.after = own[k] + group.globals / group.images;
            if (r.after >= r.before) {
                r.fate = Fate::kNotSmaller;
                continue;
            }
            group.before += r.before;
            group.after += own[k];
        }
        for (auto &[g, group] : groups) {
            if (group.after == 0) continue;
            group.after += group.globals;
            if (group.globals == 0 || group.after >= group.before) continue;
            const uint8_t *bytes = nullptr;
            size_t size = 0;
            if (kalo_jbig2_doc_globals(doc.get(), g, &bytes, &size) != KALO_JBIG2_OK) throw std::bad_alloc();
            group.stream =
                QPDFObjectHandle::newStream(&pdf, std::string(reinterpret_cast<const char *>(bytes), size));
        }
        for (size_t k = 0; k < records.size(); ++k) {
            ImageRecord &r = records[k];
            if (r.fate != Fate::kRecoded) continue;
            const Group &group = groups[group_of[k]];
            if (group.after >= group.before) {
                r.fate = Fate::kNotSmaller;
                continue;
            }
            const uint8_t *bytes = nullptr;
            size_t size = 0;
            if (kalo_jbig2_doc_page_stream(doc.get(), r.page, &bytes, &size, nullptr) != KALO_JBIG2_OK)
                throw std::bad_alloc();
            QPDFObjectHandle parms = QPDFObjectHandle::newNull();
            if (group.stream.isInitialized()) {
                parms = QPDFObjectHandle::newDictionary();
                parms.replaceKey("/JBIG2Globals", group.stream);
            }
            r.stream.replaceStreamData(std::string(reinterpret_cast<const char *>(bytes), size),
                                       QPDFObjectHandle::newName("/JBIG2Decode"), parms);
            if (r.invert) r.stream.getDict().removeKey("/Decode");
            changed = true;
        }
    }
    doc.reset();

    // Writes `bytes` (the input's own where nothing is recoded) and says
    // what became of the images.
    auto finish = [&](const unsigned char *bytes, size_t size) {
        uint64_t written = 0;
        if (!write_output(options, bytes, size, &written, &error)) return fail(kExitOutput, error);
        if (options.verbose)
            for (const ImageRecord &r : records) report_image(r);
        if (!options.quiet) report_document(name, records, input.bytes.size(), written, bytes == input.bytes.data());
        return kExitOk;
    };
    if (!changed) return finish(input.bytes.data(), input.bytes.size());  // nothing recoded: byte for byte
    std::shared_ptr<Buffer> out;
    try {
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Streams as they were: only the recoded images change.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.setLinearization(pdf.isLinearized());
        // The same input gives the same bytes: the /ID from the contents.
        writer.setDeterministicID(true);
        writer.write();
        out = writer.getBufferSharedPointer();
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        return fail(kExitInput, name + ": cannot be rewritten (qpdf: " + e.what() + "); nothing written");
    }
    if (out->getSize() >= input.bytes.size()) {
        // Recoded images smaller, yet the file is not (a writer's overhead
        // over a few small images): the input stands as it was.
        for (ImageRecord &r : records)
            if (r.fate == Fate::kRecoded) r.fate = Fate::kNotSmaller;
        return finish(input.bytes.data(), input.bytes.size());
    }
    std::string why;
    if (!checks_clean(*out, pages, &why))
        return fail(kExitInput,
                    name + ": the rewritten document does not check clean (" + why + "); nothing written");
    if (pdf.anyWarnings() && !options.quiet)
        std::fprintf(messages(),
                     "kalo-jbig2: warning: %s: damaged, repaired by qpdf (%s); the rewrite checks clean\n",
                     name.c_str(), pdf.getWarnings().front().what());
    return finish(out->getBuffer(), out->getSize());
}

}  // namespace

}  // namespace kalo_tool

// Nothing is thrown back into the tool: what main would say of a failure
// is said here.
extern "C" int kalo_tool_rewrite_pdf(const kalo_tool::Options *options) {
    using kalo_tool::messages;
    try {
        return kalo_tool::rewrite(*options);
    } catch (const std::bad_alloc &) {
        std::fputs("kalo-jbig2: out of memory\n", messages());
    } catch (const std::exception &e) {
        std::fprintf(messages(), "kalo-jbig2: %s\n", e.what());
    }
    return kalo_tool::kExitEncode;
}
