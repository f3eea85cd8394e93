// The area pipeline over the real test worlds: Load, Parse and Clean of a
// 32 x 32 area per region (Bedrock: per region that holds a chunk key the
// converter's scan takes). Every present chunk of the inner cells is read
// and parsed; none is counted invalid.

#include "areafixture.h"

#include "chunk/chunkformat.h"
#include "conversion/conversionmetatypes.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThreadPool>
#include <memory>

using namespace areatest;

namespace {

QString unzipWorld(const QString& testdata, const QString& zip)
{
    const QString folder = vxltest::makeTempDir(QStringLiteral("world"));
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n"),
             testdata + QStringLiteral("/worlds/") + zip, folder});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString();
    // The archive may hold the world in a folder of its own.
    if (!QFileInfo::exists(folder + "/level.dat")) {
        const QStringList subs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (subs.size() == 1)
            return folder + "/" + subs.first();
    }
    return folder;
}

int floorDiv32(int v)
{
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}

struct RegionArea
{
    int dimension;
    int rx;
    int rz;
    bool operator==(const RegionArea& o) const { return dimension == o.dimension && rx == o.rx && rz == o.rz; }
};
inline uint qHash(const RegionArea& r, uint seed = 0)
{
    return ::qHash(qMakePair(qMakePair(r.dimension, r.rx), r.rz), seed);
}

struct Totals
{
    int chunks = 0;       // inner cells that went through every stage
    int skipped = 0;      // dropped with counting
    int dropped = 0;      // inner cells dropped (absent, invalid or filtered)
    int withEntities = 0; // Load-only runs: chunks whose entities record was read
};

// Runs `stages` over one region-aligned area per entry of `regions`.
Totals runRegions(WorldAccess* world, const QList<RegionArea>& regions, const ConversionOptions& options,
                  const QVector<int>& stages)
{
    Totals t;
    AreaProcessor processor(world, nullptr, options);
    processor.waitMode.store(AreaProcessor::WakeOnChange);
    Owner owner(&processor);
    for (const RegionArea& r : regions) {
        AreaDelegator d(makeArea(r.rx * 32, r.rx * 32 + 32, r.rz * 32, r.rz * 32 + 32, r.dimension),
                        QThreadPool::globalInstance()->maxThreadCount(), 1.0, 1, 2);
        addStages(d, stages);
        const ErrorStatus status = owner.run(&processor, &d);
        if (status.code != 1) {
            qDebug() << "area failed" << status.message;
            return Totals();
        }
        const int final = d.finalState();
        for (int i = 0; i < d.width * d.height; ++i) {
            if (!d.isBorder(i) && d.state(i) == -1)
                ++t.dropped;
            if (d.isBorder(i) || d.state(i) != final)
                continue;
            ++t.chunks;
            const QByteArray& raw = d.entry(i)->raw;
            if (raw.size() >= 4 && qint64(readUInt32(raw, 0, false)) + 4 < raw.size())
                ++t.withEntities;
        }
        t.skipped += d.skippedChunks;
    }
    return t;
}

QList<RegionArea> javaRegions(const QString& folder)
{
    QList<RegionArea> out;
    const QList<QPair<int, QString>> dims {{0, "region"}, {1, "DIM-1/region"}, {2, "DIM1/region"}};
    for (const auto& d : dims) {
        const QStringList files = QDir(folder + "/" + d.second).entryList({QStringLiteral("r.*.*.mca")}, QDir::Files);
        for (const QString& f : files) {
            const QStringList parts = f.split('.');
            bool okX = false, okZ = false;
            const int rx = parts.value(1).toInt(&okX);
            const int rz = parts.value(2).toInt(&okZ);
            if (okX && okZ && parts.size() == 4)
                out.append({d.first, rx, rz});
        }
    }
    return out;
}

} // namespace

