#pragma once

#include "conversion/area.h"
#include "conversion/chunkentry.h"
#include "conversion/stageinfo.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QMutex>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <vector>

// One area of work: its chunks laid out as a grid with a border of one cell
// on each side, a state byte and a ChunkEntry per cell, the stage list every
// chunk goes through, and the rule that says which chunk may start which
// stage next.
//
// Grid: cell (xi, zi), 0 <= xi < width, 0 <= zi < height, has the index
// xi * height + zi (column-major) and holds the chunk
// x = x1 + (xi - 1) * step, z = z1 + (zi - 1) * step. Border cells (xi or zi
// 0 or last) are loaded and parsed so that inner chunks have neighbours;
// Light, Convert and Render leave them alone.
//
// State byte of a cell: 0 nothing started; for the k-th stage of `stages`
// (k = 1, 2, ...) 2k - 1 running and 2k done; finalState() = 2(n - 1) with n
// records in `stages` (the empty record 0 included) means all done; -1 the
// chunk was dropped (absent, invalid or filtered) and takes no further part.
//
// Threads: takeTask and waitForChange run on the AreaProcessor's pool
// threads (nextTask on any one thread at a time); setState and advanceState
// come from pool threads and from the owner's thread. All of the scheduling
// state is changed under `mutex`. `finished`, `inFlight` and `running` are
// atomics so that other threads (the GUI among them) may read them without
// the lock. The owner fills `stages` before the area starts and does not
// change it afterwards.
class AreaDelegator
{
public:
    // What nextTask hands out: chunk `index` may start `stage`, entering
    // `newState` (odd). No task: newState -1, index -1, stage 0.
    struct Task
    {
        qint8 newState = -1;
        qint32 index = -1;
        qint32 stage = STAGE_NONE;
        // The change count the search saw (see waitForChange).
        quint64 generation = 0;

        bool isValid() const { return index >= 0; }
    };

    // orderMode / secondOrderMode: the order in which nextTask searches the
    // grid; 0 row scan, 1 spiral from the centre (switching to the second
    // mode once the work has moved out a third of the way), 2 region blocks.
    // `scale` >= 2 leaves `step` chunks between cells (the map's zoomed-out
    // views); the converter passes 1.0.
    AreaDelegator(const Area& area, int maxTasks, double scale, int orderMode, int secondOrderMode);
    ~AreaDelegator();
    AreaDelegator(const AreaDelegator&) = delete;
    AreaDelegator& operator=(const AreaDelegator&) = delete;

    // The entry of grid cell `index`; null outside the grid.
    ChunkEntry* entry(int index);

    // The next chunk that may start its next stage, in the search order;
    // sets `finished` when every chunk is done or dropped. Does not change
    // the chunk's state: the caller does that with setState(index, newState).
    Task nextTask();
    // nextTask and, when it finds a task, setState(index, newState) under
    // one hold of the lock, so that no other searcher can take the same
    // chunk. Nothing is started once `stop` (when given) is set. When other
    // threads wait in waitForChange, one of them is woken to look for the
    // next task. In row scan order, the next chunk of an exclusive first
    // stage goes before anything else when none of that stage runs. Then,
    // with `lastIndex` (the cell whose task the caller just ended), that
    // cell's next stage when it may start: the chunk's data is still in this
    // thread's cache. Then, with the caller's runner `slot` (row scan only),
    // the first chunk that runner parsed (ChunkEntry::inputSlot) and, failing
    // that, the first chunk no runner has parsed yet: a chunk's stages stay
    // on the thread that holds its memory (see takeOwnLocked). Otherwise the
    // search order decides.
    Task takeTask(const std::atomic<bool>* stop, int lastIndex = -1, int slot = -1);

    // Sets the state of cell `index`. A new odd state starts a task of its
    // stage (counted in `running` and `inFlight`); a new even state or -1
    // ends the running task when the old state was odd. `countSkip` with -1
    // counts the chunk in `skippedChunks`, unless it lies in the border (its
    // own area counts it).
    void setState(int index, qint8 state, bool countSkip);
    // The state one step on, with the bookkeeping of setState. A dropped or
    // finished chunk stays as it is.
    void advanceState(int index);

    // The state of one cell (-2 outside the grid).
    qint8 state(int index) const;
    // A copy of the state bytes, width * height of them in index order.
    QByteArray gridBytes() const;

    // 2(n - 1): the state of a chunk that went through every stage.
    int finalState() const;
    int indexOf(int xi, int zi) const { return xi * height + zi; }
    bool contains(int xi, int zi) const { return xi >= 0 && zi >= 0 && xi < width && zi < height; }
    bool isBorder(int index) const;

    // Tasks of `stage` running now.
    int runningCount(int stage) const;

    // Drops chunk `index` as one that could not be read from `file` (a
    // region file or table, relative to the input world): setState(index,
    // -1, true), and counted by file in `unreadable` (not in the border).
    void dropUnreadable(int index, const QString& file);

