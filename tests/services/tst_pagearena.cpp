// The page arena: blocks aligned as asked, never overlapping, from several
// threads at once; mappings that grow rather than one per block; large
// mappings advised for huge pages (checked in the kernel's own account of
// the mapping where it gives one).

#include "services/pagearena.h"
#include "testmain.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <thread>
#include <vector>

namespace {

// The "THPeligible:" line of the /proc/self/smaps entry holding `at`:
// 1 or 0, -1 where the kernel does not report it.
int hugePageEligible(const void* at)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto address = quintptr(at);
    bool inside = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        bool fromOk = false, toOk = false;
        if (dash > 0 && space > dash) {
            const quintptr from = line.left(dash).toULongLong(&fromOk, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&toOk, 16);
            if (fromOk && toOk) {
                inside = address >= from && address < to;
                continue;
            }
        }
        if (inside && line.startsWith("THPeligible:"))
            return line.mid(12).trimmed().toInt();
    }
    return -1;
}

QByteArray hugePageMode()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPageArena : public QObject
{
    Q_OBJECT

private slots:
    void alignedAndApart_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("count");
        QTest::newRow("bytes") << 1 << 1 << 5000;
        QTest::newRow("odd sizes, 8") << 13 << 8 << 5000;
        QTest::newRow("entries") << 200 << 16 << 20000;
        QTest::newRow("pages") << 5000 << 4096 << 300;
        QTest::newRow("huge page aligned") << 100 << int(PageArena::kHugePage) << 3;
        QTest::newRow("larger than a mapping") << (40 << 20) << 64 << 2;
    }

    // Every block at its alignment, writable whole, and none overlapping
    // another (each keeps the pattern written into it).
    void alignedAndApart()
    {
        QFETCH(int, size);
        QFETCH(int, alignment);
        QFETCH(int, count);
        PageArena arena;
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < count; ++i) {
            auto* p = static_cast<unsigned char*>(arena.allocate(size_t(size), size_t(alignment)));
            QCOMPARE(quintptr(p) % quintptr(alignment), quintptr(0));
            std::memset(p, i & 0xFF, size_t(size));
            blocks.push_back(p);
        }
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = blocks[size_t(i)];
            QVERIFY2(p[0] == (i & 0xFF) && p[size - 1] == (i & 0xFF), qPrintable(QString::number(i)));
        }
        QVERIFY(arena.mappedBytes() >= size_t(size) * size_t(count));
    }

    // Many small blocks take a few mappings, each larger than the last, not
    // one per block; a small arena maps little.
    void mappingsGrow()
    {
        PageArena arena;
        arena.allocate(64, 8);
        QCOMPARE(arena.mappingCount(), 1);
        QVERIFY(arena.mappedBytes() < PageArena::kHugePage);
        for (int i = 0; i < (64 << 20) / 64; ++i)
            arena.allocate(64, 8);
        QVERIFY2(arena.mappingCount() <= 10, qPrintable(QString::number(arena.mappingCount())));
        QVERIFY(arena.mappedBytes() >= size_t(64) << 20);
        QVERIFY(arena.mappedBytes() < size_t(100) << 20);
    }

    void refusesBadAlignments_data()
    {
        QTest::addColumn<qint64>("alignment");
        QTest::newRow("not a power of two") << qint64(24);
        QTest::newRow("above a huge page") << qint64(PageArena::kHugePage * 2);
    }

    void refusesBadAlignments()
    {
        QFETCH(qint64, alignment);
        PageArena arena;
        QVERIFY_EXCEPTION_THROWN(arena.allocate(16, size_t(alignment)), std::bad_alloc);
        // The arena is still usable afterwards.
        QVERIFY(arena.allocate(16, 16));
    }

    // A mapping of several megabytes is one the kernel may back with huge
    // pages (advised and aligned), where it gives them on request.
    void largeMappingsAdvised()
    {
#if !defined(__linux__)
        QSKIP("huge page advice is given on Linux only");
#endif
        const QByteArray mode = hugePageMode();
        if (!mode.contains("[madvise]") && !mode.contains("[always]"))
            QSKIP("transparent huge pages are off on this system");
        PageArena arena(std::size_t(8) << 20);
        void* big = arena.allocate(std::size_t(6) << 20, 64);
        const int eligible = hugePageEligible(big);
        if (eligible < 0)
            QSKIP("the kernel does not report huge page eligibility");
        QCOMPARE(eligible, 1);
    }

    // Threads allocating at once, each through a buffer of its own in front
    // of the arena (as the table load does): no block handed out twice.
    void threadsEachWithABuffer()
    {
        PageArena arena;
        constexpr int kThreads = 4;
        constexpr int kBlocks = 20000;
        std::vector<std::vector<quint32*>> blocks(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&arena, &blocks, t] {
                std::pmr::monotonic_buffer_resource own(4096, &arena);
                for (int i = 0; i < kBlocks; ++i) {
                    auto* p = static_cast<quint32*>(own.allocate(3 * sizeof(quint32), alignof(quint32)));
                    p[0] = quint32(t);
                    p[1] = quint32(i);
                    p[2] = quint32(t * kBlocks + i);
                    blocks[size_t(t)].push_back(p);
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kBlocks; ++i) {
                const quint32* p = blocks[size_t(t)][size_t(i)];
                QVERIFY(p[0] == quint32(t) && p[1] == quint32(i) && p[2] == quint32(t * kBlocks + i));
            }
        }
    }

    // A container over the arena grows in it and gives nothing back until
    // the arena goes.
    void backsAContainer()
    {
        PageArena arena;
        std::pmr::vector<int> numbers(&arena);
        for (int i = 0; i < 1000000; ++i)
            numbers.push_back(i);
        QCOMPARE(numbers.size(), size_t(1000000));
        QCOMPARE(numbers[999999], 999999);
        QVERIFY(arena.mappedBytes() >= sizeof(int) * 1000000);
    }
};

VXL_QTEST_GUILESS_MAIN(TestPageArena)
#include "tst_pagearena.moc"
