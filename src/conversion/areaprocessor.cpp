#include "conversion/areaprocessor.h"

#include "chunk/chunk.h"
#include "conversion/areadelegator.h"
#include "conversion/chunktask.h"
#include "lua/luascripthost.h"
#include "services/keptthreadpools.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
std::atomic<int> liveContexts {0};
// Longest sleep of the wake-on-change wait: bounds how late a stop is seen
// by a pool thread that has nothing to do.
constexpr int kWakeWaitMs = 2;
// How long a pool thread without a task watches for one before it sleeps:
// most gaps in a busy area are shorter than a sleep and a wake-up take (a
// shorter watch with a pause between looks measured slower over a run).
constexpr qint64 kSpinBeforeSleepNs = 500 * 1000;
}

// A pool thread's script host. The thread storage deletes it on that thread:
// when the processor closes the hosts, or else when the thread ends.
struct AreaProcessor::ContextHolder
{
    ContextHolder(LuaScriptHost* host, std::atomic<int>* count) : host(host), count(count)
    {
        count->fetch_add(1);
        if (host)
            liveContexts.fetch_add(1);
    }
    ~ContextHolder()
    {
        if (host) {
            delete host;
            liveContexts.fetch_sub(1);
        }
        count->fetch_sub(1);
    }
    LuaScriptHost* host;
    std::atomic<int>* count; // the processor's hostCount
};

