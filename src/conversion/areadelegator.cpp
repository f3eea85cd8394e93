#include "conversion/areadelegator.h"

#include "chunk/chunk.h"

#include <QElapsedTimer>
#include <QThread>
#include <QMutexLocker>
#include <algorithm>
#include <cstdlib>

namespace {
// The delegator whose tasks the calling thread takes (see setSearcherThread).
thread_local const AreaDelegator* t_searcherOf = nullptr;
} // namespace

AreaDelegator::AreaDelegator(const Area& area, int maxTasks, double scale, int orderMode, int secondOrderMode)
    : area(area), maxTasks(std::max(1, maxTasks)), orderMode(orderMode), secondOrderMode(secondOrderMode),
      scale(scale)
{
    step = int(std::max(1.0, scale));
    if (step < 1)
        step = 1; // NaN or an overflowing scale
    width = std::max(0, area.x2 - area.x1) / step + 2;
    height = std::max(0, area.z2 - area.z1) / step + 2;
    const int cells = width * height;
    states.assign(size_t(cells), 0);
    probed.assign(size_t(cells), 0);
    entries.reset(new ChunkEntry[size_t(cells)]);
    for (int xi = 0; xi < width; ++xi) {
        for (int zi = 0; zi < height; ++zi) {
            ChunkEntry& e = entries[size_t(indexOf(xi, zi))];
            e.x = area.x1 + (xi - 1) * step;
            e.z = area.z1 + (zi - 1) * step;
            e.dimension = area.dimension;
        }
    }
    stages.append(StageInfo {0, 0, STAGE_NONE});
    centreX = width / 2;
    centreZ = height / 2;
    maxRing = std::min(centreX, centreZ);
}

AreaDelegator::~AreaDelegator()
{
    const int cells = width * height;
    for (int i = 0; i < cells; ++i) {
        ChunkEntry& e = entries[size_t(i)];
        delete e.input;
        delete e.prepared;
        qDeleteAll(e.outputs);
    }
}

ChunkEntry* AreaDelegator::entry(int index)
{
    if (index < 0 || index >= width * height)
        return nullptr;
    return &entries[size_t(index)];
}

int AreaDelegator::finalState() const
{
    return 2 * (stages.size() - 1);
}

bool AreaDelegator::isBorder(int index) const
{
    const int xi = index / height;
    const int zi = index % height;
    return xi == 0 || zi == 0 || xi == width - 1 || zi == height - 1;
}

int AreaDelegator::stageAt(int state) const
{
    if (state <= 0)
        return -1;
    const int k = state / 2 + ((state & 1) ? 1 : 0);
    if (k < 1 || k >= stages.size())
        return -1;
    return stages.at(k).stage;
}

int AreaDelegator::runningCount(int stage) const
{
    if (stage < 0 || stage >= kStageSlots)
        return 0;
    return running[stage].load();
}

qint8 AreaDelegator::state(int index) const
{
    QMutexLocker lock(&mutex);
    if (index < 0 || index >= width * height)
        return -2;
    return states[size_t(index)];
}

QByteArray AreaDelegator::gridBytes() const
{
    QMutexLocker lock(&mutex);
    return QByteArray(reinterpret_cast<const char*>(states.data()), int(states.size()));
}

bool AreaDelegator::canAdvance(int xi, int zi, bool& allDone, Task& task) const
{
    const int s = states[size_t(indexOf(xi, zi))];
    if (s == -1 || s >= finalState())
        return false;
    allDone = false;
    if (s < 0 || (s & 1))
        return false;
    // Row scan: a chunk starts only within the window of columns from the
    // first open cell's (see `startWindow`).
    if (s == 0 && orderMode == 0 && startWindow > 0 && xi >= firstOpen / height + startWindow)
        return false;
    const int k = s / 2 + 1;
    if (k >= stages.size())
        return false;
    const StageInfo& next = stages.at(k);
    if (next.kind == STAGE_EXCLUSIVE && runningCount(next.stage) > 0)
        return false;
    const int r = next.radius;
    if (r > 0) {
        const int xa = std::max(0, xi - r);
        const int xb = std::min(width - 1, xi + r);
        const int za = std::max(0, zi - r);
        const int zb = std::min(height - 1, zi + r);
        for (int x = xa; x <= xb; ++x) {
            const qint8* column = states.data() + size_t(x) * size_t(height);
            for (int z = za; z <= zb; ++z) {
                const int ns = column[z];
                if (ns < s && ns != -1)
                    return false;
                if (next.kind == STAGE_NEIGHBOURS_IDLE && ns == s + 1)
                    return false;
            }
        }
    }
    task.newState = qint8(s + 1);
    task.index = indexOf(xi, zi);
    task.stage = next.stage;
    return true;
}

