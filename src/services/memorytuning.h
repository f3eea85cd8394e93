#pragma once

// Process-wide allocator settings, made once at start-up.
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
//
// Call once at the start of main(), before any thread starts; nothing may
// change these settings afterwards (another thread's allocations would see
// them change under it). Does nothing with other C libraries.
void tuneMemoryAllocator();

// Hands the free memory of every thread's heap back to the system (glibc's
// malloc_trim), for after a large job such as a conversion: the heaps keep
// their free space for the next chunk while the job runs (see above), and
// without this the resident size stays at the job's peak until the next
// job reuses it. Runs on a thread of its own and returns at once. Does
// nothing with other C libraries.
void releaseFreeMemory();
