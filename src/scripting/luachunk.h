#pragma once

#include "scripting/chunkblockentry.h"
#include "scripting/luaentryconverter.h"

// Publishes LuaChunkAccess; pushes "ChunkBlockEntry" results.
class LuaChunk : public LuaEntryConverter<ChunkBlockEntry>
{
public:
    LuaChunk();

protected:
    void pushFields(lua_State* L, const ChunkBlockEntry& r) override;
};
