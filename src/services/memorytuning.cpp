#include "services/memorytuning.h"

#include <cstdlib> // defines __GLIBC__ with glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneMemoryAllocator()
{
#if defined(__GLIBC__)
    // Setting the threshold also turns its dynamic adjustment off.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
