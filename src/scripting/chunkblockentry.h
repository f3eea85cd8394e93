#pragma once

#include <QByteArray>
#include <QMetaType>

// A block of a chunk as scripts see it ("Chunk:getBlock"). `valid` false
// means no block was found; the other fields are then empty or 0.
struct ChunkBlockEntry
{
    bool valid = false;
    QByteArray id;       // full name ("minecraft:stone"), the number for ID_DATA
    QByteArray meta;     // the data text: a number or the properties
    qint32 version = 0;
    qint32 blockFormat = 0;
};
Q_DECLARE_METATYPE(ChunkBlockEntry)
