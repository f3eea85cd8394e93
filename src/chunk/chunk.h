#pragma once

#include "chunk/versioninfo.h"
#include "nbt/nbtparser.h"
#include "nbt/tag.h"

#include <QByteArray>

class BlockState;
class TagCompound;

// One chunk of any world format, held as an NBT tree (`root`) that each
// subclass decodes into arrays of its own on first block access (`parse`)
// and writes back when its blocks changed (`tag`, `serialize`).
//
// Block coordinates are passed as x, z, y (note the order). Only the low four
// bits of x and z are used (the column inside the chunk); y is the absolute
// block height and chooses the section floor(y / 16).
//
// Ownership: the chunk owns `root` and every decoded array. A BlockState
// returned by `blockAt` belongs to the caller; `setBlock` copies the state it
// is given. Failures are values (none, empty bytes), never error texts.
//
// Threads: a chunk has no lock; one thread at a time uses it.
class Chunk
{
public:
    // `platform`: 0 Java, 1 Bedrock, 2 Xbox 360, 3 PS3, 4 Wii U, -1 the
    // converter's intermediate chunk. `format`: a ChunkFormat. The NBT parser
    // is little-endian exactly for Bedrock. The root starts as an empty
    // compound with an empty name.
    Chunk(int x, int z, quint8 dimension, int platform, quint8 format);
    virtual ~Chunk();

    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // The root compound itself (not a copy), after writing every changed
    // section back into it. The chunk keeps owning it.
    virtual TagCompound* tag() = 0;
    // The chunk as stored bytes (uncompressed NBT for the NBT formats);
    // empty when it cannot be written.
    virtual QByteArray serialize() = 0;
    // The format version of the data: Java DataVersion, console version,
    // Bedrock version (each subclass has a default for a missing tag).
    virtual int version() = 0;
    // Decodes the tree into the subclass's arrays; does nothing once parsed.
    virtual void parse() = 0;
    // Discards the tree and builds the empty skeleton of this format for
    // `x`, `z` and `versionInfo`; leaves the chunk parsed.
    virtual void store() = 0;
    // A new state owned by the caller, or null (the base: always null).
    virtual BlockState* blockAt(int x, int z, int y);
    // Stores a copy of `block` (the base: nothing).
    virtual void setBlock(int x, int z, int y, const BlockState& block);

    // Makes `newRoot` the chunk's tree, deleting the previous root. The chunk
    // owns `newRoot` from now on. Null leaves the chunk without a tree: only
    // for subclasses that build their own in `store`.
    void setTag(TagCompound* newRoot);

    // The last child of `compound` named `name` with type `type`, or null.
    // Unlike TagCompound::contains this leaves the compound's lastFound alone,
    // so lookups work on a const tree.
    static Tag* findTag(const TagCompound* compound, const char* name, Tag::Type type);
    // The value of an INT child, or `fallback` when there is none.
    static int intValue(const TagCompound* compound, const char* name, int fallback);

    qint32 x;
    qint32 z;
    quint8 dimension;
    qint32 platform;
    quint8 format;
    NBTParser parser;
    TagCompound* root;
    bool parsed = false;
    VersionInfo versionInfo;
};
