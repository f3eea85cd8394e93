// Reading a Bedrock world: every record of the 1.20.80 test world (about
// 90,700 records in tables of raw-deflate blocks of 160 KiB), walked with
// the store's own iterator and without the block cache, so that each block
// is inflated again in each round (records/s). Beside it the inflater alone,
// on one such block and on a highly compressible one (bytes/s of output).

#include "testsupport.h"

#include "services/ziputils.h"
#include "world/bedrockdatabase.h"
#include "world/zlibcompressor.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

QString testData()
{
    const QByteArray env = qgetenv("VXL_TESTDATA");
    return env.isEmpty() ? QStringLiteral(VXL_TESTDATA_DIR) : QString::fromLocal8Bit(env);
}

// The world's "db" folder, extracted once for the whole run; empty when the
// test world is absent.
QString worldDb()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString db;
    if (dir)
        return db;
    dir = std::make_unique<QTemporaryDir>();
    const QString zip = testData() + QStringLiteral("/worlds/BEDROCK_R20_80.zip");
    if (!QFile::exists(zip) || !ZipUtils::extractFile(zip, dir->path()).ok)
        return db;
    QDirIterator it(dir->path(), {QStringLiteral("CURRENT")}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext())
        db = QFileInfo(it.next()).absolutePath();
    return db;
}

void BM_ReadWorld(benchmark::State& state)
{
    const QString db = worldDb();
    if (db.isEmpty()) {
        state.SkipWithError("BEDROCK_R20_80.zip not found (set VXL_TESTDATA)");
        return;
    }
    BedrockDatabase database(false);
    if (!database.open(db)) {
        state.SkipWithError("the store did not open");
        return;
    }
    qint64 records = 0;
    for (auto _ : state) {
        database.resetIterator();
        size_t bytes = 0;
        for (leveldb::Iterator* it = database.iterator; it->Valid(); it->Next()) {
            bytes += it->value().size();
            ++records;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(records);
}

// A 160 KiB block of sub-chunk-like bytes: runs of a few palette indices
// with some noise, deflated as the game does.
std::string blockLike(std::mt19937& rng)
{
    std::string raw(160 * 1024, '\0');
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = char(rng() % 7 == 0 ? rng() : i / 64 % 5);
    return raw;
}

void BM_Inflate(benchmark::State& state)
{
    std::mt19937 rng(11);
    const std::string raw = state.range(0) == 0 ? blockLike(rng) : std::string(8 * 1024 * 1024, 'a');
    leveldb::ZlibCompressorRaw compressor;
    std::string deflated;
    compressor.compress(raw.data(), raw.size(), deflated);
    for (auto _ : state) {
        std::string out;
        if (!compressor.decompress(deflated.data(), deflated.size(), out) || out.size() != raw.size()) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(raw.size()));
}

} // namespace

BENCHMARK(BM_ReadWorld)->Unit(benchmark::kMillisecond)->UseRealTime();
// repetitive 0: one game-like block; 1: 8 MiB of one byte (a ratio near 1000).
BENCHMARK(BM_Inflate)->ArgNames({"repetitive"})->Arg(0)->Arg(1);

int main(int argc, char** argv)
{
    // A private home: opening a store reads the application's settings.
    vxltest::prepareEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
