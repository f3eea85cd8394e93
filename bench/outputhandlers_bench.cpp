// The per-block cost of the console and map output handlers: one chunk of
// terrain (stone up to y 62 with a few ores, water above to 70, air to the
// top) fed block by block through the converter's slots, as an input walk
// does. Every distinct input block converts once per section; the rest is a
// cache lookup and the array writes.
#include "../tests/chunk/outputstubs.h"
#include "chunk/chunkconsolebinary.h"
#include "chunk/chunkformat.h"
#include "nbt/taglist.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace outputstubs;

namespace {

struct Terrain
{
    QVector<BlockState> inputs; // stone, three ores, water
    Targets targets;

    explicit Terrain(const VersionInfo& target) : targets(target)
    {
        const char* names[] = {"stone", "coal_ore", "iron_ore", "gold_ore", "water"};
        for (int i = 0; i < 5; ++i) {
            inputs.append(named(QByteArray("minecraft:") + names[i], "", i));
            BlockState out = target.blockFormat == BlockState::ID_DATA ? BlockState(quint16(1 + i), 0)
                                                                       : BlockState::fromNameStates(names[i], "");
            out.tags = quint64(63) << 48;
            targets.blocks.addBlock(names[i], "", out);
        }
    }

    // Feeds one chunk, y 0 to `top`, x fastest as the palette walks do.
    void feed(ChunkConverter& conv, int top) const
    {
        for (int y = 0; y < top; ++y) {
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    if (y >= 70) {
                        conv.clearBlock(0, quint8(x), quint8(z), qint16(y), 0);
                        continue;
                    }
                    const int kind = y >= 62 ? 4 : ((x * 7 + z * 3 + y) % 97 == 0 ? 1 + y % 3 : 0);
                    conv.setBlock(&inputs.at(kind), quint8(x), quint8(z), qint16(y), 0);
                }
            }
        }
    }
};

void convertChunk(benchmark::State& state, const VersionInfo& target, int top)
{
    Terrain terrain(target);
    InputChunk input(0, 0, 0, EDITION_JAVA, JAVA_1451, 1976);
    for (auto _ : state) {
        ChunkConverter conv(&input, &terrain.targets.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> out(conv.output);
        out->store();
        terrain.feed(conv, top);
        benchmark::DoNotOptimize(out.get());
        delete conv.pendingTileEntities;
    }
    state.SetItemsProcessed(state.iterations() * top * 256);
}

void consoleV8(benchmark::State& state)
{
    convertChunk(state, versionInfoFromNumber(EDITION_X360, 11), 256);
}
void consoleV12(benchmark::State& state)
{
    convertChunk(state, versionInfoFromNumber(EDITION_PS3, 12), 256);
}
void renderChunk(benchmark::State& state)
{
    convertChunk(state, versionInfoFromNumber(EDITION_RENDER, 0), 256);
}

} // namespace

BENCHMARK(consoleV8)->Unit(benchmark::kMillisecond);
BENCHMARK(consoleV12)->Unit(benchmark::kMillisecond);
BENCHMARK(renderChunk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
