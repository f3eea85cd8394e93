#pragma once

#include "conversion/chunktask.h"

// Light: relights entry->prepared with its neighbours (inner cells only).
class ChunkTaskLight : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;
};
