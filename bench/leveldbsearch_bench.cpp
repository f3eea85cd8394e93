// One "Contains" batch of the key browser's search walking every key of a
// real Bedrock world's store (BEDROCK_R20_80, about 90,700 records): a
// pattern that matches only "~local_player" keeps the batch short of its
// limit, so it reads every key. Reported in keys per second; values are
// never read.

#include "editor/leveldbsearchworker.h"
#include "services/ziputils.h"
#include "world/bedrockworld.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardItem>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <leveldb/db.h>

#include <memory>

namespace {

QString testData()
{
    const QByteArray env = qgetenv("VXL_TESTDATA");
    return env.isEmpty() ? QStringLiteral(VXL_TESTDATA_DIR) : QString::fromLocal8Bit(env);
}

void BM_SearchContainsBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/world");
    const QString zip = testData() + QStringLiteral("/worlds/BEDROCK_R20_80.zip");
    if (!QFile::exists(zip) || !ZipUtils::extractFile(zip, folder).ok) {
        state.SkipWithError("BEDROCK_R20_80.zip not found or not extracted (set VXL_TESTDATA)");
        return;
    }
    BedrockWorld world(folder, false);
    if (!world.database.isOpen()) {
        state.SkipWithError("the world's store did not open");
        return;
    }
    qint64 keys = 0;
    {
        std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(leveldb::ReadOptions()));
        for (it->SeekToFirst(); it->Valid(); it->Next())
            ++keys;
    }

    for (auto _ : state) {
        LevelDBSearchWorker worker(&world, 1000, {}, QByteArrayLiteral("~local_player"),
                                   LevelDBSearchWorker::Contains);
        bool eof = false;
        int found = 0;
        QObject::connect(&worker, &LevelDBSearchWorker::finished, [&](QList<QStandardItem*>* list, bool end) {
            eof = end;
            found = list->size();
            LevelDBSearchWorker::freeResults(list);
        });
        worker.process();
        if (!eof || found == 0) {
            state.SkipWithError("the batch did not walk the whole store");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.counters["keys"] = double(keys);
}

} // namespace

BENCHMARK(BM_SearchContainsBatch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
