#pragma once

#include <functional>

// The one thread every step of a save runs on (saverules.h): steps run one
// at a time, in the order they were handed over. Started at the first
// post(), it lives as long as the process. Thread-safe.
namespace SaveThread {

// Hands `step` to the save thread. False when the thread could not be
// started (workerthreads.h); the caller then runs the step itself.
// REQUIRES: not called from a step (it would wait for ever for a later one).
bool post(std::function<void()> step);

// Whether the calling thread is the save thread.
bool isCurrent();

} // namespace SaveThread
