// SPDX-License-Identifier: BSD-2-Clause
// A PDF's bilevel image by the path the tool's PDF input takes: an image
// XObject made from the input (its filter, parameters and size from the
// first bytes, its data the rest) read by the image reader, so that the
// fax (libtiff), JBIG2 (jbig2dec) and qpdf decoders meet hostile data
// behind our limits. A decoded image must hold exactly its rows; one left
// undecoded must say why.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdf_image.h"

namespace {

// As fuzz_input.h's, whose page helpers need C++20: this file is C++17.
void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "pdf_image_fuzzer: %s\n", what);
    std::abort();
}

// The input read front to back, 0 past its end.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u16() { return uint32_t{byte()} | uint32_t{byte()} << 8; }
};

constexpr uint64_t kMaxPixels = uint64_t{4} << 20;
constexpr uint64_t kBudgetBytes = uint64_t{64} << 20;

// The image's filter and parameters, by the first byte.
std::string keys_of(uint8_t kind, uint8_t flags, uint32_t width, uint32_t height) {
    const std::string size = " /Columns " + std::to_string(width) + " /Rows " + std::to_string(height);
    const std::string fax_flags = std::string(flags & 1 ? " /BlackIs1 true" : "") +
                                  (flags & 2 ? " /EncodedByteAlign true" : "") +
                                  (flags & 4 ? " /EndOfBlock false" : "");
    switch (kind % 8) {
        case 0: return "/Filter /CCITTFaxDecode /DecodeParms << /K -1" + size + fax_flags + " >>";
        case 1: return "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /EndOfLine true" + size + fax_flags + " >>";
        case 2: return "/Filter /CCITTFaxDecode /DecodeParms << /K 0" + size + fax_flags + " >>";
        case 3: return "/Filter /CCITTFaxDecode /DecodeParms << /K 2 /EndOfLine true" + size + fax_flags + " >>";
        case 4: return "/Filter /JBIG2Decode";
        case 5: return "/Filter /FlateDecode";
        case 6: return "/Filter /RunLengthDecode";
        default: return "";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint8_t kind = in.byte(), flags = in.byte();
    const uint32_t width = 1 + in.u16() % 4096, height = 1 + in.u16() % 4096;
    const size_t globals_size = kind % 8 == 4 && (flags & 8) != 0 ? in.u16() : 0;
    const size_t rest = in.at < size ? size - in.at : 0;
    const uint8_t *bytes = data + (size - rest);
    const size_t global_part = globals_size < rest ? globals_size : rest;

    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle image = QPDFObjectHandle::newStream(
        &pdf, std::string(reinterpret_cast<const char *>(bytes) + global_part, rest - global_part));
    std::string dict = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                       std::to_string(height) + " " + keys_of(kind, flags, width, height) +
                       (flags & 16 ? " /ImageMask true" : " /ColorSpace /DeviceGray /BitsPerComponent 1") +
                       (flags & 32 ? " /Decode [1 0]" : "") + " >>";
    QPDFObjectHandle parsed = QPDFObjectHandle::parse(dict);
    if (kind % 8 == 4 && (flags & 8) != 0) {
        QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey("/JBIG2Globals", QPDFObjectHandle::newStream(
                                              &pdf, std::string(reinterpret_cast<const char *>(bytes), global_part)));
        parsed.replaceKey("/DecodeParms", parms);
    }
    for (const std::string &key : parsed.getKeys()) image.getDict().replaceKey(key, parsed.getKey(key));

    kalo_tool::BilevelImage out;
    std::string why;
    const kalo_tool::ImageVerdict verdict =
        kalo_tool::read_bilevel_image(image, {kMaxPixels, kBudgetBytes}, &out, &why);
    if (verdict == kalo_tool::ImageVerdict::kDecoded) {
        require(out.width == width && out.height == height, "a decoded image of another size");
        require(out.rows.size() == (size_t{width} + 7) / 8 * height, "a decoded image of another length");
    } else {
        require(!why.empty(), "an image left without a reason");
    }
    return 0;
}
