// SPDX-License-Identifier: BSD-2-Clause
// Writing one output without surprises. A regular file (new, or replacing
// one, or the file a symlink names) is written to a temporary file made
// exclusively, under a name nobody can predict, in the target's folder, and
// renamed over the target only when everything was written; an existing
// file keeps its permissions. Anything else (standard output, a device, a
// FIFO) is written in place, and an error there is an error too.
//
// Renaming over the target is what makes the replacement whole or nothing:
// the target becomes a new file, so a hard link to the old one keeps the
// old contents. A temporary file is removed should a signal end the run.
// Without memory, open() and commit() throw std::bad_alloc, the temporary
// file removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kalo_tool {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // `name` "-" is standard output. False with "NAME: reason" on failure.
    bool open(const std::string &name, std::string *error);
    std::FILE *stream() const { return file_; }
    // Whether what is written may be written again later: a temporary
    // file, or a regular file written in place (standard output sent to
    // one) that is not opened for appending; never a pipe or a device.
    bool seekable() const;
    static constexpr size_t kNotRecorded = static_cast<size_t>(-1);
    // Flushes and closes the output and moves a temporary file into place.
    // With `written`, the file put in place is recorded for removal should
    // a signal end the run (signal_cleanup.h), its token there; one written
    // in place is not (kNotRecorded).
    bool commit(std::string *error, size_t *written = nullptr);
    // Drops what was written to a temporary file; a stream keeps what it got.
    void abandon();
    // The size of the file commit() put in place; none for one written in
    // place (standard output, a device, a FIFO) or not yet committed.
    std::optional<uint64_t> placed_bytes() const { return placed_bytes_; }

private:
    std::string name_;
    std::string target_;
    std::string temporary_;  // empty when writing in place
    size_t token_ = 0;       // the temporary's record, for a signal
    std::optional<uint64_t> placed_bytes_;
    std::FILE *file_ = nullptr;
};

// The output name of page `page` (from 1) of several: the "%d" of `pattern`
// becomes the number and "%%" a percent sign. False when the pattern has no
// "%d" or another "%" sequence.
bool page_output_name(const std::string &pattern, size_t page, std::string *name);

}  // namespace kalo_tool
