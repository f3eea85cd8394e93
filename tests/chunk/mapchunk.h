#pragma once

// A chunk that keeps blocks in a map, so that a test sees exactly what the
// scripts' chunk access reads and writes.

#include "chunk/blockstate.h"
#include "chunk/chunk.h"

#include <QHash>
#include <QString>

class MapChunk : public Chunk
{
public:
    MapChunk() : Chunk(0, 0, 0, 0, 0) {}
    ~MapChunk() override { qDeleteAll(blocks); }
    TagCompound* tag() override { return root; }
    QByteArray serialize() override { return QByteArray(); }
    int version() override { return 0; }
    void parse() override {}
    void store() override {}
    BlockState* blockAt(int x, int z, int y) override
    {
        const BlockState* b = blocks.value(key(x, z, y));
        return b ? b->clone() : nullptr;
    }
    void setBlock(int x, int z, int y, const BlockState& block) override
    {
        delete blocks.value(key(x, z, y));
        blocks.insert(key(x, z, y), block.clone());
    }
    static QString key(int x, int z, int y) { return QStringLiteral("%1,%2,%3").arg(x).arg(z).arg(y); }
    QHash<QString, BlockState*> blocks;
};
