#pragma once

#include "chunk/conversionoptions.h"
#include "conversion/errorstatus.h"

#include <QMutex>
#include <QObject>
#include <QThreadStorage>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <vector>

class AreaDelegator;
class ConversionTargets;
class LuaScriptHost;
class QThread;
class QThreadPool;
class WorldAccess;

// Runs one AreaDelegator at a time on its own thread pool: each pool thread
// (as many as the delegator's maxTasks allows) takes the next task from the
// delegator, runs the matching chunk task itself and takes the next, so no
// single thread hands out the work. The processor's own thread waits for
// them; when the area is done (or stopped) and every task has returned, it
// emits finished().
//
// Using it:
// - Build it, set `owner` (the object whose invokable
//   `qlonglong nextActorCount()` the converter scripts reach as
//   "ConverterWorker"; may stay null), connect finished and chunkFinished,
//   then invoke "processArea" by name with the argument type
//   "AreaDelegator*" (registerConversionEngineMetaTypes) so that it runs on
//   the processor's thread. One area at a time.
// - Stages whose result the owner consumes (Convert) emit
//   chunkFinished(index, delegator) from a pool thread without advancing the
//   chunk. The owner reads delegator->entry(index) on its own thread, takes
//   the outputs, and must then call delegator->advanceState(index), or the
//   area never ends. Border chunks advance without a signal. A slot
//   connected with Qt::DirectConnection runs on the pool thread, inside the
//   chunk's task, at its very end: an owner may do its share of the work on
//   the entry there (encode the outputs), or take the outputs there and
//   advance the chunk at once.
// - finished(ErrorStatus(1, "")) after the last task, once every chunk is
//   done or dropped; finished(ErrorStatus(0, "Conversion Stopped")) after
//   abort() stopped the area short of that, once the tasks that were
//   running have returned (nothing starts after the stop is seen).
// - The delegator stays the owner's; delete it only after finished. When
//   both signals are queued to the owner's thread, every chunkFinished of an
//   area arrives before its finished (the area ends only after the task that
//   emitted it has returned); after a stop, entries of chunks that were
//   reported but not advanced still hold their outputs, which the
//   delegator frees.
//
// Threads: the pool is the processor's own while it lives (as many threads
// as the global pool's maxThreadCount, never expiring), so stopping one
// processor never touches another's work. It comes from KeptThreadPools and
// goes back there when the processor goes, so the next processor runs on
// the same threads. Each pool thread has its own converter script host,
// made when the thread first has nothing to do in an area with a Convert
// stage, or else by its first Convert task, and closed on its thread when
// the processor goes: nothing of the scripts reaches the next processor.
// abort(), clearAbort() and isRunning() may be called from any thread.
class Chunk;

class AreaProcessor : public QObject
{
    Q_OBJECT
public:
    // How a pool thread waits while no chunk can start a stage: Polling
    // yields and asks the delegator again; WakeOnChange (the default) watches
    // for a task's end for half a millisecond, yielding, then
    // sleeps until one ends (or a few milliseconds pass). Polling keeps every
    // idle pool thread busy and takes the area's lock search after search
    // (bench/area_bench.cpp compares the two).
    enum WaitMode { Polling = 0, WakeOnChange = 1 };

    // `inputWorld` and `tables` are not owned and must outlive the processor.
    AreaProcessor(WorldAccess* inputWorld, ConversionTargets* tables, const ConversionOptions& settings);
    // Waits for the pool's tasks, closes the script hosts, stops the thread,
    // gives the pool back.
    ~AreaProcessor() override;

    // Clears the stop flag, for owners that go on with another area after a
    // stop (the map renderer); the converter never does.
    void clearAbort() { abortRequested.store(false); }
    bool isRunning() const { return running.load(); }

    // The calling pool thread's script host, made on first use; null when no
    // script host factory is registered.
    LuaScriptHost* converterContext();
    // The calling thread's script host if it has one; never makes one.
    LuaScriptHost* existingContext();
    // Script hosts of all processors that are alive now (tests, leak checks).
    static int liveContextCount();