bool AreaDelegator::probe(int xi, int zi, bool& allDone, Task& task)
{
    if (!contains(xi, zi))
        return false;
    quint32& mark = probed[size_t(indexOf(xi, zi))];
    if (mark == searchId)
        return false;
    mark = searchId;
    return canAdvance(xi, zi, allDone, task);
}

// Row scan: xi outer, zi inner. Resuming starts at the preferred cell and
// visits nothing before it (the fallback scan in nextTask does).
bool AreaDelegator::searchRows(bool resume, bool& allDone, Task& task)
{
    // Not resuming: the cells below firstOpen are all done, start there.
    int startX = firstOpen / std::max(1, height);
    int startZ = firstOpen % std::max(1, height);
    if (resume && preferredX != width - 1 && preferredZ != height - 1 && contains(preferredX, preferredZ)) {
        startX = preferredX;
        startZ = preferredZ;
    }
    for (int xi = startX; xi < width; ++xi) {
        for (int zi = (xi == startX ? startZ : 0); zi < height; ++zi) {
            if (probe(xi, zi, allDone, task))
                return true;
        }
    }
    return false;
}

// Spiral: rings r = 0 ... maxRing around the centre, each ring walked with
// i (x offset) outer and j (z offset) inner over the ring's edge. Resuming
// continues at the preferred cell's place in that walk.
bool AreaDelegator::searchSpiral(bool resume, bool& allDone, Task& task, int& foundRing)
{
    const int pdx = preferredX - centreX;
    const int pdz = preferredZ - centreZ;
    const bool jump = resume && !(pdx == 0 && pdz == 0) && contains(preferredX, preferredZ);
    const int startRing = jump ? std::max(std::abs(pdx), std::abs(pdz)) : 0;
    bool first = jump;
    for (int r = startRing; r <= maxRing; ++r) {
        for (int i = (first ? pdx : -r); i <= r; ++i) {
            for (int j = (first ? pdz : -r); j <= r; ++j) {
                first = false;
                if (std::abs(i) != r && std::abs(j) != r)
                    continue;
                if (probe(centreX + i, centreZ + j, allDone, task)) {
                    foundRing = r;
                    return true;
                }
            }
            first = false;
        }
    }
    return false;
}

// Region blocks of B = 32 / step cells: block columns bx outer, block rows
// bz inside, then u (x in the block) and v (z in the block). Resuming starts
// at the preferred cell's place.
bool AreaDelegator::searchBlocks(bool resume, bool& allDone, Task& task)
{
    const int b = std::max(1, 32 / step);
    const int lastBx = width / b;
    const int lastBz = height / b;
    int sbx = 0, sbz = 0, su = 0, sv = 0;
    bool first = false;
    if (resume && contains(preferredX, preferredZ) && preferredX / b != lastBx && preferredZ / b != lastBz
        && preferredX % b != b - 1 && preferredZ % b != b - 1) {
        sbx = preferredX / b;
        sbz = preferredZ / b;
        su = preferredX % b;
        sv = preferredZ % b;
        first = true;
    }
    for (int bx = sbx; bx <= lastBx; ++bx) {
        for (int bz = (first ? sbz : 0); bz <= lastBz; ++bz) {
            for (int u = (first ? su : 0); u < b; ++u) {
                for (int v = (first ? sv : 0); v < b; ++v) {
                    first = false;
                    if (probe(bx * b + u, bz * b + v, allDone, task))
                        return true;
                }
                first = false;
            }
            first = false;
        }
        first = false;
    }
    return false;
}