    // Blocks until a task ends (or a chunk is dropped) after the change
    // count `seen` (a Task's generation), or `msecs` pass. True when one
    // did. One waiting thread is woken by a task's end (or a drop) made on a thread that is
    // not a searcher (setSearcherThread), and by a takeTask that leaves more
    // work than it took; the woken thread is expected to search. A task's
    // start wakes nobody (it never makes work). Waits are bounded by `msecs`
    // so that a stop is seen.
    bool waitForChange(quint64 seen, int msecs);
    // Watches the change count without the lock or a sleep for up to
    // `nsecs`, yielding between looks: true as soon as it differs from `seen`
    // (or the area finished). Waking a sleeping thread takes long next to a
    // chunk's stage (many microseconds, more on a virtual machine), and many
    // waits in a busy area are shorter than that.
    bool spinForChange(quint64 seen, qint64 nsecs) const;
    // Wakes every thread in waitForChange (the area ended or stops).
    void wakeAllWaiters();
    // Marks the calling thread as one that calls takeTask again after every
    // task it ends (or unmarks it): the ends it makes then wake nobody, and
    // the thread that finds more work than it takes wakes the next.
    void setSearcherThread(bool searcher);

    int minY() const { return minYBound; }
    void setMinY(int value) { minYBound = value; }
    int maxY() const { return maxYBound; }
    void setMaxY(int value) { maxYBound = value; }

    static constexpr int kStageSlots = 16; // stage ids 0-15 are counted in `running`

    int skippedChunks = 0; // dropped with counting; read by the owner once the area ended
    // Chunks dropped by dropUnreadable, by file; guarded by the lock, read by
    // the owner once the area ended.
    QHash<QString, int> unreadable;
    // Set by the owner before the area starts, to tell its areas apart (an
    // address may come back for a later area); 0 when unused.
    quint64 number = 0;
    int width = 0;         // grid size, border included
    int height = 0;
    Area area;
    // Element 0 is the empty record; the owner appends the real stages.
    QVector<StageInfo> stages;
    std::atomic<int> inFlight {0}; // tasks started and not yet done
    int maxTasks = 1;
    std::atomic<int> running[kStageSlots] = {}; // running tasks per stage id
    std::atomic<bool> finished {false};
    int orderMode = 0;
    int secondOrderMode = 0;
    // Measurement (benchmarks): with measureLockWait set, the time setState
    // and advanceState spend waiting for the lock adds up in lockWaitNanos.
    std::atomic<bool> measureLockWait {false};
    std::atomic<qint64> lockWaitNanos {0};
    double scale = 1.0;
    int step = 1;

private:
    bool canAdvance(int xi, int zi, bool& allDone, Task& task) const;
    bool probe(int xi, int zi, bool& allDone, Task& task);
    bool searchRows(bool resume, bool& allDone, Task& task);
    bool searchSpiral(bool resume, bool& allDone, Task& task, int& foundRing);
    bool searchBlocks(bool resume, bool& allDone, Task& task);
    int stageAt(int state) const; // the stage id that state `state` runs, or -1
    bool applyState(int index, qint8 state);
    Task searchLocked();
    bool takeExclusiveLocked(Task& task);
    bool takeOwnLocked(Task& task, int slot);
    void skipFinishedLocked();
    void ensureStartWindow();
    bool moreWorkLocked() const;
    bool isTerminal(int state) const { return state == -1 || state >= finalState(); }

    mutable QMutex mutex;
    QWaitCondition changed;
    // Counts the ends and drops of tasks (a start makes no work and is not
    // counted); changed under the mutex; read without it for a quick answer.
    std::atomic<quint64> generation {0};
    // The change count at which the last search found nothing: until a state
    // changes, another search would find nothing either.
    std::atomic<quint64> failedAt {~quint64(0)};
    std::vector<qint8> states;
    std::unique_ptr<ChunkEntry[]> entries;
    std::vector<quint32> probed; // search id of the last search that probed each cell
    // Every cell below this index is finished or dropped: row scans start
    // here. Moved on by the searches; moved back by a change that reopens a
    // cell below it.
    int firstOpen = 0;
    // Row scan only: a chunk may start its first stage only when its column
    // xi is below firstOpen's column + startWindow, so the chunks loaded and
    // not yet done (and the memory they hold) stay within a few columns of
    // the grid however far ahead the Load stage could run. Set by the first
    // search from the stage list (-1 before).
    int startWindow = -1;
    int waiters = 0; // threads in waitForChange
    quint32 searchId = 0;
    int minYBound = -64;
    int maxYBound = 320;
    int preferredX = -2; // (-2, -2): not chosen yet
    int preferredZ = -2;
    int centreX = 0;
    int centreZ = 0;
    int maxRing = 0;
};

Q_DECLARE_METATYPE(AreaDelegator*)
