#pragma once

#include "chunk/chunk.h"

class TagByteArray;
class TagIntArray;
class TagList;

// A legacy console chunk stored as a big-endian NBT compound (console
// version 6, or a SHORT Level/version) instead of a binary layout. It keeps
// the old column layout and is only read block by block:
//
//   Level/Blocks  32768 bytes (y 0-127) or 65536 bytes (two halves, y 0-127
//                 first, then y 128-255): one id per block
//   Level/Data    half as many bytes: one data nibble per block
//
// For x, z 0-15 and y 0-255, with cell = (y / 128) * 256 + x * 16 + z: the
// id is Blocks[cell * 128 + y % 128]; the data is the nibble of
// Data[cell * 64 + (y % 128) / 2], low for even y, high for odd y.
//
// The factory appends a BYTE Level/Version with the console version on
// loading; `serialize` leaves that tag out of the stored bytes, so a chunk
// loaded and saved unchanged gives back exactly the bytes it came from.
//
// Threads: one thread at a time, like every chunk.
class ChunkConsoleNbt : public Chunk
{
public:
    // `platform`: 2 Xbox 360, 3 PS3, 4 Wii U.
    ChunkConsoleNbt(int x, int z, quint8 dimension, int platform);

    TagCompound* tag() override;
    // The root as big-endian NBT without Level's (last) BYTE Version; the tag
    // stays in the tree, as Level's last child. Empty when the tree cannot
    // be written.
    QByteArray serialize() override;
    // Level's BYTE Version as a signed value; 0 without one.
    int version() override;
    void parse() override;
    // Nothing: this chunk is never built from scratch. `parsed` is left alone.
    void store() override;
    // y 0-255 (0-127 for a one-half column); an ID_DATA state of version 6,
    // or null for missing arrays and sizes other than the two layouts.
    BlockState* blockAt(int x, int z, int y) override;

    // Pointers into the tree (the tree owns the tags), null when absent.
    TagCompound* Level = nullptr;
    TagIntArray* HeightMap = nullptr;
    TagByteArray* Biomes = nullptr;
    TagByteArray* Blocks = nullptr;
    TagByteArray* Data = nullptr;
    TagList* TileTicks = nullptr;
    qint32 levelVersion = 0; // Level/Version read as a signed byte

    static constexpr int kHalfBlocks = 32768;
};
