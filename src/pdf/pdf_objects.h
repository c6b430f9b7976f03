// The object-writing pattern both PDF writers share: every write checked
// and counted (the output may be a pipe, which cannot tell its position),
// each object begun at the offset the cross-reference table gives for it,
// and the table and trailer that close the file. It allocates nothing: the
// writer keeps its objects' offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kalo {

class PdfObjects {
public:
    explicit PdfObjects(std::FILE *file) : file_(file) {}

    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void write(const uint8_t *bytes, size_t size);
    // A stream object's body: its bytes between "stream" and "endstream".
    void stream(const uint8_t *bytes, size_t size);

    // "n 0 obj": returns the offset it starts at, for the table.
    int64_t begin_object(int number);
    void end_object();

    // The cross-reference table of objects 1 to `count` at `offsets`, and
    // the trailer naming object 1 the root; false when any write failed.
    bool finish(const int64_t *offsets, size_t count);

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    int64_t written() const { return written_; }

private:
    std::FILE *file_;
    bool ok_ = true;
    int64_t written_ = 0;
};

}  // namespace kalo
