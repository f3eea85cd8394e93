#pragma once

// What the console binary chunk layouts of header versions 8 to 12 have in
// common: nibble arrays in layer storages, the tail after the light arrays
// (height map, flags, biomes, trailing NBT compound) and the sorting of a
// `Level` compound into the tags the layout stores in fixed places and the
// rest, which travels in the trailing compound.
//
// Byte order: big-endian throughout.
//
// Nibble arrays (`Data`, `SkyLight`, `BlockLight`, 32768 bytes): the nibble
// of the block at x, z, y has index ((h * 16 + x) * 16 + z) * 128 + (y % 128)
// with h = y / 128; it lives in byte index / 2, in the low nibble for even y
// and the high nibble for odd y.
//
// Layer storage (one half, y 0-127 or 128-255, of a nibble array):
//   offset 0    4        N, number of pages (unsigned 32-bit)
//   offset 4    128      layer index, one byte per y of the half:
//                          0x80 the layer is all 0
//                          0x81 the layer is all 15 (light arrays only)
//                          other values: a page number
//   offset 132  N * 128  pages: the 256 nibbles of one y level, column
//                        m = x * 16 + z in byte m / 2 (low nibble for even m)
//
// Tail: HeightMap (256 bytes), TerrainPopulatedFlags (unsigned 16-bit),
// Biomes (256 bytes), then one NBT compound holding every other tag.
//
// Stateless; any thread.

#include "nbt/tag.h"

#include <QByteArray>
#include <QVector>

class NBTParser;
class TagCompound;

class ChunkConsoleCodec
{
public:
    // How a layer index byte other than 0x80 is read: `Data` takes every
    // such value as a page number; the light arrays know 0x81 (all 15) and
    // leave the layer 0 for values above it.
    enum class LayerRule { Data, Light };

    static constexpr int kNibbleArraySize = 32768;
    static constexpr int kColumnArraySize = 256;

    // Decodes the layer storage at `pos` into half `half` (0 or 1) of the
    // 32768-byte `nibbles` and moves `pos` past it. False when the storage
    // or a page it names reaches past the end of `data` (`nibbles` may then
    // be partly written).
    static bool readLayerStorage(const QByteArray& data, qint64& pos, char* nibbles, int half, LayerRule rule);
    // Appends the layer storage of half `half` of `nibbles` (32768 bytes).
    // `allFifteenMarker`: layers of all 15 become index 0x81 without a page
    // (sky light); otherwise they are written as pages.
    static void writeLayerStorage(QByteArray& out, const char* nibbles, int half, bool allFifteenMarker);

    // Reads two layer storages per array for `SkyLight`, then `BlockLight`,
    // and appends both to `level`. False on a bounds failure.
    static bool readLightArrays(const QByteArray& data, qint64& pos, TagCompound* level);
    // Appends both halves of `skyLight` (with the 0x81 marker), then of
    // `blockLight` (without). Each REQUIRES 32768 bytes.
    static void writeLightArrays(QByteArray& out, const QByteArray& skyLight, const QByteArray& blockLight);

    // Reads HeightMap, TerrainPopulatedFlags and Biomes at `pos` and appends
    // them to `level`, then parses the trailing compound with `parser` and
    // moves its children into `level`, last child first (so they end up in
    // reverse order). A trailing compound that does not parse is ignored.
    // False when the three fixed fields reach past the end.
    static bool readTail(const QByteArray& data, qint64 pos, TagCompound* level, const NBTParser& parser);
    // Appends HeightMap, TerrainPopulatedFlags and Biomes (256 + 2 + 256
    // bytes) and `rest` serialised with `parser`. False when `rest` cannot be
    // written.
    static bool writeTail(QByteArray& out, const QByteArray& heightMap, qint16 flags, const QByteArray& biomes,
                          const TagCompound* rest, const NBTParser& parser);

    // One tag the layout stores in a fixed place. `size` is the exact byte
    // size an array must have (-1: any); an array of another size is
    // dropped: neither stored nor kept in the rest.
    struct FixedTag
    {
        const char* name;
        Tag::Type type;
        int size;
    };

    // Sorts the children of `level` in order: BYTE `Version` is skipped; a
    // child matching an entry of `fixed` by name and type fills that slot of
    // `taken` (a later one replaces an earlier one, a dropped array clears
    // the slot); every other child is deep-copied into `rest`. `taken` gets
    // one entry per entry of `fixed`, null where nothing was taken.
    static void sortLevel(const TagCompound* level, const QVector<FixedTag>& fixed, QVector<const Tag*>& taken,
                          TagCompound* rest);

    // Index of x, z, y in the 65536-entry block order shared with `Blocks`
    // of header versions 8 to 11.
    static int blockIndex(int x, int z, int y)
    {
        return (((y >> 7) * 16 + x) * 16 + z) * 128 + (y & 127);
    }
};
