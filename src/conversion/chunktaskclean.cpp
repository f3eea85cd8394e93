#include "conversion/chunktaskclean.h"

#include "chunk/chunk.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "lua/luaruntime.h"
#include "lua/luascripthost.h"

void ChunkTaskClean::run()
{
    const StageClock clock(this, STAGE_CLEAN);
    processor->disposeChunk(entry->input, entry->inputSlot);
    entry->input = nullptr;
    processor->disposeChunk(entry->prepared, entry->preparedSlot);
    entry->prepared = nullptr;
    entry->raw.clear();
    // Only a thread that already has a script host collects: Clean never
    // starts the scripts. A step rather than a full collection: a full one
    // walks every live object of the script (its tables included) for each
    // chunk, milliseconds per chunk for a script with large tables. Garbage
    // the chunk left behind goes within the next collection cycles. A chunk
    // for which no script was called made none: no step then.
    if (LuaScriptHost* host = processor->existingContext()) {
        LuaRuntime* runtime = host->luaRuntime();
        if (runtime && runtime->isRunning())
            runtime->collectGarbageAfterCalls(kChunkCollectorCharge);
    }
    delegator->advanceState(index);
}
