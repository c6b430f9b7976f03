// SPDX-License-Identifier: BSD-2-Clause
// kalo-jbig2: page images in, one PDF or JBIG2 out.
#include <leptonica/allheaders.h>
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "command_line.h"
#include "encode_pipeline.h"
#include "exit_codes.h"
#include "kalo_jbig2_host.h"
#include "messages.h"
#include "page_sink.h"
#include "pdf_rewrite.h"
#include "pix_memory.h"
#include "signal_cleanup.h"

#ifndef KALO_VERSION
#  define KALO_VERSION "unknown"
#endif

using namespace kalo_tool;

// The process-wide settings come first, outside the try; options are then parsed and checked
// before the work starts, and a run ends in either rewrite_pdf or run_pipeline, whose result is
// the exit status.
int main(int argc, char **argv) {
    // A page's blocks come and go within a call; keeping freed memory in
    // the heap instead of returning it to the system saves the page faults
    // of fetching it again.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // Both thresholds are bytes held in an int: 512 << 20 is 536870912, and 2048 << 20 would
    // already overflow.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Leptonica is not loaded yet, so the level is only stored here; apply_settings passes it on
    // when the library is first opened.
    setMsgSeverity(L_SEVERITY_NONE);  // every failure is reported once, by the tool
    use_written_pix_memory();
    install_signal_cleanup();
    try {
        Options options;
        std::string error;
        if (!parse_command_line(argc, argv, &options, &error)) {
            std::fprintf(messages(), "kalo-jbig2: %s (kalo-jbig2 --help tells the options)\n", error.c_str());
            return kExitUsage;
        }
        // Help and version return before output_form can reject the options, and print to stdout
        // rather than to messages().
        if (options.help) {
            std::fputs(usage_text(), stdout);
            return kExitOk;
        }
        if (options.version) {
            std::printf("kalo-jbig2 %s\n", KALO_VERSION);
            return kExitOk;
        }
        PageForm form = PageForm::kPdf;
        if (!output_form(options, &form, &error)) {
            std::fprintf(messages(), "kalo-jbig2: %s\n", error.c_str());
            return kExitUsage;
        }
        if (options.mode == Mode::kLossy && !options.quiet) {
            std::fprintf(messages(),
                         "kalo-jbig2: warning: --lossy flips isolated pixels of the scanned glyphs (never two "
                         "within 2 pixels, a corner, a stroke end or a hole); the decoded pages are no longer the "
                         "scanned pixels\n");
            // Nested under the warning's condition, so --quiet silences this line too, even with
            // --verbose.
            if (options.verbose)
                std::fprintf(messages(),
                             "kalo-jbig2: lossy: glyphs under %d pixels high are too small to tell noise from "
                             "meaning and are kept as scanned\n",
                             KALO_JBIG2_HOST_LEAST_NOISY_HEIGHT);
        }
        // A rewrite returns from this branch, so no PageSink is made for it.
        if (rewrites_pdf(options)) {
            if (!pdf_rewrite_options(options, form, &error)) {
                std::fprintf(messages(), "kalo-jbig2: %s\n", error.c_str());
                return kExitUsage;
            }
            return rewrite_pdf(options);
        }
        const std::unique_ptr<PageSink> sink = make_sink(options, form);
        // A null sink is reported through the bad_alloc handler below, as exhausted memory.
        if (sink == nullptr) throw std::bad_alloc();
        return run_pipeline(options, form, *sink);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler has to stand first to give this
        // fixed text instead of what().
        std::fputs("kalo-jbig2: out of memory\n", messages());
        return kExitEncode;
    } catch (const std::exception &e) {
        std::fprintf(messages(), "kalo-jbig2: %s\n", e.what());
        return kExitEncode;
    }
}