AreaDelegator::Task AreaDelegator::nextTask()
{
    Task task;
    task.generation = generation.load();
    if (finished.load() || inFlight.load() >= maxTasks || task.generation == failedAt.load())
        return task;
    QMutexLocker lock(&mutex);
    return searchLocked();
}

// REQUIRES: mutex held. Row scan only: the next chunk of an exclusive first
// stage (the Load) when none runs. Every other chunk waits on that one stage
// in turn, so it goes first: the cells after the last one it started are
// tried in order up to the first that has not started at all.
bool AreaDelegator::takeExclusiveLocked(Task& task)
{
    if (orderMode != 0 || stages.size() < 2 || stages.at(1).kind != STAGE_EXCLUSIVE
        || runningCount(stages.at(1).stage) > 0)
        return false;
    const int cells = width * height;
    int i = firstOpen;
    if (contains(preferredX, preferredZ))
        i = std::max(i, indexOf(preferredX, preferredZ));
    while (i < cells && states[size_t(i)] != 0)
        ++i;
    bool allDone = true;
    if (i >= cells || !canAdvance(i / height, i % height, allDone, task))
        return false;
    preferredX = task.index / height;
    preferredZ = task.index % height;
    return true;
}

// REQUIRES: mutex held. Moves firstOpen past the cells that are finished or
// dropped.
void AreaDelegator::skipFinishedLocked()
{
    const int cells = width * height;
    while (firstOpen < cells && isTerminal(states[size_t(firstOpen)]))
        ++firstOpen;
}

// REQUIRES: mutex held. Row scan only: the first chunk runner `slot` parsed
// that may start its next stage; failing that, the first loaded chunk that
// no runner has parsed yet. A chunk's tree is made by the thread that parses
// it and freed by that thread again (AreaProcessor::disposeChunk); when
// another core runs the stages in between, each of them pulls the tree's
// cache lines across, and the maker's allocator later writes to lines the
// other core still holds. Keeping a chunk on its maker made the pool
// threads' work cost about as much at eight threads as at one. The chunks
// of a runner that is busy still go to the others through the search.
bool AreaDelegator::takeOwnLocked(Task& task, int slot)
{
    if (orderMode != 0 || slot < 0)
        return false;
    const int cells = width * height;
    skipFinishedLocked();
    // Only the start window's columns hold chunks that have started.
    const int lastColumn = std::min(width, firstOpen / std::max(1, height) + std::max(1, startWindow) + 1);
    const int end = std::min(cells, lastColumn * height);
    bool allDone = true;
    int unowned = -1;
    Task candidate;
    for (int i = firstOpen; i < end; ++i) {
        const int s = states[size_t(i)];
        if (s <= 0 || (s & 1) || isTerminal(s))
            continue;
        const int owner = entries[size_t(i)].inputSlot;
        if (owner != slot && (owner >= 0 || unowned >= 0))
            continue;
        Task found;
        if (!canAdvance(i / height, i % height, allDone, found))
            continue;
        if (owner == slot) {
            task = found;
            return true;
        }
        unowned = i;
        candidate = found;
    }
    if (unowned < 0)
        return false;
    task = candidate;
    return true;
}

