// SPDX-License-Identifier: BSD-2-Clause
// The one-page PDF: its bytes, what qpdf and two renderers make of it, and
// what happens when the file cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>

#include "decoders.h"
#include "encode_page.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::MatcherScript;
using kalo_test::ScriptedClass;
using kalo_test::TestHost;

// Writes one-page PDFs through the library's C interface, with a test host for memory and a
// scripted matcher for symbols, then checks the bytes, the readers' view and the failures. The
// tests go through write_pdf, which makes an encoder, runs the one call, destroys the encoder and
// reads the file back; only the null path calls the library directly. The fixture's host must end
// each test with no live blocks and no violations.
bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// write_pdf reads back regular files only: reading /dev/full would yield zeros without end, and a
// directory has no bytes to read.
bool is_regular_file(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct PdfRun {
    kalo_jbig2_result rc;
    std::string text;  // the file, empty when there is none
};

PdfRun write_pdf(TestHost &host, MatcherScript &script, const Bitmap &page, const std::string &path, int32_t mode = 1,
                 bool black_is_one = true, uint64_t fail_at = 0) {
    // The table and the script must outlive the encoder, which is destroyed before this function
    // returns.
    const kalo_jbig2_matcher_table table = script.table();
    kalo_jbig2_encoder *e = host.create_encoder(&table, &script);
    kalo_jbig2_enc_set_compression_mode(e, mode);
    kalo_jbig2_enc_set_output_mode(e, 0);  // has no say over the PDF
    const std::vector<uint8_t> raster = kalo_test::host_raster(page, page.stride(), black_is_one, false);
    // Armed after the encoder and the raster exist and disarmed before the destroy, so allocation
    // number 1 is the first one of the PDF call itself.
    host.fail_at(fail_at);
    // The call takes the height before the width.
    PdfRun run{kalo_jbig2_enc_img_compress_bw_to_pdf(e, page.height, page.width, page.stride(), 300,
                                                     black_is_one ? 1 : 0, raster.data(), path.c_str()),
               {}};
    host.fail_at(0);
    kalo_jbig2_enc_destroy(e);
    if (is_regular_file(path)) {
        const std::vector<uint8_t> bytes = kalo_test::read_file(path);
        run.text.assign(bytes.begin(), bytes.end());
    }
    return run;
}

// Six noise shapes, 7 to 12 pixels wide and 10 high, with four instances each. Columns are 12
// apart and rows 14 apart, so no two instances overlap; instance numbers k * 10 + r stay unique
// because r is below 10.
std::vector<ScriptedClass> letters() {
    std::vector<ScriptedClass> classes;
    for (int32_t k = 0; k < 6; ++k) {
        ScriptedClass c{k, kalo_test::noise_page(7 + uint32_t(k), 10, 0.5, uint32_t(k) + 1), {}};
        for (int32_t r = 0; r < 4; ++r) c.instances.push_back({k * 10 + r, 12 * k + 3, 14 * r + 2});
        classes.push_back(c);
    }
    return classes;
}

class PdfWriter : public testing::Test {
protected:
    // Encoders must be destroyed before the test body ends, or their blocks show up here as live.
    void TearDown() override {
        EXPECT_TRUE(host_.live_blocks().empty());
        EXPECT_TRUE(host_.violations().empty());
    }
    TestHost host_;
    std::string dir_ = kalo_test::temp_dir();
};

TEST_F(PdfWriter, LayoutByteForByte) {
    MatcherScript script = kalo_test::script_of(letters());
    const Bitmap page = kalo_test::compose(letters(), 2550, 3300);
    const PdfRun run = write_pdf(host_, script, page, dir_ + "/page.pdf");
    ASSERT_EQ(run.rc, KALO_JBIG2_OK);
    const std::string &t = run.text;
    ASSERT_EQ(t.substr(0, 9), "%PDF-1.4\n");
    EXPECT_EQ(t.substr(9, 8), "1 0 obj\n");
    // The content line has 32 characters and a newline, which /Length counts too: 25 bytes plus
    // the digits of width and height, here 25 + 4 + 4 = 33.
    EXPECT_NE(t.find("6 0 obj\n<< /Length 33\n>>\nstream\nq 2550 0 0 3300 0 0 cm /Im1 Do Q\nendstream\nendobj\n\n"),
              std::string::npos);
    EXPECT_NE(t.find("/MediaBox [ 0 0 2550 3300 ]\n"), std::string::npos);
    EXPECT_NE(t.find("5 0 obj\n<< /DecodeParms << /JBIG2Globals 4 0 R >>\n/Subtype /Image\n/ColorSpace /DeviceGray\n"
                     "/Height 3300\n/Filter /JBIG2Decode\n/Width 2550\n"),
              std::string::npos);
    // Cross-reference table: 20-byte entries pointing at each "N 0 obj".
    const size_t xref = t.rfind("xref\n0 9\n");
    ASSERT_NE(xref, std::string::npos);
    // The heading "xref\n0 9\n" is 9 bytes, so entry k starts at xref + 9 + 20 * k. Entry 1 must
    // read 9, the length of the "%PDF-1.4\n" line before object 1.
    EXPECT_EQ(t.substr(xref + 9, 20), "0000000000 65535 f \n");
    EXPECT_EQ(t.substr(xref + 29, 20), "0000000009 00000 n \n");
    for (int k = 1; k <= 8; ++k) {
        const std::string entry = t.substr(xref + 9 + 20 * size_t(k), 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n");
        EXPECT_EQ(t.substr(std::stoul(entry.substr(0, 10)), 8), std::to_string(k) + " 0 obj\n");
    }
    // Nine entries of 20 bytes make the 180. The tail is compared whole, so nothing may follow
    // %%EOF, and startxref must give the offset found above.
    const std::string tail = t.substr(xref + 9 + 180);
    EXPECT_EQ(tail, "\ntrailer\n<< /Size 9\n/Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    // Object 4 holds the dictionary segment exactly: /Length counts its bytes only.
    const std::smatch m = [&] {
        std::smatch match;
        std::regex_search(t, match, std::regex("4 0 obj\n<< /Length ([0-9]+)\n>>\nstream\n"));
        return match;
    }();
    ASSERT_FALSE(m.empty());
    const size_t length = std::stoul(m[1]);
    const size_t data = size_t(m.position(0) + m.length(0));
    EXPECT_EQ(t.substr(data + length, 11), "\nendstream\n");
    // A segment header opens with a four-byte segment number; the flags byte after it has the
    // segment type in its low six bits, 0 for a symbol dictionary.
    EXPECT_EQ(static_cast<uint8_t>(t[data + 4]), 0x00);  // a symbol dictionary segment
}

TEST_F(PdfWriter, ContentLineLengths) {
    const std::pair<uint32_t, uint32_t> sizes[] = {{850, 1100}, {100, 100}, {1, 1}};
    // Again 25 bytes plus the digits: 850 by 1100 gives 25 + 3 + 4 = 32, 100 by 100 gives 31 and 1
    // by 1 gives 27. A fixed length would fail here.
    const std::string lengths[] = {"<< /Length 32\n", "<< /Length 31\n", "<< /Length 27\n"};
    for (size_t k = 0; k < 3; ++k) {
        MatcherScript script;
        const PdfRun run = write_pdf(host_, script, Bitmap(sizes[k].first, sizes[k].second), dir_ + "/c.pdf");
        ASSERT_EQ(run.rc, KALO_JBIG2_OK);
        EXPECT_NE(run.text.find("6 0 obj\n" + lengths[k]), std::string::npos);
    }
}

// qpdf finds the structure sound, and poppler and MuPDF show the page.
TEST_F(PdfWriter, ReadersShowThePage) {
    struct Case {
        std::string name;
        std::vector<ScriptedClass> classes;
        uint32_t width, height;
        bool residue;
    };
    const Case cases[] = {{"letters", letters(), 90, 60, false},
                          {"letters and residue", letters(), 97, 61, true},
                          {"blank", {}, 120, 80, false}};
    for (const Case &c : cases) {
        for (bool black_is_one : {true, false}) {
            SCOPED_TRACE(c.name + (black_is_one ? " black=1" : " black=0"));
            Bitmap page = kalo_test::compose(c.classes, c.width, c.height);
            // Two pixels that belong to no scripted instance: the page's last corner, and one
            // clear of the letters. They must reach the PDF although the matcher knows nothing of
            // them.
            if (c.residue) page.set(c.width - 1, c.height - 1), page.set(90, 59);
            MatcherScript script = kalo_test::script_of(c.classes);
            // Five characters of the name keep spaces out of the shell command below. Both letter
            // cases give "1lette.pdf" or "0lette.pdf", so each file has to be checked before the
            // next case overwrites it.
            const std::string path = dir_ + "/" + std::to_string(black_is_one) + c.name.substr(0, 5) + ".pdf";
            ASSERT_EQ(write_pdf(host_, script, page, path, 1, black_is_one).rc, KALO_JBIG2_OK);
            EXPECT_TRUE(kalo_test::run("qpdf --check " + path + " >/dev/null 2>&1")) << "qpdf --check " << path;
            for (const char *renderer : {"pdftoppm", "mutool"}) {
                SCOPED_TRACE(renderer);
                const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, path);
                ASSERT_TRUE(shown.has_value());
                // The same page is expected for both polarities: host_raster inverts the input
                // bits, and the flag passed with them has to undo that.
                EXPECT_TRUE(*shown == page);
            }
        }
    }
}

TEST_F(PdfWriter, FilesThatCannotBeWritten) {
    const Bitmap page = kalo_test::compose(letters(), 90, 60);
    struct Case {
        std::string path;
        uint32_t rc;
    };
    // On Linux /dev/full opens but refuses every write with "no space left", so it tests a failing
    // write; the other three paths cannot be opened as files for writing.
    const Case cases[] = {{"/dev/full", 3}, {dir_ + "/no/such/dir/page.pdf", 3}, {"", 3}, {dir_, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        MatcherScript script = kalo_test::script_of(letters());
        EXPECT_EQ(write_pdf(host_, script, page, c.path).rc, c.rc);
        EXPECT_EQ(script.instances_alive, 0);
    }
    // Clearing up after a failed write must not remove a device node.
    EXPECT_TRUE(exists("/dev/full"));
    // A null path.
    MatcherScript script = kalo_test::script_of(letters());
    const kalo_jbig2_matcher_table table = script.table();
    // write_pdf takes a std::string and so cannot pass a null path; the call is made by hand here,
    // and the encoder has to be destroyed by hand too.
    kalo_jbig2_encoder *e = host_.create_encoder(&table, &script);
    const std::vector<uint8_t> raster = kalo_test::host_raster(page, page.stride(), true, false);
    EXPECT_EQ(kalo_jbig2_enc_img_compress_bw_to_pdf(e, page.height, page.width, page.stride(), 0, 1, raster.data(),
                                                    nullptr),
              KALO_JBIG2_ERR_MATCHER);
    kalo_jbig2_enc_destroy(e);
}

TEST_F(PdfWriter, RefusalsAndEncodingFailuresLeaveNoFile) {
    const Bitmap page = kalo_test::compose(letters(), 90, 60);
    for (int32_t mode : {0, 2, 256}) {
        MatcherScript script = kalo_test::script_of(letters());
        const std::string path = dir_ + "/mode" + std::to_string(mode) + ".pdf";
        EXPECT_EQ(write_pdf(host_, script, page, path, mode).rc, KALO_JBIG2_ERR_NOT_ALLOWED);
        // The mode is refused before the matcher is called at all.
        EXPECT_TRUE(script.calls.empty());
        EXPECT_FALSE(exists(path));
    }
    MatcherScript failing = kalo_test::script_of(letters());
    failing.process_result = -1;
    EXPECT_EQ(write_pdf(host_, failing, page, dir_ + "/failed.pdf").rc, KALO_JBIG2_ERR_MATCHER);
    EXPECT_FALSE(exists(dir_ + "/failed.pdf"));

    // Every allocation of the call failed in turn: the code, no file, nothing left.
    for (uint64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        // A fresh host each round starts the count anew. TearDown looks only at host_, so the leak
        // checks are repeated below.
        TestHost host;
        MatcherScript script = kalo_test::script_of(letters());
        const std::string path = dir_ + "/fail" + std::to_string(k) + ".pdf";
        const PdfRun run = write_pdf(host, script, page, path, 1, true, k);
        EXPECT_EQ(script.instances_alive, 0);
        EXPECT_TRUE(host.violations().empty());
        EXPECT_TRUE(host.live_blocks().empty());
        if (host.failures() == 0) {  // past the last allocation
            EXPECT_EQ(run.rc, KALO_JBIG2_OK);
            // Guards against a loop that ends early because no failure was ever injected: at least
            // five allocations must have failed first.
            EXPECT_GT(k, 5u);
            break;
        }
        EXPECT_EQ(run.rc, KALO_JBIG2_ERR_MEMORY);
        EXPECT_FALSE(exists(path));
    }
}

}  // namespace
