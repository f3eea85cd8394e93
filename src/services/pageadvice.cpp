#include "services/pageadvice.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// Gives `advice` for the units of `unit` bytes that lie wholly inside the
// range: those at its edges may belong to other allocations (or to the
// neighbouring part) too. Advice only: a kernel that refuses it is harmless.
void adviseWithin(char* data, qint64 size, quintptr unit, int advice)
{
    const quintptr first = (quintptr(data) + unit - 1) & ~(unit - 1);
    const quintptr last = (quintptr(data) + quintptr(size)) & ~(unit - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, advice);
}
#endif

} // namespace

void adviseHugePages(char* data, qint64 size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kHugePage = 2 * 1024 * 1024;
    if (size >= qint64(2 * kHugePage))
        adviseWithin(data, size, kHugePage, MADV_HUGEPAGE);
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
}

void mapPages(char* data, qint64 size)
{
#if defined(__linux__)
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE (Linux 5.14); older kernels refuse it, harmlessly
    adviseWithin(data, size, quintptr(sysconf(_SC_PAGESIZE)), kPopulateWrite);
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
}

void prepareFreshBuffer(char* data, qint64 size)
{
    adviseHugePages(data, size);
    mapPages(data, size);
}
