#include "conversion/chunktaskprepare.h"

#include "chunk/chunk.h"
#include "chunk/chunkconverter.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "nbt/taglist.h"

void ChunkTaskPrepare::run()
{
    const StageClock clock(this, STAGE_PREPARE);
    ChunkConverter converter(entry->input, tables, settings, true);
    Chunk* prepared = converter.convertInput();
    if (prepared != converter.output)
        delete converter.output; // the handler answered with another chunk: keep only one
    delete converter.pendingTileEntities;
    processor->disposeChunk(entry->prepared, entry->preparedSlot);
    entry->prepared = prepared;
    entry->preparedSlot = qint16(processor->currentSlot());
    delegator->advanceState(index);
}
