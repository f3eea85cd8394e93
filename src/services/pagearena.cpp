#include "services/pagearena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// GCC says it builds with the address checker by a macro, clang by a
// feature test (its older releases have no such macro).
#if defined(__SANITIZE_ADDRESS__)
#define VXL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VXL_LEAK_CHECKED 1
#endif
#endif

#if defined(VXL_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The leak checker looks for pointers to heap blocks in the heap, globals and
// stacks only: objects built in the arena hold such pointers (their strings),
// so its mappings are shown to it as places to look.
void showToLeakChecker(const void* base, std::size_t size)
{
#if defined(VXL_LEAK_CHECKED)
    __lsan_register_root_region(base, size);
#else
    (void)base;
    (void)size;
#endif
}

void hideFromLeakChecker(const void* base, std::size_t size)
{
#if defined(VXL_LEAK_CHECKED)
    __lsan_unregister_root_region(base, size);
#else
    (void)base;
    (void)size;
#endif
}

std::size_t roundUp(std::size_t n, std::size_t unit)
{
    return (n + unit - 1) / unit * unit;
}

// Small mappings in steps of 64 KiB, large ones in whole huge pages.
std::size_t mappingSize(std::size_t n)
{
    return n >= PageArena::kHugePage ? roundUp(n, PageArena::kHugePage) : roundUp(std::max<std::size_t>(n, 1), 64 << 10);
}

} // namespace

PageArena::PageArena(std::size_t firstBlock, std::size_t maxBlock)
    : m_blockSize(mappingSize(firstBlock)), m_maxBlock(std::max(mappingSize(maxBlock), m_blockSize))
{
}

PageArena::~PageArena()
{
    for (const Mapping& m : m_mappings) {
        hideFromLeakChecker(m.base, m.size);
        unmap(m);
    }
}

std::size_t PageArena::mappedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t total = 0;
    for (const Mapping& m : m_mappings)
        total += m.size;
    return total;
}

int PageArena::mappingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_mappings.size());
}

void* PageArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kHugePage)
        throw std::bad_alloc();
    if (bytes == 0)
        bytes = 1;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto fits = [&](char* at) {
        const std::uintptr_t aligned = roundUp(std::uintptr_t(at), alignment);
        return at && aligned <= std::uintptr_t(m_end) && std::uintptr_t(m_end) - aligned >= bytes;
    };
    if (!fits(m_next)) {
        if (bytes > SIZE_MAX - kHugePage)
            throw std::bad_alloc();
        // What is left of the current mapping stays unused (and, untouched,
        // takes no memory). Room for the request at any alignment up to a
        // huge page's.
        m_mappings.reserve(m_mappings.size() + 1);
        const Mapping m = map(mappingSize(std::max(m_blockSize, bytes + (alignment > 4096 ? alignment : 0))));
        m_mappings.push_back(m);
        showToLeakChecker(m.base, m.size);
        m_blockSize = std::min(m_blockSize * 2, m_maxBlock);
        m_next = m.base;
        m_end = m.base + m.size;
    }
    char* at = reinterpret_cast<char*>(roundUp(std::uintptr_t(m_next), alignment));
    m_next = at + bytes;
    return at;
}

#if defined(__linux__)

PageArena::Mapping PageArena::map(std::size_t size)
{
    if (size < kHugePage) {
        void* raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        return Mapping {static_cast<char*>(raw), size};
    }
    // One huge page more than asked for, so that a range aligned to huge
    // pages fits; the unaligned ends are given back at once.
    const std::size_t span = size + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    char* const base = reinterpret_cast<char*>(roundUp(std::uintptr_t(start), kHugePage));
    if (base > start)
        munmap(start, std::size_t(base - start));
    char* const tail = base + size;
    if (start + span > tail)
        munmap(tail, std::size_t(start + span - tail));
#if defined(MADV_HUGEPAGE)
    // Advice only: a kernel without transparent huge pages refuses it,
    // harmlessly.
    madvise(base, size, MADV_HUGEPAGE);
#endif
    return Mapping {base, size};
}

void PageArena::unmap(const Mapping& mapping)
{
    munmap(mapping.base, mapping.size);
}

#else

PageArena::Mapping PageArena::map(std::size_t size)
{
    return Mapping {static_cast<char*>(::operator new(size, std::align_val_t(kHugePage))), size};
}

void PageArena::unmap(const Mapping& mapping)
{
    ::operator delete(mapping.base, std::align_val_t(kHugePage));
}

#endif
