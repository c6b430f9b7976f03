// A shared library loaded on first use, not at start: the image libraries
// (Leptonica, libtiff and what they load in turn) cost more at start than
// a small page takes to encode, and a PBM input needs none of them. Each
// library's functions are defined by the tool under their own names
// (leptonica_calls.cpp, tiff_calls.cpp), each looking its function up here
// once. A reader to come (a PDF library) loads the same way: one
// LazyLibrary for its soname and a file of its calls.
#pragma once

#include <atomic>
#include <mutex>

namespace kalo_tool {

class LazyLibrary {
public:
    // `soname` as the build compiled against; `on_load` (may be null) is
    // called once, right after loading, with the dlopen handle.
    LazyLibrary(const char *soname, void (*on_load)(void *handle));
    // The library's function `name`, loading the library on first use; null
    // where it cannot be loaded (said once on standard error) or lacks it.
    void *symbol(const char *name);
    bool loaded() const { return loaded_.load(std::memory_order_acquire); }

private:
    const char *soname_;
    void (*on_load_)(void *handle);
    std::once_flag once_;
    void *handle_ = nullptr;
    std::atomic<bool> loaded_{false};
};

}  // namespace kalo_tool
