// SPDX-License-Identifier: BSD-2-Clause
#include "signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace kalo_tool {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks of the C library, never std::string: the handler reads them as
// they are. Changed only with the signals held (so never while the handler
// runs); null where a slot is free.
char **recorded = nullptr;
size_t slots = 0;

sigset_t cleanup_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kSignals) sigaddset(&set, sig);
    return set;
}

// Async-signal-safe only: unlink, signal, raise.
extern "C" void remove_and_die(int sig) {
    for (size_t k = 0; k < slots; ++k)
        if (recorded[k] != nullptr) unlink(recorded[k]);
    signal(sig, SIG_DFL);
    raise(sig);  // held until this handler returns, then the default action
}

}  // namespace

void install_signal_cleanup() {
    // A file size limit (ulimit -f) makes the write that passes it fail
    // (EFBIG), to be reported and taken back like any failed write, instead
    // of ending the run with the temporary file left behind.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = remove_and_die;
    action.sa_mask = cleanup_signals();  // one handler at a time
    for (const int sig : kSignals) {
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = cleanup_signals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

size_t remove_on_signal(const char *path) {
    const SignalsHeld held;
    char *copy = strdup(path);
    if (copy == nullptr) throw std::bad_alloc();
    size_t k = 0;
    while (k < slots && recorded[k] != nullptr) ++k;
    if (k == slots) {
        const size_t grown = slots == 0 ? 8 : 2 * slots;
        auto **more = static_cast<char **>(std::calloc(grown, sizeof(char *)));
        if (more == nullptr) {
            std::free(copy);
            throw std::bad_alloc();
        }
        if (slots != 0) std::memcpy(more, recorded, slots * sizeof(char *));
        std::free(recorded);
        recorded = more;
        slots = grown;
    }
    recorded[k] = copy;
    return k;
}

void forget_on_signal(size_t token) {
    const SignalsHeld held;
    std::free(recorded[token]);
    recorded[token] = nullptr;
}

void remove_now(size_t token) {
    const SignalsHeld held;
    unlink(recorded[token]);
    std::free(recorded[token]);
    recorded[token] = nullptr;
}

}  // namespace kalo_tool
