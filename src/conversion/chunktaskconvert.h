#pragma once

#include "conversion/chunktask.h"

class Chunk;

// Convert: builds the output chunks of entry->input into entry->outputs and
// hands the chunk to the owner through the processor's chunkFinished
// (border cells only free their input and move on). In a conversion, a
// chunk newer than the converter knows is not converted: it stops the run
// (ConverterWorker::refuseNewerChunk) and stays where it is.
class ChunkTaskConvert : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;

    // For Java Edition output from data version 2689: moves a non-empty
    // entity list of `output` into a new entities chunk of the same format
    // and position (root: "DataVersion", "Entities", "Position" [x, z]) and
    // returns it; null when there is nothing to split off.
    static Chunk* splitEntities(Chunk* output);
};
