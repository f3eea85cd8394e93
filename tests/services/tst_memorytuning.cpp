// The allocator's settings made at start-up: a large block gets a mapping of
// its own, also after a larger one was freed (which raises glibc's
// threshold when it adjusts it itself), on any thread.

#include "services/memorytuning.h"
#include "testmain.h"

#include <QTest>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <thread>

namespace {

// Bytes the allocator holds in blocks mapped on their own (process-wide).
quint64 mappedBytes()
{
#if defined(__GLIBC__)
    return quint64(mallinfo2().hblkhd);
#else
    return 0;
#endif
}

// Whether malloc(size) gets a mapping of its own.
bool mapsOnItsOwn(std::size_t size)
{
    const quint64 before = mappedBytes();
    void* block = std::malloc(size);
    const bool mapped = mappedBytes() >= before + size;
    std::free(block);
    return mapped;
}

} // namespace

class TestMemoryTuning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#if !defined(__GLIBC__) || !defined(__linux__)
        QSKIP("the allocator settings are made for glibc on Linux only");
#endif
        tuneMemoryAllocator();
    }

    void largeBlocksAreMapped_data()
    {
        QTest::addColumn<bool>("mainThread");
        QTest::newRow("main thread") << true;
        QTest::newRow("other thread") << false;
    }

    void largeBlocksAreMapped()
    {
        QFETCH(bool, mainThread);
        bool mapped = false;
        bool smallMapped = true;
        auto check = [&] {
            // Freeing a mapped 24 MiB block would raise a self-adjusting
            // threshold above the 4 MiB block that follows (more than a
            // heap's 2 MiB of room kept at its top, which may serve smaller
            // blocks).
            std::free(std::malloc(std::size_t(24) << 20));
            mapped = mapsOnItsOwn(std::size_t(4) << 20);
            smallMapped = mapsOnItsOwn(std::size_t(64) << 10);
        };
        if (mainThread) {
            check();
        } else {
            std::thread worker(check);
            worker.join();
        }
        QVERIFY(mapped);
        QVERIFY(!smallMapped);
    }
};

VXL_QTEST_GUILESS_MAIN(TestMemoryTuning)
#include "tst_memorytuning.moc"
