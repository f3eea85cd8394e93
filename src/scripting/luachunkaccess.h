#pragma once

#include "nbt/luaobject.h"
#include "scripting/chunkblockentry.h"

#include <QString>

class Chunk;

// The global "Chunk" of the converter scripts: the input and the output
// chunk of the chunk being converted. The chunk converter binds both before
// the chunk's Lua work (not owned); while either is unbound, reads give an
// invalid entry and setBlock changes nothing. Used on its converter
// context's thread only.
class LuaChunkAccess : public LuaObject
{
    Q_OBJECT
public:
    LuaChunkAccess() = default;

    Q_INVOKABLE ChunkBlockEntry getInputBlock(int x, int z, int y);
    Q_INVOKABLE ChunkBlockEntry getBlock(int x, int z, int y);
    // The block's format follows from the texts (a number as id gives
    // ID_DATA, a number as meta numeric data, other meta the properties);
    // blockFormat is not used.
    Q_INVOKABLE void setBlock(int x, int z, int y, const QString& id, const QString& meta, uint version,
                              uchar blockFormat);
    // setBlock of a block standing in water: where the output keeps water
    // beside a block (Bedrock's second layer), still water is put there.
    Q_INVOKABLE void setBlockInWater(int x, int z, int y, const QString& id, const QString& meta, uint version);

    Chunk* input = nullptr;
    Chunk* output = nullptr;

private:
    void place(int x, int z, int y, const QString& id, const QString& meta, uint version, bool inWater);
};
