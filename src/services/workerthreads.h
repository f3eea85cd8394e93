#pragma once

// Short-lived worker threads for one piece of work split in parts.
//
// runOnWorkerThreads runs work(i) for every i in [0, count) on up to
// `threads` threads, the calling thread among them, and returns once every
// part is done. The parts are handed out one at a time in ascending order
// to whichever thread is free, so `work` must not depend on which thread
// runs a part. A thread that cannot be started (the system has none left:
// std::system_error) leaves its share to the others; with none to be had
// the calling thread does all the work. This is the one place that starts
// such threads: every parallel loop goes through it.
//
// Thread-safety: `work` is called from several threads at once; what it
// writes per part must not overlap.

#include <functional>

void runOnWorkerThreads(int count, int threads, const std::function<void(int)>& work);
