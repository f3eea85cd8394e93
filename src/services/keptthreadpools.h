#pragma once

class QThreadPool;

// Thread pools kept from one job to the next, threads and all.
//
// A job that runs on a pool of its own (a conversion's area processor, a map
// renderer's) takes one here and gives it back when it is done, instead of
// starting new threads every time. The allocator gives each thread a heap
// of its own that keeps what its thread once held at most; a new thread
// takes whichever idle heap comes first, so with new threads for every job
// the heaps swap roles from job to job and each grows to the largest role
// it ever had. Kept threads keep their heaps and their roles, and the memory
// of a long session levels off.
//
// A pool that is taken has no task queued or running, expires no thread
// (expiry timeout -1) and runs at most `threads` tasks at once. Its threads
// keep their thread-local data: what a job leaves in them (thread storage,
// caches) the next job sees, so a job must clear what would change another
// job's results before it gives the pool back (AreaProcessor closes its
// script hosts). Pools beyond a few idle ones are deleted, and so are the
// idle ones when the application object goes.
//
// Thread-safety: take and giveBack may be called from any thread.
namespace KeptThreadPools {

// An idle pool of `threads` threads (at least one), or a new one.
QThreadPool* take(int threads);
// Gives back a pool taken with take(threads), to be kept for a later take.
// Every task started on it must have returned (the pool's own waitForDone
// would do, but it also ends the threads that are to be kept). A pool whose
// thread count was changed since, or one too many, is deleted instead (its
// threads end).
void giveBack(QThreadPool* pool, int threads);
// Pools kept idle now (tests).
int idleCount();

} // namespace KeptThreadPools
