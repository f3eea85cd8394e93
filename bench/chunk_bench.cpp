// Speed of the Java Edition chunk classes over the chunks of one region file
// of a real 1.20.5 world: parsing (NBT and block indices), reading every
// block, and packing every section again before serialising. Reported as
// chunks per second.

#include "benchdata.h"
#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkjavav2844.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using benchdata::realChunks;

bool haveChunks(benchmark::State& state)
{
    if (realChunks().isEmpty()) {
        state.SkipWithError("JAVA_1_20_5.zip not found (set VXL_TESTDATA)");
        return false;
    }
    return true;
}

// NBT parse plus decoding every section's indices.
void BM_ChunkParse(benchmark::State& state)
{
    if (!haveChunks(state))
        return;
    for (auto _ : state) {
        for (const QByteArray& nbt : realChunks()) {
            std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 0, nbt));
            chunk->parse();
            benchmark::DoNotOptimize(chunk.get());
        }
    }
    state.counters["chunks/s"] =
        benchmark::Counter(double(state.iterations()) * realChunks().size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkParse)->Unit(benchmark::kMillisecond);

// Every block of every section through blockAt (one state copy per block, as
// the interface hands the caller its own state).
void BM_ChunkReadEveryBlock(benchmark::State& state)
{
    if (!haveChunks(state))
        return;
    std::vector<std::unique_ptr<Chunk>> chunks;
    for (const QByteArray& nbt : realChunks()) {
        chunks.emplace_back(createChunk(0, 0, 0, 0, nbt));
        chunks.back()->parse();
    }
    for (auto _ : state) {
        qint64 found = 0;
        for (auto& chunk : chunks) {
            for (int y = -64; y < 320; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x) {
                        std::unique_ptr<BlockState> b(chunk->blockAt(x, z, y));
                        found += b != nullptr;
                    }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["chunks/s"] =
        benchmark::Counter(double(state.iterations()) * chunks.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkReadEveryBlock)->Unit(benchmark::kMillisecond);

// Parse, mark every section changed, and serialise: palettes written and
// indices packed again for every section.
void BM_ChunkRepackAndSerialize(benchmark::State& state)
{
    if (!haveChunks(state))
        return;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray& nbt : realChunks()) {
            std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 0, nbt));
            chunk->parse();
            if (auto* c = dynamic_cast<ChunkJavaV2844*>(chunk.get())) {
                for (auto& s : c->sections)
                    s.changed = s.section && !s.palette.isEmpty();
            }
            bytes += chunk->serialize().size();
        }
    }
    state.counters["chunks/s"] =
        benchmark::Counter(double(state.iterations()) * realChunks().size(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ChunkRepackAndSerialize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
