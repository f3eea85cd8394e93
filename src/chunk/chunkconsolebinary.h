#pragma once

#include "chunk/chunk.h"
#include "chunk/chunkconsolecodec.h"

class TagByteArray;
class TagList;
class TagLong;

// What the binary console chunks of header versions 8 to 12 hold alike: the
// `Level` tags both point into, the tree of an empty chunk, and the fixed
// fields at both ends of the binary chunk. ChunkConsoleV8 and
// ChunkConsoleV12 add their own block arrays and block layouts.
//
// Binary chunk start (big-endian):
//   0   2   header version (the layout follows its low byte)
//   2   4   xPos                 6   4   zPos
//   10  8   LastUpdate
//   18  8   InhabitedTime        (not in version 8)
//
// Threads: one thread at a time, like every chunk.
class ChunkConsoleBinary : public Chunk
{
public:
    TagCompound* tag() override;

    // Pointers into the tree (the tree owns the tags), null when absent.
    TagCompound* level = nullptr;
    TagByteArray* heightMap = nullptr;
    TagByteArray* biomes = nullptr;
    TagByteArray* blocks = nullptr;
    TagLong* inhabitedTime = nullptr;
    TagByteArray* skyLight = nullptr;   // set by store only
    TagByteArray* blockLight = nullptr; // set by store only
    TagList* tileTicks = nullptr;

protected:
    ChunkConsoleBinary(int x, int z, quint8 dimension, int platform, quint8 format);

    // Slots of `taken` after sorting `Level` with `fixedTags`.
    enum Slot { XPos, ZPos, LastUpdate, InhabitedTime, Blocks, SecondArray, BlockLight, SkyLight, HeightMap, Biomes,
                Flags };

    // The fixed tags of a layout, in Slot order. `inhabitedType` is
    // Tag::UNDEFINED where the layout has no InhabitedTime field (no child
    // has that type, so the tag then travels in the rest).
    static QVector<ChunkConsoleCodec::FixedTag> fixedTags(Tag::Type inhabitedType, int blockBytes,
                                                         const char* secondName, int secondBytes);
    // The array in `slot` of `taken`. REQUIRES: the slot holds an array.
    static const QByteArray& takenArray(const QVector<const Tag*>& taken, Slot slot);

    // Nulls the shared pointers (the tree is about to go).
    void clearFields();
    // Clears the tree and gives it an empty Level, returned; the fields are
    // cleared first and the chunk is left unparsed.
    TagCompound* restartTree();
    // Appends Version (the low byte of the header version), xPos, zPos,
    // LastUpdate and, with `withInhabitedTime`, InhabitedTime to `newLevel`.
    // The position after them, or -1 when `data` is too short.
    static qint64 readHeader(const QByteArray& data, TagCompound* newLevel, bool withInhabitedTime);
    // Appends the fixed header fields from `taken` (InhabitedTime only with
    // `withInhabitedTime`).
    static void writeHeader(QByteArray& out, int version, const QVector<const Tag*>& taken, bool withInhabitedTime);
    // Appends the light arrays and the tail from `taken` and `rest`. False
    // when the rest cannot be written.
    bool writeLightAndTail(QByteArray& out, const QVector<const Tag*>& taken, const TagCompound& rest) const;

    // Level's BYTE Version as a signed value; `fallback` without one.
    int levelVersionOr(int fallback) const;
    // Points the shared fields at Level's tags and answers Level (null
    // without one); the caller looks up its own tags and sets `parsed`.
    TagCompound* findLevelTags();
    // The empty chunk's tree: Level with position, flags 2046, Version from
    // `versionInfo`, zero arrays (Blocks of `blockBytes`, then the second
    // array, answered) and an empty TileTicks list. Leaves the chunk parsed.
    TagByteArray* storeEmptyTree(int blockBytes, const char* secondName, int secondBytes);
    // For setBlock: Level, Blocks and the second array made when missing.
    // False when an existing array has another size (it is left alone).
    bool ensureBlockArrays(int blockBytes, TagByteArray*& second, const char* secondName, int secondBytes);

    static TagByteArray* appendZeroArray(TagCompound* parent, const char* name, int size);
};
