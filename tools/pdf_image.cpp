// SPDX-License-Identifier: BSD-2-Clause
#include "pdf_image.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <exception>
#include <new>

#include "ccitt_decode.h"
#include "jbig2_decode.h"
#include "pixel_limit.h"

namespace kalo_tool {

namespace {

// Keeps the first `cap` bytes written to it and counts the rest: a
// compressed stream may inflate to any size.
class CappedBuffer : public Pipeline {
public:
    CappedBuffer(std::vector<uint8_t> *out, uint64_t cap)
        : Pipeline("capped buffer", nullptr), out_(out), cap_(cap) {}
    void write(unsigned char const *data, size_t len) override {
        const uint64_t room = cap_ - out_->size();
        const size_t kept = len < room ? len : static_cast<size_t>(room);
        out_->insert(out_->end(), data, data + kept);
        total_ += len;
    }
    void finish() override {}
    uint64_t total() const { return total_; }

private:
    std::vector<uint8_t> *out_;
    uint64_t cap_;
    uint64_t total_ = 0;
};

std::vector<std::string> filters_of(QPDFObjectHandle dict) {
    std::vector<std::string> names;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName()) names.push_back(filter.getName());
    if (filter.isArray())
        for (int i = 0; i < filter.getArrayNItems(); ++i)
            names.push_back(filter.getArrayItem(i).isName() ? filter.getArrayItem(i).getName() : "?");
    return names;
}

// The filter's parameters: a dictionary, or the first of an array of them.
QPDFObjectHandle parms_of(QPDFObjectHandle dict) {
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray() && parms.getArrayNItems() > 0) parms = parms.getArrayItem(0);
    return parms.isDictionary() ? parms : QPDFObjectHandle::newDictionary();
}

bool bool_key(QPDFObjectHandle dict, const char *key, bool fallback) {
    QPDFObjectHandle value = dict.getKey(key);
    return value.isBool() ? value.getBoolValue() : fallback;
}

bool is_number(QPDFObjectHandle value, double want) { return value.isNumber() && value.getNumericValue() == want; }

// Whether the image is one bit a pixel of gray, or a stencil mask.
bool bilevel(QPDFObjectHandle dict, std::string *why) {
    if (bool_key(dict, "/ImageMask", false)) return true;
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (!bits.isInteger() || bits.getIntValue() != 1) {
        *why = bits.isInteger() ? std::to_string(bits.getIntValue()) + " bits a sample" : "no BitsPerComponent";
        return false;
    }
    if (space.isNull() || (space.isName() && space.getName() == "/DeviceGray")) return true;
    *why = "colour space " + (space.isName() ? space.getName().substr(1) : std::string("other than DeviceGray"));
    return false;
}

ImageVerdict not_decoded(std::string *why, std::string reason) {
    *why = std::move(reason);
    return ImageVerdict::kNotDecoded;
}

ImageVerdict read_ccitt(QPDFObjectHandle image, QPDFObjectHandle dict, BilevelImage *out, std::string *why) {
    QPDFObjectHandle parms = parms_of(dict);
    CcittParams p;
    if (parms.getKey("/K").isInteger()) p.k = parms.getKey("/K").getIntValue();
    p.end_of_line = bool_key(parms, "/EndOfLine", false);
    p.byte_align = bool_key(parms, "/EncodedByteAlign", false);
    p.black_is_one = bool_key(parms, "/BlackIs1", false);
    QPDFObjectHandle columns = parms.getKey("/Columns"), rows = parms.getKey("/Rows");
    const long long want_columns = columns.isInteger() ? columns.getIntValue() : 1728;
    if (want_columns != out->width) return not_decoded(why, "fax /Columns differ from the image's /Width");
    if (rows.isInteger() && rows.getIntValue() != out->height)
        return not_decoded(why, "fax /Rows differ from the image's /Height");
    p.columns = out->width;
    p.rows = out->height;
    out->filter = std::string("CCITTFaxDecode ") + (p.k < 0 ? "G4" : p.k == 0 ? "G3 1D" : "G3 2D");
    std::string reason;
    if (!ccitt_decodable(p, &reason)) return not_decoded(why, reason);
    std::shared_ptr<Buffer> data = image.getRawStreamData();
    out->stored_bytes = data->getSize();
    if (!decode_ccitt(data->getBuffer(), data->getSize(), p, out->height, &out->rows, &reason)) {
        if (reason == "out of memory") throw std::bad_alloc();
        return not_decoded(why, reason);
    }
    return ImageVerdict::kDecoded;
}

