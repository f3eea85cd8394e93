#pragma once

// Per-thread memory for tag objects.
//
// A document is read as thousands of small tags and freed again soon after;
// through the general allocator that is a malloc and a free each, and the
// frees of a whole tree at once cost it more in sorting and merging free
// space than the tags themselves cost to build. Here each thread keeps
// free lists of tag-sized blocks (by 16-byte size class): a tag takes a
// block from its thread's list and gives it back when it is destroyed.
//
// Each block remembers the pool it came from. A tag destroyed on another
// thread (a chunk handed to a writer thread, a script's reference dropped
// elsewhere) goes back to that pool through a lock-free list its owner
// takes over when its own list runs dry. When a thread ends, its pool
// frees everything it holds and is parked for the next new thread; blocks
// that come back to a parked pool are freed at once.
//
// A list keeps at most maxFreePerClass blocks; beyond that blocks go back
// to the general allocator, so a thread never holds more than the tags of
// a few documents. Blocks larger than the largest class bypass the pool.

#include <cstddef>

namespace tagpool {

// Memory for one object of `size` bytes (never null: throws std::bad_alloc
// like operator new).
void* allocate(std::size_t size);
// Gives back a block from allocate(), on any thread. Null is ignored.
void release(void* block) noexcept;

constexpr int maxFreePerClass = 16384;

} // namespace tagpool