AreaDelegator::Task AreaDelegator::takeTask(const std::atomic<bool>* stop, int lastIndex, int slot)
{
    Task task;
    task.generation = generation.load();
    if (finished.load() || inFlight.load() >= maxTasks)
        return task;
    QMutexLocker lock(&mutex);
    ensureStartWindow();
    bool found = false;
    if (inFlight.load() < maxTasks) {
        found = takeExclusiveLocked(task);
        if (!found && lastIndex >= 0 && lastIndex < width * height) {
            bool allDone = true;
            found = canAdvance(lastIndex / height, lastIndex % height, allDone, task);
        }
        if (!found)
            found = takeOwnLocked(task, slot);
    }
    if (found) {
        task.generation = generation.load();
    } else {
        if (task.generation == failedAt.load())
            return Task {-1, -1, STAGE_NONE, task.generation};
        task = searchLocked();
    }
    if (!task.isValid())
        return task;
    if (stop && stop->load()) {
        // The search found work, but nothing more starts: nothing changed.
        const quint64 seen = task.generation;
        task = Task();
        task.generation = seen;
        return task;
    }
    applyState(task.index, task.newState);
    task.generation = generation.load();
    // More work than this one task: a waiting thread takes the next. Woken
    // after the lock is given up, so that it does not wait for it at once.
    const bool wake = waiters > 0 && moreWorkLocked();
    lock.unlock();
    if (wake)
        changed.wakeOne();
    return task;
}

// REQUIRES: mutex held.
bool AreaDelegator::moreWorkLocked() const
{
    if (inFlight.load() >= maxTasks)
        return false;
    bool allDone = true;
    Task unused;
    const int cells = width * height;
    for (int i = firstOpen; i < cells; ++i) {
        if (canAdvance(i / height, i % height, allDone, unused))
            return true;
    }
    return false;
}

void AreaDelegator::setSearcherThread(bool searcher)
{
    if (searcher)
        t_searcherOf = this;
    else if (t_searcherOf == this)
        t_searcherOf = nullptr;
}

// REQUIRES: mutex held.
void AreaDelegator::ensureStartWindow()
{
    if (startWindow >= 0)
        return;
    // The stages are final now. The first open cell can finish once every
    // cell its stages reach through their radii has caught up: those lie
    // within (sum of radii) columns after its own. Three columns more leave
    // room for the pool threads to work side by side, and for an owner that
    // takes a while with the chunks it is handed.
    int reach = 0;
    for (const StageInfo& info : qAsConst(stages))
        reach += info.radius;
    startWindow = reach + 3;
}

// REQUIRES: mutex held.
AreaDelegator::Task AreaDelegator::searchLocked()
{
    Task task;
    task.generation = generation.load();
    if (finished.load() || inFlight.load() >= maxTasks)
        return task;
    if (preferredX == -2 && preferredZ == -2) {
        if (orderMode == 1) {
            preferredX = centreX;
            preferredZ = centreZ;
        } else {
            preferredX = 0;
            preferredZ = 0;
        }
    }
    if (++searchId == 0) { // wrapped: forget every old mark
        std::fill(probed.begin(), probed.end(), 0);
        searchId = 1;
    }
    const int cells = width * height;
    skipFinishedLocked();
    ensureStartWindow();

    const bool resume = runningCount(STAGE_LOAD) == 0;
    bool allDone = true;
    bool found = false;
    int ring = -1;
    if (orderMode == 1)
        found = searchSpiral(resume, allDone, task, ring);
    else if (orderMode == 2)
        found = searchBlocks(resume, allDone, task);
    else
        found = searchRows(resume, allDone, task);

    // The ordered walks need not reach every cell (a spiral stops at the
    // smaller half-size, a resumed walk skips what lies before its start):
    // whatever they left out is tried in row order, so no chunk is
    // forgotten and `finished` is only set once every cell has been seen.
    // Row order is index order; the cells below firstOpen are all done.
    if (!found) {
        for (int i = firstOpen; i < cells; ++i) {
            if (probe(i / height, i % height, allDone, task)) {
                found = true;
                break;
            }
        }
    }

    if (found) {
        const int xi = task.index / height;
        const int zi = task.index % height;
        if (task.stage == STAGE_LOAD) {
            preferredX = xi;
            preferredZ = zi;
        }
        if (orderMode == 1) {
            if (ring < 0)
                ring = std::max(std::abs(xi - centreX), std::abs(zi - centreZ));
            if (ring > centreX / 3) {
                orderMode = secondOrderMode;
                preferredX = -2;
                preferredZ = -2;
            }
        }
        return task;
    }

    if (allDone)
        finished.store(true);
    task = Task();
    task.generation = generation.load();
    failedAt.store(task.generation);
    return task;
}

