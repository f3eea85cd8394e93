#pragma once

#include "conversion/chunktask.h"

// Prepare: builds the intermediate chunk of entry->input into
// entry->prepared.
class ChunkTaskPrepare : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;
};
