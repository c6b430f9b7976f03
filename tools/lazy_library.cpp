/*
 * Opens a shared library at the first symbol lookup, once for all threads; a failed load is not
 * retried, so later lookups return null silently.
 */
#include "lazy_library.h"

#include <dlfcn.h>

#include <cstdio>

#include "messages.h"

namespace kalo_tool {

LazyLibrary::LazyLibrary(const char *soname, void (*on_load)(void *handle)) : soname_(soname), on_load_(on_load) {}

void *LazyLibrary::symbol(const char *name) {
    std::call_once(once_, [this] {
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char *why = dlerror();
            std::fprintf(messages(), "kalo-jbig2: cannot load %s: %s\n", soname_, why != nullptr ? why : "");
            return;
        }
        // Set before on_load_ runs, so loaded() is already true inside the callback.
        loaded_.store(true, std::memory_order_release);
        if (on_load_ != nullptr) on_load_(handle_);
    });
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace kalo_tool
