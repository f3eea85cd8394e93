#pragma once

// Process-wide allocator settings.
//
// glibc's allocator raises its mmap threshold to the size of the largest
// mapped block freed so far (up to 32 MB on 64-bit). After the first whole
// region file (often 5 to 15 MB) has been read and freed, later buffers of
// that size come from the heaps of the pool threads instead, where free
// space is rarely handed back: a conversion's peak memory then grows with
// the number of such files it reads. A fixed threshold keeps every block of
// 1 MiB or more in a mapping of its own, returned to the system when freed,
// so peak memory follows what is held at once rather than the world's size.
// The heaps themselves keep their free space (up to a bound) instead of
// returning it after every chunk and faulting it back in for the next.
// Call once at the start of main(), before any thread starts. Does nothing
// with other C libraries. It also does what adviseHugePagesForThreadHeap
// does, for the main thread.
void tuneMemoryAllocator();

// Asks for transparent huge pages in the calling thread's heap, where the
// system gives them on request only (glibc, Linux): the next 30 MiB the
// heap grows by. Growing a heap by small pages costs one page fault per
// 4 KiB, dear on a virtual machine: loading the block database and building
// its tables touches about 50 MB. Memory is still taken only where it is
// touched, 2 MiB at a time. For threads that build much at once and then
// keep it (start-up, the database); the conversion pool reuses its heaps
// and is left as it is. Does nothing where the heap cannot be recognised,
// and nothing again on a thread that called it before. Meant for a process
// that called tuneMemoryAllocator: it sets that function's mmap threshold
// again (raised for a moment while it runs), and without its trim threshold
// the room it advises is given back at once.
void adviseHugePagesForThreadHeap();
