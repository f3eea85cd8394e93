// The allocator's settings: a start-up thread's heap asks for transparent
// huge pages (the database and its tables are built there, tens of
// megabytes at once).

#include "services/memorytuning.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    bool huge = false; // VmFlags "hg": advised for huge pages
    bool mainHeap = false;
};

QVector<Mapping> mappings()
{
    QVector<Mapping> out;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A mapping's line starts "start-end perms ..."; its fields' lines
        // start "Name:".
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.left(space).contains(':')) {
            Mapping m;
            m.start = line.left(dash).toULongLong(nullptr, 16);
            m.end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            m.mainHeap = line.endsWith("[heap]");
            out.append(m);
        } else if (line.startsWith("VmFlags:") && !out.isEmpty()) {
            out.last().huge = line.split(' ').contains("hg");
        }
    }
    return out;
}

// Bytes advised for huge pages in the main heap, or in the thread heap that
// holds `inside` (glibc's thread heaps are 64 MiB, aligned to their size).
quint64 advisedBytes(bool mainHeap, quintptr inside)
{
    const quintptr heap = inside & ~((quintptr(64) << 20) - 1);
    quint64 bytes = 0;
    for (const Mapping& m : mappings()) {
        const bool ours = mainHeap ? m.mainHeap : (m.start >= heap && m.end <= heap + (quintptr(64) << 20));
        if (ours && m.huge)
            bytes += m.end - m.start;
    }
    return bytes;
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
        QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!thp.open(QIODevice::ReadOnly) || thp.readAll().contains("[never]"))
            QSKIP("this system gives no transparent huge pages");
    }

    // The main thread's heap (tuneMemoryAllocator at start) and a thread's
    // heap of its own: neither is advised before the call, and at least
    // 16 MiB of it is afterwards.
    void heapAdvised_data()
    {
        QTest::addColumn<bool>("mainThread");
        QTest::newRow("main thread") << true;
        QTest::newRow("other thread") << false;
    }

    void heapAdvised()
    {
        QFETCH(bool, mainThread);
        quint64 before = 0;
        quint64 after = 0;
        auto check = [&] {
            void* probe = std::malloc(64);
            const auto at = reinterpret_cast<quintptr>(probe);
            before = advisedBytes(mainThread, at);
            if (mainThread)
                tuneMemoryAllocator();
            else
                adviseHugePagesForThreadHeap();
            after = advisedBytes(mainThread, at);
            std::free(probe);
        };
        if (mainThread) {
            check();
        } else {
            std::thread worker(check);
            worker.join();
        }
        QCOMPARE(before, quint64(0));
        QVERIFY2(after >= (quint64(16) << 20), qPrintable(QString::number(after)));
    }
};

QTEST_GUILESS_MAIN(TestMemoryTuning)
#include "tst_memorytuning.moc"
