#include "services/keptthreadpools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QVector>

#include <algorithm>

namespace {

// A conversion and a map or two at once: more idle pools than that would be
// threads waiting for nothing.
constexpr int kMaxIdlePools = 4;

struct IdlePools
{
    QMutex mutex;
    QVector<QThreadPool*> pools;
    bool cleanupRegistered = false;
};

IdlePools& idlePools()
{
    static IdlePools* idle = new IdlePools; // outlives every static that might give a pool back
    return *idle;
}

void deleteIdlePools()
{
    QVector<QThreadPool*> pools;
    {
        QMutexLocker lock(&idlePools().mutex);
        pools.swap(idlePools().pools);
        idlePools().cleanupRegistered = false;
    }
    qDeleteAll(pools);
}

} // namespace

QThreadPool* KeptThreadPools::take(int threads)
{
    threads = std::max(1, threads);
    {
        IdlePools& idle = idlePools();
        QMutexLocker lock(&idle.mutex);
        // The most recently used first: its threads' memory is the warmest.
        for (int i = idle.pools.size() - 1; i >= 0; --i) {
            QThreadPool* pool = idle.pools.at(i);
            if (pool->maxThreadCount() == threads) {
                idle.pools.remove(i);
                return pool;
            }
        }
    }
    auto* pool = new QThreadPool();
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(-1);
    return pool;
}

void KeptThreadPools::giveBack(QThreadPool* pool, int threads)
{
    if (!pool)
        return;
    if (pool->maxThreadCount() != std::max(1, threads) || pool->expiryTimeout() != -1) {
        delete pool;
        return;
    }
    QThreadPool* dropped = nullptr;
    {
        IdlePools& idle = idlePools();
        QMutexLocker lock(&idle.mutex);
        idle.pools.append(pool);
        if (idle.pools.size() > kMaxIdlePools)
            dropped = idle.pools.takeFirst();
        // The threads end with the application object, not in the static
        // destructors after it (Qt's thread machinery is gone by then).
        if (!idle.cleanupRegistered && QCoreApplication::instance()) {
            qAddPostRoutine(deleteIdlePools);
            idle.cleanupRegistered = true;
        }
    }
    delete dropped;
}

int KeptThreadPools::idleCount()
{
    QMutexLocker lock(&idlePools().mutex);
    return idlePools().pools.size();
}