AreaProcessor::AreaProcessor(WorldAccess* inputWorld, ConversionTargets* tables, const ConversionOptions& settings)
    : QObject(nullptr), inputWorld(inputWorld), tables(tables), settings(settings)
{
    // Threads that earlier processors used, when there are any: they keep
    // their allocator heaps, so a session of many conversions does not
    // spread its memory over ever more of them (KeptThreadPools). No thread
    // expires while the processor has the pool.
    poolThreads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    pool = KeptThreadPools::take(poolThreads);
    thread = new QThread();
    moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

AreaProcessor::~AreaProcessor()
{
    // A running area stops and returns first (it still uses the pool); then
    // every pool thread's script host goes, on its own thread. The pool is
    // kept for the next processor only when none is left: a host left in a
    // thread would be found by a later processor's thread storage. Otherwise
    // its threads end here, and with them the hosts, while the thread
    // storage that deletes them still exists.
    abortRequested.store(true);
    if (thread->isRunning()) {
        thread->quit();
        thread->wait();
    }
    // (Not the pool's waitForDone: it ends the pool's threads as well.
    // Nothing runs on it now: processArea has returned after its runners.)
    pool->clear();
    closeContexts();
    if (hostCount.load() == 0)
        KeptThreadPools::giveBack(pool, poolThreads);
    else
        delete pool;
    pool = nullptr;
    delete thread;
    for (int i = 0; i < int(returned.size()); ++i)
        freeReturned(i);
}

void AreaProcessor::closeContexts()
{
    // One task per thread closes the hosts, all at once (one after another
    // they would add up to the sum of their teardowns). Each task waits
    // until all have started, so that no thread takes two and every thread
    // of the pool gets one. A pool whose thread count was lowered while it
    // was ours may have hosts on more threads than it now runs at once: it
    // runs as many as it had again. Should the pool not start them all at
    // once (a thread that cannot be started), the wait gives up after a
    // while; hosts left behind stay counted in hostCount, and the destructor
    // then ends the threads instead of keeping them.
    if (hostCount.load() == 0)
        return;
    const int threads = std::max(pool->maxThreadCount(), poolThreads);
    pool->setMaxThreadCount(threads);
    std::mutex mutex;
    std::condition_variable allStarted;
    std::condition_variable allDone;
    int started = 0;
    int done = 0;
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            contexts.setLocalData(nullptr);
            std::unique_lock<std::mutex> lock(mutex);
            if (++started == threads)
                allStarted.notify_all();
            else
                allStarted.wait_for(lock, std::chrono::seconds(2), [&] { return started == threads; });
            if (++done == threads)
                allDone.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    allDone.wait(lock, [&] { return done == threads; });
}

int AreaProcessor::liveContextCount()
{
    return liveContexts.load();
}

LuaScriptHost* AreaProcessor::converterContext()
{
    if (!contexts.hasLocalData())
        contexts.setLocalData(new ContextHolder(LuaScriptHost::create(tables, owner), &hostCount));
    return contexts.localData()->host;
}

LuaScriptHost* AreaProcessor::existingContext()
{
    return contexts.hasLocalData() ? contexts.localData()->host : nullptr;
}

void AreaProcessor::abort()
{
    abortRequested.store(true);
}

void AreaProcessor::taskMade()
{
    aliveTasks.fetch_add(1);
}

void AreaProcessor::taskGone()
{
    // Only the last task, and only while someone waits for it, takes the
    // lock: with a single runner every task is the last one for a moment,
    // and a wake-up per task costs about as much as the task. The waiter
    // raises its flag under the lock before it tests the count; both are
    // sequentially consistent, so either this sees the flag or the waiter
    // sees the count at zero and does not sleep. The wake-up is sent under
    // the lock, so it cannot fall between the waiter's test and its sleep.
    if (aliveTasks.fetch_sub(1) == 1 && tasksWaiter.load()) {
        QMutexLocker lock(&taskMutex);
        tasksDone.wakeAll();
    }
}

// Waits until every task this processor made has been destroyed: run to the
// end, or dropped from the queue unrun.
void AreaProcessor::waitForTasks()
{
    QMutexLocker lock(&taskMutex);
    tasksWaiter.store(true);
    while (aliveTasks.load() > 0)
        tasksDone.wait(&taskMutex);
    tasksWaiter.store(false);
}

void AreaProcessor::processArea(AreaDelegator* areaDelegator)
{
    running.store(true);
    if (abortRequested.load() || !areaDelegator) {
        running.store(false);
        emit finished(ErrorStatus(0, QStringLiteral("Conversion Stopped")));
        return;
    }
    // As many pool threads as may have a task in flight; each runs tasks
    // until the area is done or stops.
    const int runners = std::max(1, std::min(pool->maxThreadCount(), areaDelegator->maxTasks));
    {
        QMutexLocker lock(&taskMutex);
        activeRunners = runners;
    }
    reserveRunners(runners);
    for (int i = 0; i < runners; ++i) {
        QRunnable* runner = QRunnable::create([this, areaDelegator, i]() { runTasks(areaDelegator, i); });
        pool->start(runner, 0);
    }
    {
        QMutexLocker lock(&taskMutex);
        while (activeRunners > 0)
            runnersDone.wait(&taskMutex);
    }
    waitForTasks();
    // What was handed back after its runner had left.
    for (int i = 0; i < int(returned.size()); ++i)
        freeReturned(i);
    running.store(false);
    // A stop that came after the last chunk was done changes nothing.
    if (areaDelegator->finished.load())
        emit finished(ErrorStatus(1, QString()));
    else
        emit finished(ErrorStatus(0, QStringLiteral("Conversion Stopped")));
}

namespace {
thread_local const AreaProcessor* t_slotOwner = nullptr;
thread_local int t_slot = -1;
} // namespace

void AreaProcessor::reserveRunners(int runners)
{
    while (int(returned.size()) < runners)
        returned.push_back(std::make_unique<Returned>());
}

void AreaProcessor::bindRunner(int slot)
{
    t_slotOwner = this;
    t_slot = slot;
}

void AreaProcessor::unbindRunner()
{
    if (t_slotOwner != this)
        return;
    freeReturned(t_slot);
    t_slotOwner = nullptr;
    t_slot = -1;
}

void AreaProcessor::takeBackChunks()
{
    freeReturned(currentSlot());
}

int AreaProcessor::currentSlot() const
{
    return t_slotOwner == this ? t_slot : -1;
}

void AreaProcessor::disposeChunk(Chunk* chunk, int ownerSlot)
{
    if (!chunk)
        return;
    // A thread that is no runner (the owner's, the processor's) frees at
    // once: it has no arena of the area's to spare.
    const int slot = currentSlot();
    if (ownerSlot < 0 || slot < 0 || ownerSlot >= int(returned.size()) || ownerSlot == slot) {
        delete chunk;
        return;
    }
    Returned& to = *returned[size_t(ownerSlot)];
    QMutexLocker lock(&to.mutex);
    to.chunks.push_back(chunk);
    to.count.fetch_add(1, std::memory_order_relaxed);
}

void AreaProcessor::freeReturned(int slot)
{
    if (slot < 0 || slot >= int(returned.size()))
        return;
    Returned& from = *returned[size_t(slot)];
    if (from.count.load(std::memory_order_relaxed) == 0)
        return;
    std::vector<Chunk*> chunks;
    {
        QMutexLocker lock(&from.mutex);
        chunks.swap(from.chunks);
        from.count.store(0, std::memory_order_relaxed);
    }
    for (Chunk* chunk : chunks)
        delete chunk;
}

void AreaProcessor::runTasks(AreaDelegator* areaDelegator, int slot)
{
    bindRunner(slot);
    areaDelegator->setSearcherThread(true);
    int lastIndex = -1; // the cell of the task this thread ran last
    // A thread that converts needs its script host (made on first use, some
    // milliseconds of work). At the start of the first area most runners
    // wait for the first chunks to be read: the first time this thread has
    // nothing to do, it makes its host then, rather than at its first
    // Convert, when other chunks may wait for it.
    bool makeHost = !existingContext()
        && std::any_of(areaDelegator->stages.cbegin(), areaDelegator->stages.cend(),
                       [](const StageInfo& info) { return info.stage == STAGE_CONVERT; });
    for (;;) {
        if (abortRequested.load())
            break;
        takeBackChunks();
        const AreaDelegator::Task task = areaDelegator->takeTask(&abortRequested, lastIndex, slot);
        lastIndex = task.index;
        if (task.isValid()) {
            std::unique_ptr<ChunkTask> run(ChunkTask::create(task.stage, this, areaDelegator, task.index));
            if (run) {
                run->run();
            } else {
                // A stage this build has no task for: the chunk cannot go
                // on, and leaving it "running" would stall the area.
                qDebug().noquote() << QStringLiteral("WARNING-No task for chunk stage %1").arg(task.stage);
                areaDelegator->setState(task.index, -1, false);
            }
        } else if (areaDelegator->finished.load()) {
            break;
        } else if (makeHost) {
            makeHost = false;
            converterContext();
        } else if (waitMode.load() == WakeOnChange) {
            if (areaDelegator->spinForChange(task.generation, kSpinBeforeSleepNs))
                continue;
            areaDelegator->waitForChange(task.generation, kWakeWaitMs);
        } else {
            QThread::yieldCurrentThread();
        }
    }
    areaDelegator->setSearcherThread(false);
    unbindRunner();
    // The others may sleep: let them see the end (or the stop) now.
    areaDelegator->wakeAllWaiters();
    QMutexLocker lock(&taskMutex);
    if (--activeRunners == 0)
        runnersDone.wakeAll();
}
