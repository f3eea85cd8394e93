#include "nbt/tagpool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace tagpool {
namespace {

constexpr std::size_t granule = 16;
constexpr int classCount = 16; // blocks of up to 256 bytes
constexpr std::uint32_t unpooled = 0xFFFFFFFFu;

struct Pool;

// In front of every block (16 bytes, so the object keeps malloc's alignment).
struct Header
{
    Pool* owner;         // null for a block outside the pool
    std::uint32_t sizeClass;
    std::uint32_t spare;
};
static_assert(sizeof(Header) == 16, "the object behind a header keeps 16-byte alignment");

// A free block, in place of its object.
struct Node
{
    Node* next;
};

Node* nodeOf(Header* h) { return reinterpret_cast<Node*>(h + 1); }
Header* headerOf(Node* n) { return reinterpret_cast<Header*>(n) - 1; }

// The remote list of a parked pool: blocks that come back to it are freed.
Node* const closed = reinterpret_cast<Node*>(std::uintptr_t(1));

struct Pool
{
    Node* local[classCount] = {};
    int localCount[classCount] = {};
    // Blocks given back by other threads, any class; pushed lock-free,
    // taken over whole by the owner.
    std::atomic<Node*> remote{nullptr};

    // Moves the blocks other threads gave back onto the local lists.
    void takeRemote()
    {
        Node* n = remote.exchange(nullptr, std::memory_order_acquire);
        while (n) {
            Node* next = n->next;
            keep(headerOf(n));
            n = next;
        }
    }

    // Puts a block of this pool on its local list, or frees it when the list
    // is full.
    void keep(Header* h)
    {
        const std::uint32_t c = h->sizeClass;
        if (localCount[c] >= maxFreePerClass) {
            std::free(h);
            return;
        }
        Node* n = nodeOf(h);
        n->next = local[c];
        local[c] = n;
        ++localCount[c];
    }

    void freeAll()
    {
        for (int c = 0; c < classCount; ++c) {
            Node* n = local[c];
            while (n) {
                Node* next = n->next;
                std::free(headerOf(n));
                n = next;
            }
            local[c] = nullptr;
            localCount[c] = 0;
        }
    }
};

// Pools of ended threads, kept for the next threads (and reachable, so a
// leak checker does not count them).
std::mutex parkedLock;
std::vector<Pool*>& parked()
{
    static std::vector<Pool*>* list = new std::vector<Pool*>();
    return *list;
}

// The calling thread's pool: made (or taken from the parked ones) on first
// use, parked when the thread ends.
class ThreadPool
{
public:
    // Null until the thread's first allocation, and again once it ends.
    Pool* current() const { return pool; }

    Pool* get()
    {
        if (!pool)
            pool = adopt();
        return pool;
    }

    ~ThreadPool()
    {
        if (!pool)
            return;
        // From here on, blocks given back to this pool are freed at once.
        Node* n = pool->remote.exchange(closed, std::memory_order_acq_rel);
        while (n) {
            Node* next = n->next;
            std::free(headerOf(n));
            n = next;
        }
        pool->freeAll();
        std::lock_guard<std::mutex> lock(parkedLock);
        parked().push_back(pool);
        pool = nullptr;
    }

private:
    static Pool* adopt()
    {
        {
            std::lock_guard<std::mutex> lock(parkedLock);
            if (!parked().empty()) {
                Pool* p = parked().back();
                parked().pop_back();
                p->remote.store(nullptr, std::memory_order_release);
                return p;
            }
        }
        return new Pool();
    }

    Pool* pool = nullptr;
};

thread_local ThreadPool threadPool;

void* fromSystem(std::size_t bytes)
{
    void* m = std::malloc(bytes);
    if (!m)
        throw std::bad_alloc();
    return m;
}

} // namespace

void* allocate(std::size_t size)
{
    const std::size_t c = size == 0 ? 0 : (size - 1) / granule;
    if (c >= std::size_t(classCount)) {
        Header* h = static_cast<Header*>(fromSystem(sizeof(Header) + size));
        h->owner = nullptr;
        h->sizeClass = unpooled;
        return h + 1;
    }
    Pool* pool = threadPool.get();
    if (!pool->local[c] && pool->remote.load(std::memory_order_relaxed))
        pool->takeRemote();
    if (Node* n = pool->local[c]) {
        pool->local[c] = n->next;
        --pool->localCount[c];
        return n;
    }
    Header* h = static_cast<Header*>(fromSystem(sizeof(Header) + (c + 1) * granule));
    h->owner = pool;
    h->sizeClass = std::uint32_t(c);
    return h + 1;
}

void release(void* block) noexcept
{
    if (!block)
        return;
    Header* h = static_cast<Header*>(block) - 1;
    Pool* owner = h->owner;
    if (!owner) {
        std::free(h);
        return;
    }
    if (owner == threadPool.current()) {
        owner->keep(h);
        return;
    }
    Node* n = nodeOf(h);
    Node* head = owner->remote.load(std::memory_order_relaxed);
    for (;;) {
        if (head == closed) {
            std::free(h);
            return;
        }
        n->next = head;
        if (owner->remote.compare_exchange_weak(head, n, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

} // namespace tagpool
