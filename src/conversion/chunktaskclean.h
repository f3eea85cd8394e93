#pragma once

#include "conversion/chunktask.h"

// Clean: frees entry->input and entry->prepared and lets the thread's Lua
// state (if it has one) collect its garbage incrementally.
class ChunkTaskClean : public ChunkTask
{
public:
    // What one chunk counts for with the thread's Lua collector (kB): about
    // the native memory a script can pin per chunk through the objects it is
    // handed (the entity lists).
    static constexpr int kChunkCollectorCharge = 32;

    using ChunkTask::ChunkTask;
    void run() override;
};
