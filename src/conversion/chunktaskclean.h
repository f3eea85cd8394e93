#pragma once

#include "conversion/chunktask.h"

// Clean: frees entry->input and entry->prepared and lets the thread's Lua
// state (if it has one) collect its garbage.
class ChunkTaskClean : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;
};
