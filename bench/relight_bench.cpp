// Relighting one intermediate chunk in a 3 x 3 grid of terrain: stone up to
// y 62 with a few torches underground, open sky above (the common case of
// the conversion's light stage), and the same grid with uneven column heights.
#include "chunk/chunkinternal.h"
#include "chunk/relight.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr InternalBlock kStone = InternalBlock(63) << 48 | 1;
constexpr InternalBlock kTorch = InternalBlock(0x8E) << 48 | 2;

struct Terrain
{
    std::unique_ptr<ChunkInternal> grid[9];

    explicit Terrain(bool uneven)
    {
        for (int i = 0; i < 9; ++i) {
            grid[i].reset(new ChunkInternal(i / 3 - 1, i % 3 - 1, 0));
            ChunkInternal* c = grid[i].get();
            for (int record = 0; record < 4; ++record) { // y 0..63
                ChunkInternal::Section& s = c->sections[record];
                s.palette = {0, kStone, kTorch};
                s.lowIndex.reset(new quint8[ChunkInternal::kSectionBlocks]);
                for (int b = 0; b < ChunkInternal::kSectionBlocks; ++b) {
                    const int y = record * 16 + (b & 15);
                    s.lowIndex[b] = y < 62 ? 1 : 0;
                }
                s.lowIndex[8 * 256 + 8 * 16 + 8] = 2; // a torch in a stone pocket
            }
            for (int col = 0; col < 256; ++col) {
                const qint16 h = uneven ? qint16(62 + (col * 7 + i) % 9) : qint16(62);
                c->skyHeights[col] = h;
                c->mapHeights[col] = h;
            }
            c->topY = 70;
        }
        for (int i = 0; i < 9; ++i) {
            for (int n = 0; n < 9; ++n) {
                const int cx = i / 3 - 1 + n / 3 - 1;
                const int cz = i % 3 - 1 + n % 3 - 1;
                grid[i]->neighbours[n] =
                    cx >= -1 && cx <= 1 && cz >= -1 && cz <= 1 ? grid[(cx + 1) * 3 + (cz + 1)].get() : nullptr;
            }
        }
    }
};

void relightChunk(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Terrain t(state.range(0) != 0);
        state.ResumeTiming();
        Relight::relight(t.grid[4].get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(relightChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
