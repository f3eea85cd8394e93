#pragma once

// Walks a Bedrock chunk (sub-chunk layers, 2D or 3D biomes, pending ticks, entities) into the output handlers.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.
//
// Blocks come from the first layout present: palette sub-chunks (record
// versions 1, 8, 9; every layer, layer 1 being the water a block stands in),
// the older id/data sub-chunks (versions 0, 2-7) or, for chunks without any
// sub-chunk record, the single "TerrainLegacy" array of 128-block columns.
// Chests whose tile entity names a partner are told apart from lone chests
// ("1_vxl_host_chest" states, and a cache key of their own) so that the
// converter script can rebuild the pair; a numeric chest keeps its data
// (its facing).
//
// Threads: runs on the converter's pool thread; no shared state.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class Chunk;
class ChunkConverter;

namespace BedrockInputHandler {

Chunk* convertInput(ChunkConverter* self);

// The palette index at local (x, z, y) of packed words (little-endian 32-bit
// words, no value split across two words, block x*256 + z*16 + y). The width
// is the byte size / 512, which must be 1-6, 8 or 16; -1 for any other width
// or an array too short for the position.
int readPackedIndex(const QByteArray& words, int x, int z, int y);

// One entry of the 3D biome record after its 512-byte height map.
//
// Entry layout: a header byte h.
//   h 0xFF: an empty entry (the section repeats the one below; not used here)
//   h 1:    one biome for the whole section, a u32 little-endian id
//   other:  bits = h >> 1; words = 4096 / floor(32 / bits), plus one when
//           the values do not fill a word exactly; the words (4 bytes each,
//           little-endian), a u32 little-endian palette count, that many u32
//           little-endian biome ids.
struct BiomeEntry
{
    quint8 header = 0;
    int bits = 0;           // 0 for the empty and the one-biome entry
    bool readable = false;  // bits of a width the packed reader knows (1-6, 8, 16)
    QByteArray words;
    QVector<quint32> palette;
};

// Reads the entries of a 3D biome record one after another until its end.
// Reading stops, keeping the entries before, at a header that does not give
// the entry's length (0 bits or more than 32), at an entry whose bytes run
// past the end, and after `maxEntries` entries. `end`, when given, receives
// the offset after the last entry read.
QVector<BiomeEntry> readData3D(const QByteArray& data, int maxEntries, int* end = nullptr);

} // namespace BedrockInputHandler
