// SPDX-License-Identifier: BSD-2-Clause
#include "pdf_graph.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <memory>

namespace kalo_test {

// Opens a PDF with qpdf and turns what its trailer reaches into one string, so that two files can
// be compared as text. A recursive walk prints arrays and dictionaries in place, follows indirect
// objects where they are first met, and shares one map of visited objects between the /Root and
// /Info walks.
std::string pdf_graph(const std::string &path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    std::map<QPDFObjGen, size_t> seen;
    std::function<std::string(QPDFObjectHandle, bool)> walk = [&](QPDFObjectHandle object,
                                                                  bool whole) -> std::string {
        if (object.isIndirect()) {
            // The object is numbered before its contents are walked, so a loop such as a page's
            // /Parent ends in a back reference. The first object reached gets 0, and a second
            // meeting with it prints "@0".
            const auto [at, added] = seen.emplace(object.getObjGen(), seen.size());
            if (!added) return "@" + std::to_string(at->second);
        }
        if (object.isArray()) {
            std::string text = "[";
            for (int i = 0; i < object.getArrayNItems(); ++i) text += walk(object.getArrayItem(i), false) + " ";
            return text + "]";
        }
        if (object.isStream()) {
            QPDFObjectHandle dict = object.getDict();
            const bool bilevel =
                dict.getKey("/Subtype").isNameAndEquals("/Image") &&
                (dict.getKey("/ImageMask").isBool() || (dict.getKey("/BitsPerComponent").isInteger() &&
                                                        dict.getKey("/BitsPerComponent").getIntValue() == 1));
            std::string text = "stream<<";
            for (const std::string &key : dict.getKeys()) {
                // /Length follows the stored data. Skipping it also keeps an indirect length
                // object from taking a number.
                if (key == "/Length") continue;
                if (bilevel && key != "/Width" && key != "/Height" && key != "/ImageMask" && key != "/Subtype" &&
                    key != "/Type")
                    continue;
                text += key + " " + walk(dict.getKey(key), key == "/SMask") + " ";
            }
            text += ">>";
            if (!bilevel) {
                // Raw data is taken before any filter is undone, so a stream recompressed to the
                // same content still shows as a change.
                std::shared_ptr<Buffer> data = object.getRawStreamData();
                text += std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
            }
            return text;
        }
        if (object.isDictionary()) {
            std::string text = "<<";
            for (const std::string &key : object.getKeys()) text += key + " " + walk(object.getKey(key), false) + " ";
            return text + ">>";
        }
        return object.unparse();
    };
    QPDFObjectHandle trailer = pdf.getTrailer();
    return walk(trailer.getKey("/Root"), false) + walk(trailer.getKey("/Info"), false);
}

}  // namespace kalo_test
