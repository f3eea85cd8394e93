#include "conversion/chunktaskclean.h"

#include "chunk/chunk.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "scripting/luaruntime.h"
#include "scripting/luascripthost.h"

void ChunkTaskClean::run()
{
    const StageClock clock(this, STAGE_CLEAN);
    delete entry->input;
    entry->input = nullptr;
    delete entry->prepared;
    entry->prepared = nullptr;
    entry->raw.clear();
    // Only a thread that already has a script host collects: Clean never
    // starts the scripts.
    if (LuaScriptHost* host = processor->existingContext()) {
        LuaRuntime* runtime = host->luaRuntime();
        if (runtime && runtime->isRunning())
            runtime->collectGarbage();
    }
    delegator->advanceState(index);
}
