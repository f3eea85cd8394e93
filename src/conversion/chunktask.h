#pragma once

#include "chunk/conversionoptions.h"

#include <QRunnable>

class AreaDelegator;
class AreaProcessor;
class ConversionTargets;
class LuaScriptHost;
class WorldAccess;
struct ChunkEntry;

// One stage of one chunk, run once by one of the AreaProcessor's pool
// threads (which deletes it afterwards). The subclasses are the stages; each run() ends by
// moving its chunk on (advanceState), dropping it (setState -1), or, for
// stages whose result the owner consumes, by emitting the processor's
// chunkFinished.
//
// The task may touch only its own entry and, through linkNeighbours, the
// intermediate chunks of the cells around it: the scheduler's neighbour
// rules keep other tasks away from those while this one runs.
class ChunkTask : public QRunnable
{
public:
    // Adds the time from its construction to its end to the processor's
    // total for `stage`. One at the top of each run().
    class StageClock
    {
    public:
        StageClock(ChunkTask* task, int stage);
        ~StageClock();
        StageClock(const StageClock&) = delete;
        StageClock& operator=(const StageClock&) = delete;

    private:
        AreaProcessor* processor;
        int stage;
        qint64 start;
    };

    ChunkTask(AreaProcessor* processor, AreaDelegator* delegator, int index);
    // Tells the processor that the task is gone (run or dropped unrun).
    ~ChunkTask() override;
    ChunkTask(const ChunkTask&) = delete;
    ChunkTask& operator=(const ChunkTask&) = delete;

    // The task of stage `stage` (ChunkStage) for grid cell `index`; null for
    // a stage without a task here.
    static ChunkTask* create(int stage, AreaProcessor* processor, AreaDelegator* delegator, int index);

    // Makes the task of a stage that a library above this one implements
    // (the map's Render stage lives with the chunk images). Registered once
    // at start-up, before any area runs; null removes the maker. Stages 1-4,
    // 6 and 7 always use their own tasks.
    using Maker = ChunkTask* (*)(AreaProcessor* processor, AreaDelegator* delegator, int index);
    static void setStageMaker(int stage, Maker maker);

    // Gives the entry's intermediate chunk (when it has one) its 3 x 3
    // neighbours: the intermediate chunks of the grid cells around it, null
    // outside the grid or where a cell has none.
    void linkNeighbours();
    // The pool thread's converter script host (made on first use; may be null).
    LuaScriptHost* converterContext();
    // Whether the task's cell lies on the grid's border.
    bool isBorder() const;

    WorldAccess* inputWorld = nullptr;
    AreaProcessor* processor = nullptr;
    AreaDelegator* delegator = nullptr;
    ConversionOptions settings;
    int index = -1;
    ChunkEntry* entry = nullptr;
    ConversionTargets* tables = nullptr;
};
