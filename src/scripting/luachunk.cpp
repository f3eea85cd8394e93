#include "scripting/luachunk.h"

#include "scripting/luachunkaccess.h"

LuaChunk::LuaChunk() : LuaEntryConverter("ChunkBlockEntry")
{
    classes = {&LuaChunkAccess::staticMetaObject};
}

void LuaChunk::pushFields(lua_State* L, const ChunkBlockEntry& r)
{
    setBoolean(L, "valid", r.valid);
    setString(L, "id", r.id);
    setString(L, "meta", r.meta);
    setInteger(L, "version", r.version);
    setInteger(L, "blockFormat", r.blockFormat);
}
