#include "services/memorytuning.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib> // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
// How much of a heap is set up for huge pages (below the 64 MiB of a
// thread's heap, and below the trim threshold).
constexpr std::size_t kHeapReserve = std::size_t(30) << 20;

// The start of the mapping of /proc/self/maps that holds address `at`;
// false when none does.
bool mappingOf(std::uintptr_t at, std::uintptr_t* start)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line, "%lx-%lx", &from, &to) != 2 || at < from || at >= to)
            continue;
        found = true;
        *start = from;
    }
    std::fclose(maps);
    return found;
}
#endif

} // namespace

void tuneMemoryAllocator()
{
#if defined(__GLIBC__)
    // Setting the threshold also turns its dynamic adjustment off.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Free space at the top of a heap is handed back only beyond this much.
    // With the default (128 KiB) every chunk a thread frees gives its pages
    // back and the next chunk faults them in again, page by page; a page
    // fault costs 10 to 30 us on a virtual machine. A heap keeps no more
    // than its thread held at once (and no more than this free), so peak
    // memory still does not grow with the world.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Grow a heap by 2 MiB at a time rather than by what one request needs.
    mallopt(M_TOP_PAD, 2 << 20);
    adviseHugePagesForThreadHeap();
#endif
}

void adviseHugePagesForThreadHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // Once per thread: the advice stays with the heap.
    thread_local bool advised = false;
    if (advised)
        return;
    advised = true;
    // A heap (the main one or a thread's) grows at its top: a block taken
    // from there and freed again leaves its room as the top's free space
    // (below the trim threshold, so it stays), already advised. The heap
    // grows by that much in one step, so that whole 2 MiB pages fit in it;
    // the mmap threshold is raised for that one block so that it comes
    // from the heap at all.
    void* probe = std::malloc(64);
    if (!probe)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::uintptr_t heap = 0;
    const bool found = mappingOf(at, &heap);
    std::free(probe);
    if (!found)
        return;
    mallopt(M_MMAP_THRESHOLD, int(kHeapReserve + (std::size_t(1) << 20)));
    void* block = std::malloc(kHeapReserve);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (!block)
        return;
    const auto blockAt = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t blockMapping = 0;
    // Only a block inside the probe's heap (not one mapped on its own).
    if (mappingOf(blockAt, &blockMapping) && blockMapping == heap) {
        const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t from = (blockAt + page - 1) & ~(page - 1);
        madvise(reinterpret_cast<void*>(from), kHeapReserve - page, MADV_HUGEPAGE);
    }
    std::free(block);
#endif
}
