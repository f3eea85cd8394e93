/*
 * Implements what all per-chunk stage tasks share. The constructor copies the processor's input
 * world, settings and tables and the cell's entry, and counts the task with the processor; the
 * destructor uncounts it. create() maps a stage id to its task class, and uses makers registered
 * from above for ids it has no case for. StageClock adds each run's time to the processor's atomic
 * per-stage totals. linkNeighbours gives the cell's intermediate chunk the eight chunks around it.
 */
#include "conversion/chunktask.h"

#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/chunktaskclean.h"
#include "conversion/chunktaskconvert.h"
#include "conversion/chunktasklight.h"
#include "conversion/chunktaskload.h"
#include "conversion/chunktaskparse.h"
#include "conversion/chunktaskprepare.h"

#include <QElapsedTimer>
#include <atomic>

namespace {
// One monotonic clock for every task of the process.
const QElapsedTimer& processClock()
{
    // Built once, thread-safely, on first call, so every StageClock reads the same clock and only
    // differences of readings matter.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

// Makers of the stages implemented above this library, by stage id.
std::atomic<ChunkTask::Maker> stageMakers[8] = {};
} // namespace

ChunkTask::StageClock::StageClock(ChunkTask* task, int stage)
    : processor(task->processor), stage(stage), start(processClock().nsecsElapsed())
{
}

ChunkTask::StageClock::~StageClock()
{
    // Ids outside the eight-slot counter arrays are timed but not added.
    if (stage < 0 || stage >= 8)
        return;
    processor->stageNanos[stage].fetch_add(processClock().nsecsElapsed() - start, std::memory_order_relaxed);
    processor->stageRuns[stage].fetch_add(1, std::memory_order_relaxed);
}

ChunkTask::ChunkTask(AreaProcessor* processor, AreaDelegator* delegator, int index)
    : inputWorld(processor->inputWorld), processor(processor), delegator(delegator),
      settings(processor->settings), index(index), entry(delegator->entry(index)), tables(processor->tables)
{
    // The pool deletes the task after run(), and the destructor then calls taskGone.
    setAutoDelete(true);
    processor->taskMade();
}

ChunkTask::~ChunkTask()
{
    processor->taskGone();
}

ChunkTask* ChunkTask::create(int stage, AreaProcessor* processor, AreaDelegator* delegator, int index)
{
    // A cell without an entry gets no task, so every stage's run() may use entry directly.
    if (!delegator->entry(index))
        return nullptr;
    switch (stage) {
    case STAGE_LOAD:
        return new ChunkTaskLoad(processor, delegator, index);
    case STAGE_PARSE:
        return new ChunkTaskParse(processor, delegator, index);
    case STAGE_PREPARE:
        return new ChunkTaskPrepare(processor, delegator, index);
    case STAGE_LIGHT:
        return new ChunkTaskLight(processor, delegator, index);
    case STAGE_CONVERT:
        return new ChunkTaskConvert(processor, delegator, index);
    case STAGE_CLEAN:
        return new ChunkTaskClean(processor, delegator, index);
    default:
        // Stage 0 and ids of 8 or more never reach the maker table, and built-in ids never reach a
        // maker.
        if (stage > 0 && stage < 8) {
            if (const Maker maker = stageMakers[stage].load())
                return maker(processor, delegator, index);
        }
        return nullptr;
    }
}

void ChunkTask::setStageMaker(int stage, Maker maker)
{
    if (stage > 0 && stage < 8)
        stageMakers[stage].store(maker);
}

bool ChunkTask::isBorder() const
{
    return delegator->isBorder(index);
}

void ChunkTask::linkNeighbours()
{
    if (!entry || !entry->prepared || entry->prepared->format != INTERNAL)
        return;
    auto* centre = static_cast<ChunkInternal*>(entry->prepared);
    // Cells run column by column: with height 5, index 12 is xi 2, zi 2.
    const int xi = index / delegator->height;
    const int zi = index % delegator->height;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dz = -1; dz <= 1; ++dz) {
            ChunkInternal* neighbour = nullptr;
            if (dx == 0 && dz == 0) {
                neighbour = centre;
            } else if (delegator->contains(xi + dx, zi + dz)) {
                Chunk* prepared = delegator->entry(delegator->indexOf(xi + dx, zi + dz))->prepared;
                if (prepared && prepared->format == INTERNAL)
                    neighbour = static_cast<ChunkInternal*>(prepared);
            }
            // Slot 4 is the centre and slot 0 is (-1, -1); every slot is rewritten, so links from
            // an earlier call are replaced.
            centre->neighbours[(dx + 1) * 3 + (dz + 1)] = neighbour;
        }
    }
}

LuaScriptHost* ChunkTask::converterContext()
{
    return processor->converterContext();
}