// REQUIRES: mutex held. True when a waiting thread should be woken (after
// the lock is given up).
bool AreaDelegator::applyState(int index, qint8 state)
{
    if (index < 0 || index >= width * height)
        return false;
    const int old = states[size_t(index)];
    const bool oldRunning = old > 0 && (old & 1);
    if (state == -1 || (state >= 0 && !(state & 1))) {
        // A task ends only if one was running; an idle chunk (a tile the
        // map already has, a drop before any stage) ends nothing.
        if (oldRunning) {
            const int stage = stageAt(old);
            if (stage >= 0 && stage < kStageSlots && running[stage].load() > 0)
                running[stage].fetch_sub(1);
            if (stage >= 0 && inFlight.load() > 0)
                inFlight.fetch_sub(1);
        }
    } else if (state > 0) {
        const int stage = stageAt(state);
        if (stage >= 0) {
            if (stage < kStageSlots)
                running[stage].fetch_add(1);
            inFlight.fetch_add(1);
        }
    }
    states[size_t(index)] = state;
    if (index < firstOpen && !isTerminal(state))
        firstOpen = index;
    // Only an end (or a drop) can let another chunk go on: a start makes no
    // work, so it leaves the change count alone and wakes no thread that
    // watches it. A searcher thread looks for the work an end of its own
    // makes right after.
    const bool ends = state == -1 || !(state & 1);
    if (!ends)
        return false;
    generation.fetch_add(1);
    return waiters > 0 && t_searcherOf != this;
}

void AreaDelegator::setState(int index, qint8 state, bool countSkip)
{
    QElapsedTimer waited;
    const bool measure = measureLockWait.load(std::memory_order_relaxed);
    if (measure)
        waited.start();
    QMutexLocker lock(&mutex);
    if (measure)
        lockWaitNanos.fetch_add(waited.nsecsElapsed(), std::memory_order_relaxed);
    // A chunk of the border belongs to a neighbouring area, which counts it.
    if (state == -1 && countSkip && !isBorder(index))
        ++skippedChunks;
    const bool wake = applyState(index, state);
    lock.unlock();
    if (wake)
        changed.wakeOne();
}

void AreaDelegator::dropUnreadable(int index, const QString& file)
{
    if (!isBorder(index)) {
        QMutexLocker lock(&mutex);
        ++unreadable[file];
    }
    setState(index, -1, true);
}

void AreaDelegator::advanceState(int index)
{
    QElapsedTimer waited;
    const bool measure = measureLockWait.load(std::memory_order_relaxed);
    if (measure)
        waited.start();
    QMutexLocker lock(&mutex);
    if (measure)
        lockWaitNanos.fetch_add(waited.nsecsElapsed(), std::memory_order_relaxed);
    if (index < 0 || index >= width * height)
        return;
    const int old = states[size_t(index)];
    if (old < 0 || old >= finalState() || old >= 127)
        return;
    const bool wake = applyState(index, qint8(old + 1));
    lock.unlock();
    if (wake)
        changed.wakeOne();
}

bool AreaDelegator::waitForChange(quint64 seen, int msecs)
{
    QMutexLocker lock(&mutex);
    if (generation.load() != seen)
        return true;
    ++waiters;
    changed.wait(&mutex, ulong(std::max(0, msecs)));
    --waiters;
    return generation.load() != seen;
}

bool AreaDelegator::spinForChange(quint64 seen, qint64 nsecs) const
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (generation.load(std::memory_order_relaxed) != seen || finished.load(std::memory_order_relaxed))
            return true;
        // Yielding rather than pausing: a thread of this process that was
        // put aside (the one whose task the others wait for) gets the core.
        QThread::yieldCurrentThread();
    } while (timer.nsecsElapsed() < nsecs);
    return generation.load() != seen || finished.load();
}

void AreaDelegator::wakeAllWaiters()
{
    QMutexLocker lock(&mutex);
    changed.wakeAll();
}
