#pragma once

#include <QString>

#include <functional>

// The threads every step of a save runs on (saverules.h): one per world,
// so that a long save of one world holds no other. The steps of one world
// run one at a time, in the order they were handed over; a world's thread
// is started at its first step and ends once it has none left. Thread-safe.
namespace SaveThread {

// Hands `step` to the save thread of `world`, the path the user chose
// (resolved once, as the pages keep it); an empty one names the thread of
// the tidy at start. False when no thread could be started (workerthreads.h):
// the caller then runs it. REQUIRES: not called for `world` from one of its
// own steps (it would wait for ever for a later one).
bool post(const QString& world, std::function<void()> step);

// Whether the calling thread is a save thread.
bool isCurrent();

} // namespace SaveThread
