#pragma once

// Memory for data built at once and freed as a whole: the block database's
// tree and the tables built from it. Blocks are handed out from anonymous
// mappings of the arena's own, aligned to and advised for 2 MiB huge pages
// where the system gives them on request (Linux), so that tens of megabytes
// built in a few hundred milliseconds fault in 2 MiB at a time rather than
// 4 KiB at a time, and nothing of it lands in the C library's heaps. The
// process's allocator settings are not touched.
//
// A std::pmr::memory_resource: deallocate() does nothing; everything goes
// when the arena is destroyed (the owner destroys what it built in it
// first). Memory is taken from the system only where it is touched.
//
// Threads: allocate() may be called from any number of threads at once (a
// lock per call); a thread that allocates many small objects puts a
// std::pmr::monotonic_buffer_resource of its own in front of it.

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <vector>

class PageArena : public std::pmr::memory_resource
{
public:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    // A new mapping is made whenever a request does not fit in what is
    // left: the first `firstBlock` bytes, each next one twice the last up
    // to `maxBlock`, and at least the request. Mappings of 2 MiB or more
    // are whole huge pages; a small arena (a table of a few hundred
    // entries) stays in small pages and holds only what it touches.
    explicit PageArena(std::size_t firstBlock = std::size_t(256) << 10,
                       std::size_t maxBlock = std::size_t(16) << 20);
    ~PageArena() override;
    PageArena(const PageArena&) = delete;
    PageArena& operator=(const PageArena&) = delete;

    // Address space mapped so far (not all of it resident).
    std::size_t mappedBytes() const;
    // How many mappings the arena holds.
    int mappingCount() const;

protected:
    // Alignments up to kHugePage; throws std::bad_alloc when the system
    // gives no memory.
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

private:
    struct Mapping
    {
        char* base;
        std::size_t size;
    };
    static Mapping map(std::size_t size);
    static void unmap(const Mapping& mapping);

    std::size_t m_blockSize; // guarded by m_mutex: the next mapping's
    const std::size_t m_maxBlock;
    mutable std::mutex m_mutex;
    std::vector<Mapping> m_mappings; // guarded by m_mutex
    char* m_next = nullptr;         // guarded by m_mutex
    char* m_end = nullptr;          // guarded by m_mutex
};
