#include "scripting/luachunkaccess.h"

#include "chunk/blockstate.h"
#include "chunk/chunk.h"

#include <memory>

namespace {

ChunkBlockEntry entryAt(Chunk* chunk, int x, int z, int y)
{
    ChunkBlockEntry entry;
    if (!chunk)
        return entry;
    std::unique_ptr<BlockState> block(chunk->blockAt(x, z, y));
    if (!block)
        return entry;
    entry.valid = true;
    entry.id = block->fullName();
    entry.meta = block->data;
    entry.version = block->version;
    entry.blockFormat = block->blockFormat;
    return entry;
}

} // namespace

ChunkBlockEntry LuaChunkAccess::getInputBlock(int x, int z, int y)
{
    return entryAt(input && output ? input : nullptr, x, z, y);
}

ChunkBlockEntry LuaChunkAccess::getBlock(int x, int z, int y)
{
    return entryAt(input && output ? output : nullptr, x, z, y);
}

void LuaChunkAccess::setBlock(int x, int z, int y, const QString& id, const QString& meta, uint version,
                              uchar blockFormat)
{
    Q_UNUSED(blockFormat);
    place(x, z, y, id, meta, version, false);
}

void LuaChunkAccess::setBlockInWater(int x, int z, int y, const QString& id, const QString& meta, uint version)
{
    place(x, z, y, id, meta, version, true);
}

void LuaChunkAccess::place(int x, int z, int y, const QString& id, const QString& meta, uint version, bool inWater)
{
    if (!input || !output)
        return;
    BlockState state;
    state.setId(id.toUtf8());
    state.setDataText(meta.toUtf8());
    state.version = qint32(version);
    state.waterlogged = inWater ? 1 : 0;
    output->setBlock(x, z, y, state);
}
