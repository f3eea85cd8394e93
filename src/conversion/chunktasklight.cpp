/*
 * Relights an inner cell's intermediate chunk after linking its neighbours, so light crosses chunk
 * edges; every cell then advances.
 */
#include "conversion/chunktasklight.h"

#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/relight.h"
#include "conversion/areadelegator.h"

void ChunkTaskLight::run()
{
    const StageClock clock(this, STAGE_LIGHT);
    if (!isBorder() && entry->prepared && entry->prepared->format == INTERNAL) {
        linkNeighbours();
        Relight::relight(static_cast<ChunkInternal*>(entry->prepared));
    }
    delegator->advanceState(index);
}
