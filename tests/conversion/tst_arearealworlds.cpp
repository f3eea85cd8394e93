// The area pipeline over the real test worlds: Load, Parse and Clean of a
// 32 x 32 area per region (Bedrock: per region that holds a chunk key the
// converter's scan takes). Every present chunk of the inner cells is read
// and parsed; none is counted invalid.

#include "areafixture.h"
#include "arearegions.h"
#include "testzip.h"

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

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_arearealworlds {

using namespace areatest;

namespace {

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
        QString why;
        const QString folder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/") + zip, &why);
        QVERIFY2(!folder.isEmpty(), qPrintable(why));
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
        QString why;
        const QString folder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), &why);
        QVERIFY2(!folder.isEmpty(), qPrintable(why));
        BedrockWorld world(folder, false);
        QVERIFY(world.readyNotifier->isReady());

        // The chunk keys the converter's scan takes, and their regions.
        QSet<QPair<int, QPair<int, int>>> chunkIds;
        const QList<RegionArea> regions = bedrockRegions(&world, &chunkIds);
        QVERIFY(chunkIds.size() > 1000);
        ConversionOptions options;
        options.skipProtoChunks = false;
        const Totals t = runRegions(&world, regions, options, {STAGE_LOAD, STAGE_PARSE, STAGE_CLEAN});
        QCOMPARE(t.chunks, chunkIds.size());
        QCOMPARE(t.skipped, 0);
    }
};

} // namespace tst_arearealworlds

VXL_TEST_MAIN(tst_arearealworlds::TestAreaRealWorlds)
#include "tst_arearealworlds.moc"
