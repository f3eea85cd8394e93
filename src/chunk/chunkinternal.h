#pragma once

#include "chunk/chunk.h"
#include "chunk/smallkeymap.h"

#include <QVector>
#include <memory>

// One block of the intermediate chunk: the 64-bit `tags` of the converted
// BlockState (chunk/blocktags.h), 0 when the block database has none. Byte 6
// is the light byte that relighting reads.
using InternalBlock = quint64;

// The converter's intermediate chunk: the prepare stage fills its section
// records, relighting computes their light, and the output stage reads them.
// It has no NBT layout of its own; its tree is whatever the converter puts
// there, and its block operations do nothing.
class ChunkInternal : public Chunk
{
public:
    // Blocks inside a section: index x * 256 + z * 16 + y (low four bits);
    // palette index = lowIndex + 256 * highIndex (no highIndex: 0).
    // Light: one byte (0-15) per block, index y * 256 + x * 16 + z.
    // Every array is 4096 bytes once allocated.
    struct Section
    {
        QVector<InternalBlock> palette;
        std::unique_ptr<quint8[]> lowIndex;
        std::unique_ptr<quint8[]> highIndex;
        std::unique_ptr<quint8[]> skyLight;
        std::unique_ptr<quint8[]> blockLight;
        SmallKeyMap<quint16> paletteMap; // the converter's input key -> palette index
    };

    static constexpr int kSectionCount = 256;
    static constexpr int kSectionBlocks = 4096;
    // The heights a converted block may have.
    static constexpr int kMinY = -2032;
    static constexpr int kMaxY = 2030;

    // Index of x, z, y within its section's block arrays.
    static constexpr int blockIndex(int x, int z, int y) { return x * 256 + z * 16 + (y & 15); }

    ChunkInternal(int x, int z, quint8 dimension);

    TagCompound* tag() override;
    QByteArray serialize() override;
    int version() override;
    void parse() override;
    void store() override;

    // Indexed by section y modulo 256 (section -1 is record 255).
    Section sections[kSectionCount];
    // Per column, index x * 16 + z: the lowest y in full sky light, and the
    // height the map's relief shading compares.
    qint16 skyHeights[256] = {};
    qint16 mapHeights[256] = {};
    // Top of the chunk's content.
    qint16 topY = 0;
    // The 3 x 3 chunks around this one, index (dx + 1) * 3 + (dz + 1); the
    // converter sets them (index 4 is this chunk) before relighting. Not owned.
    ChunkInternal* neighbours[9] = {};

    // A double chest of Bedrock input whose halves stand in two chunks:
    // the half of this chunk whose block entity names the pair (x, y, z,
    // world block positions of the input), the other half's column, and
    // whether this half leads. The games before 1.13 save the pair on one
    // half alone; the chunk of the other half takes it from here.
    struct ChestPairAcross
    {
        qint32 x, y, z;
        qint32 partnerX, partnerZ;
        bool lead;
    };
    QVector<ChestPairAcross> chestPairsAcross;

    // Every chest of this chunk of an input that keeps its pairs (Bedrock,
    // Java from 1.13; world block positions of the input), the pair it
    // names if any, and its block's kind as the walk found it. Outputs whose
    // game pairs chests by their neighbours read those of the chunks around
    // a chest from here (chunk/chestpairs.h).
    struct ChestHalf
    {
        qint32 x, y, z;
        qint32 partnerX, partnerZ; // equal to x, z: it names no pair
        qint8 trapped;             // -1 until the walk sees a chest block there
    };
    QVector<ChestHalf> chests;
};
