#include "chunk/chunkinternal.h"

#include "chunk/chunkformat.h"
#include "nbt/tagcompound.h"

ChunkInternal::ChunkInternal(int x, int z, quint8 dimension) : Chunk(x, z, dimension, -1, INTERNAL) {}

TagCompound* ChunkInternal::tag()
{
    return root;
}

QByteArray ChunkInternal::serialize()
{
    return root ? parser.serialize(root) : QByteArray();
}

int ChunkInternal::version()
{
    return 0;
}

void ChunkInternal::parse() {}

void ChunkInternal::store() {}
