#pragma once

#include <functional>

// The one thread every step of a save runs on: writing and syncing a save,
// the copy an open makes, the renames of a commit, the tidy of what saves
// left. Steps run one at a time, in the order they were handed over, so a
// save never runs beside another save or a tidy of this process, and the
// window's thread only waits for them (behind a wait dialog) or hears of
// them by queued signals.
//
// The thread is started at the first post() and lives as long as the
// process. Thread-safe.
namespace SaveThread {

// Hands `step` to the save thread. False when the thread could not be
// started (the system has no thread to give: see workerthreads.h); the
// caller then runs the step itself. REQUIRES: not called from a step (a
// step that waited for a later one would wait for ever).
bool post(std::function<void()> step);

// Whether the calling thread is the save thread.
bool isCurrent();

} // namespace SaveThread
