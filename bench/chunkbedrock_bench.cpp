// Speed of the Bedrock chunk on a generated chunk shaped like a modern
// overworld column: 24 sub-chunks (y -4 to 19) of version 9, each with a
// 5-bit layer of 24 named blocks and a single-block water layer.

#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkfactory.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void appendRecord(QByteArray& out, const QByteArray& key, const QByteArray& value)
{
    out += uint16ToBytes(quint16(key.size()), false) + key + uint32ToBytes(quint32(value.size()), false) + value;
}

QByteArray paletteEntry(const QByteArray& name, int variant)
{
    TagCompound entry;
    entry.addChild(new TagString("name", name));
    auto* states = static_cast<TagCompound*>(entry.addChild(new TagCompound("states")));
    states->addChild(new TagString("facing_direction", variant % 2 ? "north" : "south"));
    states->addChild(new TagByte("open_bit", qint8(variant % 2)));
    states->addChild(new TagInt("age", variant));
    entry.addChild(new TagInt("version", 18100737));
    return NBTParser(true).serialize(&entry);
}

const QByteArray& generatedBundle()
{
    static const QByteArray bundle = [] {
        QRandomGenerator rng(7);
        static const char* names[] = {"minecraft:stone", "minecraft:dirt", "minecraft:deepslate",
                                      "minecraft:oak_stairs", "minecraft:grass_block", "minecraft:water"};
        const QByteArray prefix = ChunkBedrock::keyPrefix(3, -5, 0);
        QByteArray out;
        appendRecord(out, prefix + char(0x2C), QByteArray(1, char(40)));
        for (int y = -4; y < 20; ++y) {
            QByteArray value = QByteArray(1, char(9)) + char(2) + char(y);
            value += char(5 * 2);
            const int words = ChunkBedrock::wordCount(5);
            for (int w = 0; w < words; ++w)
                value += uint32ToBytesLE(rng.generate() & 0x3FFFFFFF);
            value += uint32ToBytesLE(32);
            for (int p = 0; p < 32; ++p)
                value += paletteEntry(names[p % 6], p);
            value += char(0);
            value += paletteEntry("minecraft:water", 0);
            appendRecord(out, prefix + char(0x2F) + char(y), value);
        }
        return out;
    }();
    return bundle;
}

// Bundle to tree, palettes and indices decoded.
void BM_LoadAndParse(benchmark::State& state)
{
    const QByteArray& bundle = generatedBundle();
    for (auto _ : state) {
        std::unique_ptr<Chunk> chunk(createChunk(3, -5, 0, 1, bundle));
        chunk->parse();
        benchmark::DoNotOptimize(chunk.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bundle.size());
}
BENCHMARK(BM_LoadAndParse);

// Every block of the column read once.
void BM_BlockAtColumn(benchmark::State& state)
{
    std::unique_ptr<Chunk> chunk(createChunk(3, -5, 0, 1, generatedBundle()));
    chunk->parse();
    for (auto _ : state) {
        for (int y = -64; y < 320; ++y) {
            for (int i = 0; i < 256; ++i) {
                std::unique_ptr<BlockState> b(chunk->blockAt(i >> 4, i & 15, y));
                benchmark::DoNotOptimize(b.get());
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 384 * 256);
}
BENCHMARK(BM_BlockAtColumn);

// Tree to bundle, unchanged layers.
void BM_Serialize(benchmark::State& state)
{
    std::unique_ptr<Chunk> chunk(createChunk(3, -5, 0, 1, generatedBundle()));
    chunk->parse();
    for (auto _ : state) {
        const QByteArray out = chunk->serialize();
        benchmark::DoNotOptimize(out.constData());
    }
}
BENCHMARK(BM_Serialize);

// A new chunk filled block by block (as a conversion writes one), then written.
void BM_FillAndSerialize(benchmark::State& state)
{
    QVector<BlockState> blocks;
    for (int p = 0; p < 12; ++p)
        blocks << BlockState::fromNameStates("minecraft:block" + QByteArray::number(p), "3_age=" + QByteArray::number(p));
    for (auto _ : state) {
        ChunkBedrock chunk(0, 0, 0);
        chunk.store();
        for (int y = -64; y < 64; ++y) {
            for (int i = 0; i < 256; ++i)
                chunk.setBlock(i >> 4, i & 15, y, blocks[(i + y * 7 + 1200) % blocks.size()]);
        }
        const QByteArray out = chunk.serialize();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 128 * 256);
}
BENCHMARK(BM_FillAndSerialize);

} // namespace

BENCHMARK_MAIN();