class TestAreaRealWorlds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerConversionEngineMetaTypes(); }

    void java_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<bool>("skipProto");
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("withEntities"); // -1: not counted
        QTest::addColumn<int>("protoDropped"); // skipped uncounted by the option; -1: not counted
        QTest::newRow("1.12.2") << "JAVA_1_12_2.zip" << false << 4610 << -1 << -1;
        QTest::newRow("1.20.5") << "JAVA_1_20_5.zip" << false << 3673 << 105 << -1;
        QTest::newRow("1.20.5 without proto chunks") << "JAVA_1_20_5.zip" << true << 1473 << -1 << 2200;
    }
    void java()
    {
        QFETCH(QString, zip);
        QFETCH(bool, skipProto);
        QFETCH(int, chunks);
        QFETCH(int, withEntities);
        QFETCH(int, protoDropped);
        VXL_REQUIRE_TESTDATA(testdata);
        const QString folder = unzipWorld(testdata, zip);
        QVERIFY(!folder.isEmpty());
        JavaWorld world(folder, false);
        const QList<RegionArea> regions = javaRegions(folder);
        QVERIFY(!regions.isEmpty());
        ConversionOptions options;
        options.entities = true;
        options.skipProtoChunks = skipProto;
        const Totals t = runRegions(&world, regions, options, {STAGE_LOAD, STAGE_PARSE, STAGE_CLEAN});
        QCOMPARE(t.chunks, chunks);
        QCOMPARE(t.skipped, 0);
        if (protoDropped >= 0) {
            ConversionOptions all = options;
            all.skipProtoChunks = false;
            const Totals every = runRegions(&world, regions, all, {STAGE_LOAD, STAGE_PARSE, STAGE_CLEAN});
            QCOMPARE(t.dropped - every.dropped, protoDropped);
            QCOMPARE(every.chunks - t.chunks, protoDropped);
        }
        if (withEntities >= 0) {
            const Totals kept = runRegions(&world, regions, options, {STAGE_LOAD});
            QCOMPARE(kept.chunks, chunks);
            QCOMPARE(kept.withEntities, withEntities);
        }
    }

    void bedrock()
    {
        VXL_REQUIRE_TESTDATA(testdata);
        const QString folder = unzipWorld(testdata, QStringLiteral("BEDROCK_R20_80.zip"));
        QVERIFY(!folder.isEmpty());
        BedrockWorld world(folder, false);
        QVERIFY(world.readyNotifier->isReady());

        // The chunk keys the converter's scan takes, and their regions.
        QSet<QPair<int, QPair<int, int>>> chunkIds;
        QList<RegionArea> regions;
        QSet<RegionArea> seen;
        {
            std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(world.database.readOptions));
            for (it->SeekToFirst(); it->Valid(); it->Next()) {
                const QByteArray key(it->key().data(), int(it->key().size()));
                int dim = 0;
                int tagAt = 8;
                if (key.size() == 13 || key.size() == 14) {
                    tagAt = 12;
                    dim = readInt32(key, 8, true);
                    if (dim != 1 && dim != 2)
                        continue;
                } else if (key.size() != 9 && key.size() != 10) {
                    continue;
                }
                const quint8 tag = quint8(key.at(tagAt));
                if (!(tag <= 0x40 || tag == 0x76))
                    continue;
                const int x = readInt32(key, 0, true);
                const int z = readInt32(key, 4, true);
                chunkIds.insert(qMakePair(dim, qMakePair(x, z)));
                const RegionArea r {dim, floorDiv32(x), floorDiv32(z)};
                if (!seen.contains(r)) {
                    seen.insert(r);
                    regions.append(r);
                }
            }
        }
        QVERIFY(chunkIds.size() > 1000);
        ConversionOptions options;
        options.skipProtoChunks = false;
        const Totals t = runRegions(&world, regions, options, {STAGE_LOAD, STAGE_PARSE, STAGE_CLEAN});
        QCOMPARE(t.chunks, chunkIds.size());
        QCOMPARE(t.skipped, 0);
    }
};

VXL_TEST_MAIN(TestAreaRealWorlds)
#include "tst_arearealworlds.moc"
