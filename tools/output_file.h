// Writing one output without surprises. A regular file (new, or replacing
// one, or the file a symlink names) is written to a temporary file made
// exclusively, under a name nobody can predict, in the target's folder, and
// renamed over the target only when everything was written; an existing
// file keeps its permissions. Anything else (standard output, a device, a
// FIFO) is written in place, and an error there is an error too.
#pragma once

#include <cstdio>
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
    // Flushes and closes the output and moves a temporary file into place.
    bool commit(std::string *error);
    // Drops what was written to a temporary file; a stream keeps what it got.
    void abandon();

private:
    std::string name_;
    std::string target_;
    std::string temporary_;  // empty when writing in place
    std::FILE *file_ = nullptr;
};

// The output name of page `page` (from 1) of several: the "%d" of `pattern`
// becomes the number and "%%" a percent sign. False when the pattern has no
// "%d" or another "%" sequence.
bool page_output_name(const std::string &pattern, size_t page, std::string *name);

}  // namespace kalo_tool
