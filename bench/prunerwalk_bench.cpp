// The pruner's walks over real worlds.
//  - Java Edition: the 1.20.5 test world with a time layer that selects
//    nothing, so every position of every region file is read and its chunk
//    inflated and parsed for its InhabitedTime (chunks read/s); the world is
//    never changed, so one copy serves every round.
//  - Bedrock: the 1.20.80 test world's whole store walked key by key under
//    an inverted layer that keeps everything (store records/s; the walk
//    visits each chunk once and seeks past its other records).

#include "testsupport.h"

#include "pruner/prunerworker.h"
#include "services/ziputils.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <limits>
#include <memory>

namespace {

QString testData()
{
    const QByteArray env = qgetenv("VXL_TESTDATA");
    return env.isEmpty() ? QStringLiteral(VXL_TESTDATA_DIR) : QString::fromLocal8Bit(env);
}

// The folder holding `marker` in a private copy of the zipped test world,
// extracted once per run; empty when the world is absent.
QString extracted(const QString& zipName, const QString& marker)
{
    static QMap<QString, QString> found;
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    if (found.contains(zipName))
        return found.value(zipName);
    dirs.push_back(std::make_unique<QTemporaryDir>());
    QString folder;
    const QString zip = testData() + QStringLiteral("/worlds/") + zipName;
    if (QFile::exists(zip) && ZipUtils::extractFile(zip, dirs.back()->path()).ok) {
        QDirIterator it(dirs.back()->path(), {marker}, QDir::Files | QDir::Dirs, QDirIterator::Subdirectories);
        if (it.hasNext())
            folder = QFileInfo(it.next()).absolutePath();
    }
    found.insert(zipName, folder);
    return folder;
}

class CountingJavaWorld : public JavaWorld
{
public:
    using JavaWorld::JavaWorld;
    QByteArray readFile(const QString& path) override
    {
        QByteArray data = JavaWorld::readFile(path);
        if (!data.isEmpty())
            ++chunks;
        return data;
    }
    std::atomic<qint64> chunks {0};
};

void BM_JavaTimeWalk(benchmark::State& state)
{
    const QString world = extracted(QStringLiteral("JAVA_1_20_5.zip"), QStringLiteral("level.dat"));
    if (world.isEmpty()) {
        state.SkipWithError("JAVA_1_20_5.zip not found (set VXL_TESTDATA)");
        return;
    }
    PrunerLayerProperties time;
    time.type = PrunerLayerProperties::TIME;
    time.x1 = 0.0; // greater than the largest time: selects nothing
    time.time = std::numeric_limits<qint64>::max();
    PrunerLayersSnapshot layers;
    layers.layers = {time};
    qint64 chunks = 0;
    for (auto _ : state) {
        CountingJavaWorld java(world, false);
        PrunerWorker worker(&java, 0, layers);
        QMetaObject::invokeMethod(&worker, "process", Qt::BlockingQueuedConnection);
        if (worker.deletedChunks != 0) {
            state.SkipWithError("the walk deleted chunks");
            return;
        }
        chunks += java.chunks;
    }
    state.SetItemsProcessed(chunks);
    state.counters["chunks"] = double(chunks) / double(state.iterations());
}

void BM_BedrockKeyWalk(benchmark::State& state)
{
    const QString db = extracted(QStringLiteral("BEDROCK_R20_80.zip"), QStringLiteral("CURRENT"));
    if (db.isEmpty()) {
        state.SkipWithError("BEDROCK_R20_80.zip not found (set VXL_TESTDATA)");
        return;
    }
    BedrockWorld world(QFileInfo(db).absolutePath(), false);
    if (!world.database.db) {
        state.SkipWithError("the store did not open");
        return;
    }
    qint64 records = 0;
    {
        std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next())
            ++records;
    }
    PrunerLayerProperties all;
    all.type = PrunerLayerProperties::BOX;
    all.x1 = all.y1 = -1e9;
    all.x2 = all.y2 = 1e9;
    PrunerLayersSnapshot layers;
    layers.layers = {all};
    layers.inverted = true; // every chunk is inside the box, so every chunk stays
    for (auto _ : state) {
        PrunerWorker worker(&world, 0, layers);
        QMetaObject::invokeMethod(&worker, "process", Qt::BlockingQueuedConnection);
        if (worker.deletedChunks != 0) {
            state.SkipWithError("the walk deleted chunks");
            return;
        }
    }
    state.SetItemsProcessed(records * qint64(state.iterations()));
    state.counters["records"] = double(records);
}

} // namespace

BENCHMARK(BM_JavaTimeWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BedrockKeyWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // A private home: opening a world reads the application's settings.
    vxltest::prepareEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
