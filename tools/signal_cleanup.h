// SPDX-License-Identifier: BSD-2-Clause
// What a run must not leave behind when SIGINT, SIGTERM or SIGHUP ends it:
// its temporary files and, for a page-per-file set, the pages written so
// far. Their names are recorded beforehand; the handler only unlinks them
// and dies of the signal by its default action.
//
// Only the main thread ever takes these signals: every other thread is
// started while they are held (SignalsHeld) and keeps them held for life,
// so the handler never runs beside a change to the record.
#pragma once

#include <signal.h>

#include <cstddef>

namespace kalo_tool {

// In main, before any thread starts. A signal the tool was started with
// ignored (nohup) stays ignored.
void install_signal_cleanup();

// While one lives, the three signals wait in this thread; a thread started
// meanwhile has them held for life.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t saved_;
};

// Records `path` for removal should a signal end the run, and returns its
// token; throws std::bad_alloc without memory for it. Made and recorded
// under one SignalsHeld, a file is never missed.
size_t remove_on_signal(const char *path);
// Takes the record back, the file kept.
void forget_on_signal(size_t token);
// Removes the recorded file now, and its record.
void remove_now(size_t token);

}  // namespace kalo_tool
