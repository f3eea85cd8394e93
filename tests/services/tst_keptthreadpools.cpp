// Kept thread pools: a pool given back is the next job's, with the same
// threads; a pool that was changed, or one of another size, is not; no more
// than a few wait idle.

#include "services/keptthreadpools.h"
#include "testmain.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// What the last job left in a thread.
thread_local int t_mark = 0;

// Runs one task on each of the pool's `threads` threads (the tasks wait for
// each other, so no thread takes two): each reports the mark it finds and
// leaves `mark`. Waits for them without the pool's waitForDone, which would
// end the threads.
std::vector<int> visitThreads(QThreadPool* pool, int threads, int mark)
{
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
    std::vector<int> found;
    QSemaphore done;
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            std::unique_lock<std::mutex> lock(mutex);
            found.push_back(t_mark);
            t_mark = mark;
            if (++arrived == threads)
                met.notify_all();
            else
                met.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == threads; });
            lock.unlock();
            done.release();
        });
    }
    done.acquire(threads);
    return found;
}

} // namespace

class TestKeptThreadPools : public QObject
{
    Q_OBJECT

private slots:
    void nextJobRunsOnTheSameThreads()
    {
        QThreadPool* pool = KeptThreadPools::take(3);
        QCOMPARE(pool->maxThreadCount(), 3);
        QCOMPARE(pool->expiryTimeout(), -1);
        visitThreads(pool, 3, 101);
        KeptThreadPools::giveBack(pool, 3);
        const int idle = KeptThreadPools::idleCount();
        QVERIFY(idle >= 1);

        QThreadPool* again = KeptThreadPools::take(3);
        QCOMPARE(again, pool);
        QCOMPARE(KeptThreadPools::idleCount(), idle - 1);
        // Every thread the second job runs on is one the first left its mark in.
        const std::vector<int> found = visitThreads(again, 3, 102);
        QCOMPARE(found, std::vector<int>(3, 101));
        KeptThreadPools::giveBack(again, 3);
    }

    // A pool is kept only as it was taken; a take of another size makes a
    // pool of its own.
    void notKept_data()
    {
        QTest::addColumn<int>("change"); // 0 none, 1 thread count, 2 expiry
        QTest::addColumn<int>("takeAgain");
        QTest::newRow("thread count changed") << 1 << 2;
        QTest::newRow("expiry set") << 2 << 2;
        QTest::newRow("another size") << 0 << 4;
    }
    void notKept()
    {
        QFETCH(int, change);
        QFETCH(int, takeAgain);
        static int row = 0;
        const int mark = 200 + ++row;
        QThreadPool* pool = KeptThreadPools::take(2);
        visitThreads(pool, 2, mark);
        if (change == 1)
            pool->setMaxThreadCount(3);
        else if (change == 2)
            pool->setExpiryTimeout(30000);
        const int idle = KeptThreadPools::idleCount();
        KeptThreadPools::giveBack(pool, 2);
        QCOMPARE(KeptThreadPools::idleCount(), change == 0 ? std::min(idle + 1, 4) : idle);

        QThreadPool* other = KeptThreadPools::take(takeAgain);
        QCOMPARE(other->maxThreadCount(), takeAgain);
        QCOMPARE(other->expiryTimeout(), -1);
        for (int found : visitThreads(other, takeAgain, 0))
            QVERIFY(found != mark);
        KeptThreadPools::giveBack(other, takeAgain);
    }

    void fewIdlePools()
    {
        std::vector<QThreadPool*> taken;
        for (int i = 0; i < 6; ++i) {
            taken.push_back(KeptThreadPools::take(5));
            visitThreads(taken.back(), 1, 300 + i); // a thread to end
        }
        for (QThreadPool* pool : taken)
            KeptThreadPools::giveBack(pool, 5);
        QCOMPARE(KeptThreadPools::idleCount(), 4);
        // The most recently given back goes out first.
        QThreadPool* next = KeptThreadPools::take(5);
        QCOMPARE(next, taken.back());
        KeptThreadPools::giveBack(next, 5);
    }
};

VXL_QTEST_GUILESS_MAIN(TestKeptThreadPools)
#include "tst_keptthreadpools.moc"
