// Console saves: the PlayStation 3 and Wii U chunk codecs, filling a whole
// region of a console world chunk by chunk, rewriting a chunk at the front
// of a full region (every later chunk moves), and serialising a save.

#include "world/consolecodec.h"
#include "world/consoleworld.h"
#include "world/virtualworldpath.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

namespace {

QByteArray chunkLike(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        if (rng() % 3 == 0)
            out.append(QByteArray(int(20 + rng() % 380), char(rng() % 3)));
        else
            out.append(char(rng()));
    }
    out.truncate(size);
    return out;
}

void chunkCodec(benchmark::State& state, bool ps3)
{
    initConsoleRle();
    const QByteArray chunk = chunkLike(80000, 1);
    const bool runLength = state.range(0) != 0;
    for (auto _ : state) {
        const QByteArray payload = ps3 ? compressChunkPs3(chunk, runLength, false)
                                       : compressChunkWiiU(chunk, runLength, false);
        const QByteArray back = ps3 ? chunkDecompressorPs3(payload) : chunkDecompressorWiiU(payload);
        benchmark::DoNotOptimize(back.constData());
    }
    state.SetBytesProcessed(state.iterations() * chunk.size());
}

void BM_ChunkCodecPs3(benchmark::State& state) { chunkCodec(state, true); }
void BM_ChunkCodecWiiU(benchmark::State& state) { chunkCodec(state, false); }

QList<QByteArray> payloads()
{
    QList<QByteArray> out;
    for (int i = 0; i < 1024; ++i)
        out << compressChunkWiiU(chunkLike(20000 + int(i % 7) * 3000, unsigned(i)), true, false);
    return out;
}

void BM_FillRegion(benchmark::State& state)
{
    const QList<QByteArray> data = payloads();
    QTemporaryDir dir;
    for (auto _ : state) {
        ConsoleWorld world(dir.path(), WorldAccess::WIIU, true);
        for (int i = 0; i < data.size(); ++i)
            world.writeFile(VirtualWorldPath::consoleChunk(0, i % 32, i / 32), data[i], true);
        benchmark::DoNotOptimize(world.listFiles());
    }
    state.SetItemsProcessed(state.iterations() * data.size());
}

void BM_RewriteFrontOfFullRegion(benchmark::State& state)
{
    const QList<QByteArray> data = payloads();
    QTemporaryDir dir;
    ConsoleWorld world(dir.path(), WorldAccess::WIIU, true);
    for (int i = 0; i < data.size(); ++i)
        world.writeFile(VirtualWorldPath::consoleChunk(0, i % 32, i / 32), data[i], true);
    const QByteArray small = data[0].left(100);
    const QByteArray large = data[0] + QByteArray(3 * 4096, '\0');
    bool grow = true;
    for (auto _ : state) {
        world.writeFile(VirtualWorldPath::consoleChunk(0, 0, 0), grow ? large : small, false);
        grow = !grow;
    }
}

void BM_SerializeSave(benchmark::State& state)
{
    const QList<QByteArray> data = payloads();
    QTemporaryDir dir;
    ConsoleWorld world(dir.path(), WorldAccess::WIIU, true);
    for (int i = 0; i < data.size(); ++i)
        world.writeFile(VirtualWorldPath::consoleChunk(i % 3, i % 32, i / 32), data[i], true);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray container = world.archive().serialize();
        bytes += container.size();
        benchmark::DoNotOptimize(container.constData());
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_ChunkCodecPs3)->Arg(0)->Arg(1);
BENCHMARK(BM_ChunkCodecWiiU)->Arg(0)->Arg(1);
BENCHMARK(BM_FillRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteFrontOfFullRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerializeSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
