#pragma once

#include "conversion/chunktask.h"

#include <QtGlobal>

class Chunk;

// Render (stage 5, the map's stage list): converts the chunk to the
// render-only form with the area's table set and paints its top-down image
// into entry->pixmap at the settings' scale and Y slice; entry->inhabitedTime
// gets the input's inhabited time. Inner chunks end with the processor's
// chunkFinished (the owner advances them); border chunks are freed and
// advanced without a signal.
class ChunkTaskRender : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;

    // The inhabited time a chunk's tree holds: the Java Edition formats and
    // the binary console chunks of header versions 9 to 12 keep one; -1 for
    // any other format or a chunk without the tag, as the pruner reads it.
    // Parses the chunk when it is not parsed yet.
    static qint64 inhabitedTimeOf(Chunk* chunk);
};

// Hands the area pipeline the maker of the Render stage (the conversion
// library cannot see this one). Call once at start-up; without it a Render
// stage drops its chunk.
void registerChunkRenderTask();
