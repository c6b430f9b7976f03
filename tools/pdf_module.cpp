// SPDX-License-Identifier: BSD-2-Clause
// The PDF rewrite as the tool sees it: whether a run is one, whether its
// options fit, and the module that does it, opened on the first PDF input
// (lazy_library.h) from beside the tool in the build tree, or from the
// library folder it is installed in.
#include <limits.h>
#include <unistd.h>

#include <string>

#include "exit_codes.h"
#include "input_file.h"
#include "lazy_library.h"
#include "pdf_rewrite.h"

namespace kalo_tool {

namespace {

// The folder the running tool is in, with its closing slash; empty where
// it cannot be told.
std::string tool_folder() {
    char path[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path);
    if (size <= 0 || static_cast<size_t>(size) >= sizeof path) return {};
    const std::string exe(path, static_cast<size_t>(size));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string module_path() {
    const std::string folder = tool_folder();
    if (folder.empty()) return KALO_PDF_MODULE;  // found by the loader's own search, if at all
    const std::string beside = folder + KALO_PDF_MODULE;
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return folder + KALO_PDF_MODULE_FROM_TOOL "/" KALO_PDF_MODULE;
}

LazyLibrary &pdf_module() {
    static const std::string path = module_path();
    static LazyLibrary library(path.c_str(), nullptr);
    return library;
}

}  // namespace

bool rewrites_pdf(const Options &options) { return options.inputs.size() == 1 && starts_as_pdf(options.inputs[0]); }

bool pdf_rewrite_options(const Options &options, PageForm form, std::string *error) {
    if (form != PageForm::kPdf) {
        *error = "a PDF input is rewritten as a PDF: name the output .pdf, or give --pdf";
        return false;
    }
    if (options.threshold != 0 || options.adaptive || options.dpi != 0) {
        *error =
            "--threshold, --adaptive and --dpi do not apply to a PDF input: only its bilevel images are "
            "recoded, at their own resolution";
        return false;
    }
    return true;
}

int rewrite_pdf(const Options &options) {
    // Where the module cannot be loaded, the loader has said why.
    auto *const rewrite =
        reinterpret_cast<decltype(&kalo_tool_rewrite_pdf)>(pdf_module().symbol("kalo_tool_rewrite_pdf"));
    return rewrite != nullptr ? rewrite(&options) : kExitInput;
}

}  // namespace kalo_tool
