// Writing chunk bundles into a Bedrock world the way a conversion's driver
// does, one bundle per chunk, then committing: into a store the world
// created (writes not waiting for the disk, no lookup of old records for
// chunks not written before) and into a store that existed (every batch
// synchronous, every chunk looked up first). Arguments: chunks, existing.

#include "testsupport.h"

#include "world/bedrockworld.h"
#include "world/chunkrecordbundle.h"
#include "world/virtualworldpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <random>

namespace {

QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// A chunk of eight sub-chunks of about 700 bytes each, half of them noise
// (a real sub-chunk compresses a little), plus its version record.
QByteArray bundleOf(int x, int z, std::mt19937& rng)
{
    QByteArray bundle;
    const QByteArray prefix = le32(x) + le32(z);
    for (int sub = 0; sub < 8; ++sub) {
        QByteArray value(700, '\0');
        for (int i = 0; i < value.size(); i += 2)
            value[i] = char(rng());
        ChunkRecordBundle::append(bundle, prefix + char(0x2F) + char(sub), value);
    }
    ChunkRecordBundle::append(bundle, prefix + char(0x2C), QByteArray(1, char(40)));
    return bundle;
}

void BM_WriteChunks(benchmark::State& state)
{
    const int chunks = int(state.range(0));
    const bool existing = state.range(1) != 0;
    std::mt19937 rng(7);
    QVector<QByteArray> bundles;
    for (int i = 0; i < chunks; ++i)
        bundles.append(bundleOf(i % 64, i / 64, rng));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = QDir::tempPath() + QStringLiteral("/vxl_bench_bedrockwrite_%1_%2")
                                                      .arg(QCoreApplication::applicationPid())
                                                      .arg(round++);
        QDir(folder).removeRecursively();
        if (existing)
            BedrockWorld(folder, true);
        {
            BedrockWorld world(folder, !existing);
            state.ResumeTiming();
            for (int i = 0; i < chunks; ++i) {
                if (!world.writeFile(VirtualWorldPath::chunkBundle(0, i % 64, i / 64), bundles.at(i), true)) {
                    state.SkipWithError("a chunk was not written");
                    break;
                }
            }
            if (!world.commitWrites())
                state.SkipWithError("the store was not committed");
            state.PauseTiming();
        }
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * chunks);
}

} // namespace

BENCHMARK(BM_WriteChunks)
    ->ArgNames({"chunks", "existing"})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({32768, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    // A private home: opening a store reads the application's settings.
    vxltest::prepareEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