ImageVerdict read_jbig2(QPDFObjectHandle image, QPDFObjectHandle dict, const PdfImageLimits &limits,
                        BilevelImage *out, std::string *why) {
    out->filter = "JBIG2Decode";
    QPDFObjectHandle globals = parms_of(dict).getKey("/JBIG2Globals");
    std::shared_ptr<Buffer> global_data;
    if (globals.isStream()) {
        std::vector<uint8_t> bytes;
        CappedBuffer capped(&bytes, limits.max_bytes);
        bool attempted = false;
        if (!globals.pipeStreamData(&capped, &attempted, 0, qpdf_dl_generalized, true, false) ||
            capped.total() > limits.max_bytes)
            return not_decoded(why, "its /JBIG2Globals stream cannot be read");
        out->globals = globals;
        out->globals_bytes = globals.getRawStreamData()->getSize();
        out->filter = "JBIG2Decode with globals";
        global_data = std::make_shared<Buffer>(bytes.size());
        if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), global_data->getBuffer());
    } else if (!globals.isNull()) {
        return not_decoded(why, "its /JBIG2Globals is not a stream");
    }
    std::shared_ptr<Buffer> data = image.getRawStreamData();
    out->stored_bytes = data->getSize();
    // jbig2dec allocates what the stream's own page information claims
    // before its size is checked against the image's: room for the page a
    // few times over and for dictionaries, within the budget.
    const uint64_t page_bytes = (uint64_t{out->width} + 7) / 8 * out->height;
    const uint64_t cap = std::min(limits.max_bytes, 4 * page_bytes + (uint64_t{64} << 20));
    std::string reason;
    if (!decode_jbig2(data->getBuffer(), data->getSize(), global_data ? global_data->getBuffer() : nullptr,
                      global_data ? global_data->getSize() : 0, out->width, out->height, cap, &out->rows, &reason))
        return not_decoded(why, reason);
    return ImageVerdict::kDecoded;
}

// Filters qpdf decodes, alone or in a chain.
bool qpdf_decodes(const std::string &filter) {
    return filter == "/FlateDecode" || filter == "/LZWDecode" || filter == "/RunLengthDecode" ||
           filter == "/ASCII85Decode" || filter == "/ASCIIHexDecode" || filter == "/Fl" || filter == "/LZW" ||
           filter == "/RL" || filter == "/A85" || filter == "/AHx";
}

ImageVerdict read_general(QPDFObjectHandle image, const std::vector<std::string> &filters, BilevelImage *out,
                          std::string *why) {
    for (const std::string &filter : filters) {
        if (!qpdf_decodes(filter)) return not_decoded(why, "filter " + filter.substr(1) + " is not decoded");
        if (!out->filter.empty()) out->filter += " ";
        out->filter += filter.substr(1);
    }
    if (out->filter.empty()) out->filter = "uncompressed";
    out->stored_bytes = image.getRawStreamData()->getSize();
    const uint64_t want = (uint64_t{out->width} + 7) / 8 * out->height;
    CappedBuffer capped(&out->rows, want);
    out->rows.reserve(static_cast<size_t>(want));
    bool attempted = false;
    if (!image.pipeStreamData(&capped, &attempted, 0, qpdf_dl_specialized, true, false) ||
        (!filters.empty() && !attempted))
        return not_decoded(why, "qpdf cannot decode its data");
    // Readers ignore samples past the image; too few would be made up.
    if (capped.total() < want) return not_decoded(why, "its data is shorter than the image");
    return ImageVerdict::kDecoded;
}

}  // namespace

ImageVerdict read_bilevel_image(QPDFObjectHandle image, const PdfImageLimits &limits, BilevelImage *out,
                                std::string *why) {
    try {
        QPDFObjectHandle dict = image.getDict();
        QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height");
        const bool sized = width.isInteger() && height.isInteger() && width.getIntValue() >= 1 &&
                           height.getIntValue() >= 1 && width.getIntValue() <= UINT32_MAX &&
                           height.getIntValue() <= UINT32_MAX;
        if (sized) {
            out->width = static_cast<uint32_t>(width.getIntValue());
            out->height = static_cast<uint32_t>(height.getIntValue());
        }
        if (!bilevel(dict, why)) return ImageVerdict::kNotBilevel;
        if (!sized) return not_decoded(why, "no size");
        const uint64_t w = out->width, h = out->height;
        if (!within_pixel_limit(w, h, limits.max_pixels))
            return not_decoded(why, pixel_limit_message(w, h, limits.max_pixels));
        if ((w + 7) / 8 * h > limits.max_bytes)
            return not_decoded(why, "decoded, it would be larger than the memory budget (--memory)");
        QPDFObjectHandle decode = dict.getKey("/Decode");
        out->invert = decode.isArray() && decode.getArrayNItems() == 2 && is_number(decode.getArrayItem(0), 1) &&
                      is_number(decode.getArrayItem(1), 0) && !dict.getKey("/Mask").isArray();
        const std::vector<std::string> filters = filters_of(dict);
        const std::string last = filters.empty() ? "" : filters.back();
        if (last == "/CCITTFaxDecode" || last == "/CCF" || last == "/JBIG2Decode") {
            if (filters.size() != 1) return not_decoded(why, "a chain of filters ending in " + last.substr(1));
            return last == "/JBIG2Decode" ? read_jbig2(image, dict, limits, out, why)
                                          : read_ccitt(image, dict, out, why);
        }
        return read_general(image, filters, out, why);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        return not_decoded(why, std::string("qpdf: ") + e.what());
    }
}

}  // namespace kalo_tool