    // Chunk tasks of this processor that exist (queued or running).
    int tasksAlive() const { return aliveTasks.load(); }
    // Called by each chunk task as it is destroyed.
    void taskGone();
    void taskMade();

    // Runner slots: each pool thread that runs an area's tasks is bound to
    // one slot, 0 to (runners - 1). Chunks remember the slot that made them
    // and go back to it to be freed (disposeChunk), so that their memory
    // returns to that thread's own allocator arena instead of every thread
    // freeing into the others' (which costs them their arenas' locks). A
    // runner also asks the delegator for the chunks of its own slot first
    // (AreaDelegator::takeTask), so that most chunks never leave the core
    // that parsed them.
    //
    // Makes room for `runners` slots; only while no runner is bound.
    void reserveRunners(int runners);
    // Binds the calling thread to `slot` (processArea's runners; tests).
    void bindRunner(int slot);
    // Frees what was handed back to the calling thread's slot and unbinds it.
    void unbindRunner();
    // The calling thread's slot, or -1 on a thread that is not bound.
    int currentSlot() const;
    // Frees a chunk made on runner slot `ownerSlot` (-1: by no runner): at
    // once when that is no slot or the calling thread's own, or when the
    // caller is not a runner; otherwise it waits for that runner's next
    // takeBackChunks (at the latest, the end of the area).
    void disposeChunk(Chunk* chunk, int ownerSlot);
    // Frees the chunks handed back to the calling thread's slot.
    void takeBackChunks();

    std::atomic<bool> abortRequested {false};
    std::atomic<bool> running {false}; // true while processArea runs
    QObject* owner = nullptr;
    QThread* thread = nullptr;
    WorldAccess* inputWorld = nullptr;
    ConversionTargets* tables = nullptr;
    // The conversion options; the map renderer also fills scale, minY, maxY.
    // Read by the tasks; changed only between areas.
    ConversionOptions settings;
    std::atomic<int> waitMode {WakeOnChange};
    // Time the tasks of each stage id took, and how many ran (summed over
    // the processor's life; for measurements).
    std::atomic<qint64> stageNanos[8] = {};
    std::atomic<qint64> stageRuns[8] = {};
    QThreadPool* pool = nullptr; // owned while the processor lives (KeptThreadPools)

public slots:
    // Sets the stop flag; it stays set until clearAbort.
    void abort();
    void processArea(AreaDelegator* areaDelegator);

signals:
    void finished(ErrorStatus status);
    void chunkFinished(int managerIndex, AreaDelegator* areaDelegator);

private:
    struct ContextHolder;
    void waitForTasks();
    // One pool thread's part of an area: takes and runs tasks until the area
    // is done or stops.
    void runTasks(AreaDelegator* areaDelegator, int slot);
    void freeReturned(int slot);
    // Deletes every pool thread's script host, on its own thread, all at once.
    void closeContexts();

    // Chunks waiting for the runner that made them.
    struct Returned
    {
        QMutex mutex;
        std::vector<Chunk*> chunks;
        std::atomic<int> count {0};
    };
    std::vector<std::unique_ptr<Returned>> returned; // one per runner, sized before the runners start

    QThreadStorage<ContextHolder*> contexts;
    std::atomic<int> hostCount {0}; // entries of `contexts` that exist, on any thread
    int poolThreads = 1;            // the pool's thread count when it was taken
    std::atomic<int> aliveTasks {0};
    int activeRunners = 0; // pool threads in runTasks; guarded by taskMutex
    QMutex taskMutex;
    QWaitCondition tasksDone;   // the last task is gone while waitForTasks waits
    QWaitCondition runnersDone; // the last runner has left
    std::atomic<bool> tasksWaiter {false}; // waitForTasks waits; guarded by taskMutex for writes
};
