// The map's Render stage and WorldRenderer2D over in-memory worlds: which
// chunks become tiles, their sizes, colours, relief shading and inhabited
// times, the tile mask, and the hand-over between requests (uuids, stops,
// abortAndWait, destruction mid-render). Map colours come from a stand-in
// top-view renderer (a flat colour per block name), so no OpenGL is needed.

#include "../chunk/handlerfixture.h"
#include "blockpackfixture.h"
#include "../conversion/areafixture.h"
#include "../conversion/arearegions.h"
#include "testzip.h"

#include "chunk/chunkbedrock.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/blockrenderers.h"
#include "conversion/chunktaskload.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/conversiontableset.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "render/renderingengine.h"
#include "render/worldrenderer2d.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

using namespace areatest;

namespace {

// The stand-in's colour of a block name.
QColor standInColour(const QByteArray& name)
{
    const uint h = qHash(name);
    return QColor(40 + int(h & 0x7F), 40 + int((h >> 8) & 0x7F), 40 + int((h >> 16) & 0x7F));
}

class StandInTops : public BlockTopRenderer
{
public:
    QPixmap renderTop(const BlockState& state, quint32, quint32, quint32) override
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(standInColour(state.name));
        return QPixmap::fromImage(image);
    }
};

// The tops of a first start without the game's textures: the program's own
// pack draws water and lava; every other block has no picture.
class WaterAndLavaTops : public BlockTopRenderer
{
public:
    QPixmap renderTop(const BlockState& state, quint32, quint32, quint32) override
    {
        if (state.name != "water" && state.name != "lava")
            return QPixmap();
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(state.name == "water" ? QColor(63, 118, 228) : QColor(207, 92, 20));
        return QPixmap::fromImage(image);
    }
};

QRgb pixelAt(const QPixmap& pixmap, int x, int y)
{
    return pixmap.toImage().pixel(x, y);
}

constexpr qint64 kNoTag = -2;

// A Java Edition 2844 chunk record whose column (x, z) is stone from y 0 to
// height(x, z) - 1, with the given InhabitedTime (kNoTag: none).
QByteArray stoneRecord(int cx, int cz, const std::function<int(int, int)>& height, qint64 inhabited = 0)
{
    ChunkJavaV2844 chunk(cx, cz, 0);
    chunk.versionInfo = versionInfoFromNumber(EDITION_JAVA, 3465);
    chunk.store();
    const BlockState stone = BlockState::fromNameStates("minecraft:stone", "");
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            for (int y = 0; y < height(x, z); ++y)
                chunk.setBlock(x, z, y, stone);
    QByteArray nbt = chunk.serialize();
    std::unique_ptr<TagCompound> root(NBTParser(false).parse(nbt));
    if (root) {
        for (int i = root->children.size() - 1; i >= 0; --i) {
            if (root->children.at(i)->name == "InhabitedTime")
                root->removeChild(i);
        }
        if (inhabited != kNoTag)
            root->addChild(new TagLong("InhabitedTime", inhabited));
        nbt = NBTParser(false).serialize(root.get());
    }
    return regionRecord(2, zlibBytes(nbt));
}

QByteArray flatRecord(int cx, int cz, int height = 8, qint64 inhabited = 0)
{
    return stoneRecord(cx, cz, [height](int, int) { return height; }, inhabited);
}

// Fills every chunk of [x1, x2) x [z1, z2) of `dimension` with one record.
void fill(MemoryWorld& world, int x1, int x2, int z1, int z2, const QByteArray& record, int dimension = 0)
{
    for (int x = x1; x < x2; ++x)
        for (int z = z1; z < z2; ++z)
            world.files.insert(ChunkTaskLoad::recordPath(0, x, z, dimension, false), record);
}

struct Tile
{
    int x;
    int z;
    QPixmap pixmap;
    qint64 inhabitedTime;
    QUuid uuid;
};

// Takes the renderer's signals on the test's thread.
class Collector : public QObject
{
    Q_OBJECT
public:
    explicit Collector(WorldRenderer2D* renderer)
    {
        connect(renderer, &WorldRenderer2D::chunkRendered, this, &Collector::tile, Qt::QueuedConnection);
        connect(renderer, &WorldRenderer2D::renderingFinishedSuccessfully, this, [this] { ++successes; },
                Qt::QueuedConnection);
        connect(renderer, &WorldRenderer2D::areaReleased, this, [this] { ++releases; }, Qt::QueuedConnection);
        // Counted where they are made: a tile emitted after abortAndWait
        // returned shows here even before it could be delivered.
        connect(renderer, &WorldRenderer2D::chunkRendered, renderer, [this] { ++emitted; }, Qt::DirectConnection);
    }

    QHash<QPair<int, int>, Tile> byPosition() const
    {
        QHash<QPair<int, int>, Tile> out;
        for (const Tile& t : tiles)
            out.insert(qMakePair(t.x, t.z), t);
        return out;
    }

    QVector<Tile> tiles;
    int successes = 0;
    int releases = 0;
    std::atomic<int> emitted {0};

public slots:
    void tile(int x, int z, QPixmap pixmap, qlonglong inhabitedTime, QUuid uuid)
    {
        tiles.append(Tile {x, z, pixmap, inhabitedTime, uuid});
    }
};

// One of the game's worlds of the test data, opened for reading, with the
// areas its chunks lie in. `chunks` counts the chunks the scan of a Bedrock
// world found (-1 for Java, whose region files tell).
struct RealWorld
{
    std::unique_ptr<WorldAccess> world;
    QList<RegionArea> regions;
    int chunks = -1;
};

bool openRealWorld(const QString& zip, const QString& folder, RealWorld& out)
{
    if (zip.startsWith(QLatin1String("JAVA"))) {
        out.world.reset(new JavaWorld(folder, false));
        out.regions = javaRegions(folder);
    } else {
        auto* bedrock = new BedrockWorld(folder, false);
        out.world.reset(bedrock);
        if (!bedrock->readyNotifier->isReady())
            return false;
        QSet<QPair<int, QPair<int, int>>> chunkIds;
        out.regions = bedrockRegions(bedrock, &chunkIds);
        out.chunks = chunkIds.size();
    }
    return !out.regions.isEmpty();
}

} // namespace

class TestWorldRenderer2D : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;

    // Renders one area and waits until it has ended.
    bool renderArea(WorldRenderer2D& renderer, Collector& c, int x1, int x2, int z1, int z2, double scale,
                    int dimension = 0, const QByteArray& mask = QByteArray(), int minY = -64, int maxY = 320,
                    const QUuid& uuid = QUuid::createUuid())
    {
        const int before = c.releases;
        renderer.render(x1, x2, z1, z2, dimension, scale, uuid, mask, minY, maxY);
        QElapsedTimer t;
        t.start();
        while (c.releases == before && t.elapsed() < 900000) // a region of a real world takes minutes under the sanitizers
            QTest::qWait(5);
        return c.releases > before;
    }

private slots:
    void initTestCase()
    {
        registerConversionEngineMetaTypes();
        registerChunkRenderTask();
        BlockDatabase::setRendererFactories(nullptr, [] { return new StandInTops; });
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        QVERIFY(BlockDatabase::instance()->renderTables(0));
    }

    void cleanupTestCase()
    {
        fx.reset();
        BlockDatabase::setRendererFactories({}, {});
    }

    // One tile per present inner chunk, none for the border or absent
    // chunks, each with its own inhabited time and the request's uuid; the
    // area then ends with success.
    void tilesOfPresentInnerChunks()
    {
        MemoryWorld world(0);
        fill(world, -1, 5, -1, 5, flatRecord(0, 0, 8, 77));
        world.files.remove(ChunkTaskLoad::recordPath(0, 1, 2, 0, false));
        world.files.insert(ChunkTaskLoad::recordPath(0, 3, 3, 0, false), flatRecord(3, 3, 8, kNoTag));
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        const QUuid uuid = QUuid::createUuid();
        QVERIFY(renderArea(renderer, c, 0, 4, 0, 4, 1.0, 0, QByteArray(), -64, 320, uuid));
        QCOMPARE(c.successes, 1);
        QCOMPARE(c.tiles.size(), 15);
        const auto tiles = c.byPosition();
        QCOMPARE(tiles.size(), 15);
        for (int x = 0; x < 4; ++x) {
            for (int z = 0; z < 4; ++z) {
                if (x == 1 && z == 2) {
                    QVERIFY(!tiles.contains(qMakePair(x, z)));
                    continue;
                }
                const Tile t = tiles.value(qMakePair(x, z));
                QCOMPARE(t.pixmap.size(), QSize(16, 16));
                QCOMPARE(t.uuid, uuid);
                QCOMPARE(t.inhabitedTime, (x == 3 && z == 3) ? qint64(-1) : qint64(77));
                QCOMPARE(pixelAt(t.pixmap, 7, 7), standInColour("stone").rgb());
            }
        }
        QCOMPARE(WorldRenderer2D::liveDelegators(), 0);
    }

    // The Render stage through the area pipeline's own owner: every inner
    // chunk is reported once and the area ends only after the owner moved
    // each on.
    void ownerAdvancesEachChunk()
    {
        MemoryWorld world(0);
        fill(world, -1, 4, -1, 4, flatRecord(0, 0));
        AreaProcessor processor(&world, BlockDatabase::instance()->renderTables(0).get(),
                                WorldRenderer2D::renderOptions(1.0, -64, 320));
        Owner owner(&processor);
        int reportedBeforeEnd = -1;
        connect(&owner, &Owner::areaEnded, this, [&] { reportedBeforeEnd = owner.chunksFinished; });
        AreaDelegator d(makeArea(0, 3, 0, 3), 4, 1.0, 1, 2);
        WorldRenderer2D::addRenderStages(&d, 1.0);
        QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
        QCOMPARE(owner.chunksFinished, 9);
        QCOMPARE(reportedBeforeEnd, 9);
        for (int i = 0; i < d.width * d.height; ++i)
            QCOMPARE(int(d.state(i)), d.finalState());
        QCOMPARE(processor.stageRuns[STAGE_RENDER].load(), qint64(25));
    }

    // Without the registered maker a Render stage drops its chunk (with a
    // warning) instead of stalling the area.
    void renderStageWithoutMaker()
    {
        ChunkTask::setStageMaker(STAGE_RENDER, nullptr);
        MemoryWorld world(0);
        fill(world, -1, 2, -1, 2, flatRecord(0, 0));
        AreaProcessor processor(&world, BlockDatabase::instance()->renderTables(0).get(),
                                WorldRenderer2D::renderOptions(2.0, -64, 320));
        Owner owner(&processor);
        AreaDelegator d(makeArea(0, 1, 0, 1), 4, 1.0, 0, 0);
        WorldRenderer2D::addRenderStages(&d, 2.0);
        const ErrorStatus status = owner.run(&processor, &d);
        registerChunkRenderTask();
        QCOMPARE(status, ErrorStatus(1, QString()));
        QCOMPARE(owner.chunksFinished, 0);
        QCOMPARE(int(d.state(d.indexOf(1, 1))), -1);
    }

    void tileSizes_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("side");
        QTest::newRow("1.0") << 1.0 << 16;
        QTest::newRow("0.5") << 0.5 << 32;
        QTest::newRow("2.0") << 2.0 << 2;
        QTest::newRow("4.0") << 4.0 << 1;
    }
    // Tile sizes by scale; above 1 only every step-th chunk is drawn.
    void tileSizes()
    {
        QFETCH(double, scale);
        QFETCH(int, side);
        MemoryWorld world(0);
        fill(world, -4, 12, -4, 12, flatRecord(0, 0));
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        QVERIFY(renderArea(renderer, c, 0, 8, 0, 8, scale));
        const int step = int(std::max(1.0, scale));
        QCOMPARE(c.tiles.size(), (8 / step) * (8 / step));
        for (const Tile& t : c.tiles) {
            QCOMPARE(t.pixmap.size(), QSize(side, side));
            QCOMPARE(t.x % step, 0);
            QCOMPARE(t.z % step, 0);
            QCOMPARE(pixelAt(t.pixmap, 0, 0), standInColour("stone").rgb());
        }
    }

    void sliceAboveBlocks_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<QString>("background");
        QTest::newRow("overworld") << 0 << "#252a31";
        QTest::newRow("nether") << 1 << "#3a1b1b";
    }
    // A slice above every block shows only the dimension's background.
    void sliceAboveBlocks()
    {
        QFETCH(int, dimension);
        QFETCH(QString, background);
        MemoryWorld world(0);
        fill(world, -1, 2, -1, 2, flatRecord(0, 0, 20), dimension);
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        QVERIFY(renderArea(renderer, c, 0, 1, 0, 1, 1.0, dimension, QByteArray(), 100, 200));
        QCOMPARE(c.tiles.size(), 1);
        const QImage image = c.tiles.first().pixmap.toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixel(x, y), QColor(background).rgb());
    }

    void inhabitedTime_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("expected");

        auto* root1451 = new TagCompound();
        root1451->addChild(new TagInt("DataVersion", 1976));
        auto* level = new TagCompound("Level");
        level->addChild(new TagLong("InhabitedTime", 1234));
        root1451->addChild(level);
        QTest::newRow("Java 1451, Level/InhabitedTime") << int(EDITION_JAVA) << serializeRoot(root1451)
                                                        << qint64(1234);

        auto* root2844 = new TagCompound();
        root2844->addChild(new TagInt("DataVersion", 2844));
        root2844->addChild(new TagLong("InhabitedTime", 5678));
        QTest::newRow("Java 2844, root InhabitedTime") << int(EDITION_JAVA) << serializeRoot(root2844)
                                                       << qint64(5678);
        QTest::newRow("Java without the tag") << int(EDITION_JAVA) << javaChunkNbt(3465, "full") << qint64(-1);

        ChunkConsoleV12 v12(0, 0, 0, EDITION_PS3);
        v12.versionInfo = versionInfoFromNumber(EDITION_PS3, 12);
        v12.store();
        v12.inhabitedTime->value = 4321;
        QTest::newRow("console v12") << int(EDITION_PS3) << v12.serialize() << qint64(4321);

        ChunkConsoleV8 v8(0, 0, 0, EDITION_X360);
        v8.versionInfo = versionInfoFromNumber(EDITION_X360, 8);
        v8.store();
        // A header version 8 chunk has no field for it, and the game writes none.
        for (int i = v8.level->children.size() - 1; i >= 0; --i) {
            if (v8.level->children.at(i)->name == "InhabitedTime")
                v8.level->removeChild(i);
        }
        v8.inhabitedTime = nullptr;
        QTest::newRow("console v8, header version 8") << int(EDITION_X360) << v8.serialize() << qint64(-1);
    }
    // The inhabited time the Render stage gives a tile, from the chunk as
    // its world stores it: -1 where the format or the chunk has none.
    void inhabitedTime()
    {
        QFETCH(int, platform);
        QFETCH(QByteArray, data);
        QFETCH(qint64, expected);
        QVERIFY(!data.isEmpty());
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, platform, data));
        QVERIFY(chunk);
        QCOMPARE(ChunkTaskRender::inhabitedTimeOf(chunk.get()), expected);
    }

    void inhabitedTimeOfOtherFormats()
    {
        ChunkBedrock bedrock(0, 0, 0);
        QCOMPARE(ChunkTaskRender::inhabitedTimeOf(&bedrock), qint64(-1));
        QCOMPARE(ChunkTaskRender::inhabitedTimeOf(nullptr), qint64(-1));
    }

    // At scale 1 a column lower than the column north of it (here across the
    // chunk edge) is darker; at scale 2 nothing is prepared or shaded.
    void reliefShading()
    {
        MemoryWorld world(0);
        fill(world, -1, 3, -2, 3, flatRecord(0, 0, 10));
        world.files.insert(ChunkTaskLoad::recordPath(0, 0, -1, 0, false), flatRecord(0, -1, 20));
        const QRgb stone = standInColour("stone").rgb();
        {
            WorldRenderer2D renderer(&world);
            Collector c(&renderer);
            QVERIFY(renderArea(renderer, c, 0, 1, -1, 1, 1.0));
            const Tile t = c.byPosition().value(qMakePair(0, 0));
            QVERIFY(!t.pixmap.isNull());
            for (int x = 0; x < 16; ++x) {
                QCOMPARE(pixelAt(t.pixmap, x, 0), standInColour("stone").darker(140).rgb());
                QCOMPARE(pixelAt(t.pixmap, x, 1), stone);
            }
            QVERIFY(renderer.areaProcessor()->stageRuns[STAGE_PREPARE].load() > 0);
        }
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        QVERIFY(renderArea(renderer, c, 0, 2, 0, 2, 2.0));
        const Tile t = c.byPosition().value(qMakePair(0, 0));
        QCOMPARE(t.pixmap.size(), QSize(2, 2));
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y)
                QCOMPARE(pixelAt(t.pixmap, x, y), stone);
        QCOMPARE(renderer.areaProcessor()->stageRuns[STAGE_PREPARE].load(), qint64(0));
    }

    void realWorlds_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("tiles"); // -1: every chunk the scan finds
        QTest::addColumn<int>("drawnAtLeast"); // tiles showing more than the background; -1: half of them
        QTest::newRow("Java 1.12.2") << "JAVA_1_12_2.zip" << 4610 << -1;
        // 2,200 of its chunks are not fully generated and hold no blocks.
        QTest::newRow("Java 1.20.5") << "JAVA_1_20_5.zip" << 3673 << 1473;
        QTest::newRow("Bedrock 1.20.80") << "BEDROCK_R20_80.zip" << -1 << -1;
    }
    // The game's own worlds, one 32 x 32 area per region at scale 1: a tile
    // for every chunk the area pipeline parses, each a full 16 x 16 image.
    void realWorlds()
    {
        QFETCH(QString, zip);
        QFETCH(int, tiles);
        QFETCH(int, drawnAtLeast);
        VXL_REQUIRE_TESTDATA(testdata);
        QString why;
        const QString folder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/") + zip, &why);
        QVERIFY2(!folder.isEmpty(), qPrintable(why));
        RealWorld real;
        QVERIFY(openRealWorld(zip, folder, real));
        if (real.chunks >= 0)
            tiles = real.chunks;
        WorldRenderer2D renderer(real.world.get());
        Collector c(&renderer);
        for (const RegionArea& r : real.regions) {
            QVERIFY(renderArea(renderer, c, r.rx * 32, r.rx * 32 + 32, r.rz * 32, r.rz * 32 + 32, 1.0, r.dimension));
            QCOMPARE(c.successes, c.releases);
        }
        QCOMPARE(c.tiles.size(), tiles);
        int drawn = 0;
        for (const Tile& t : c.tiles) {
            QCOMPARE(t.pixmap.size(), QSize(16, 16));
            drawn += t.pixmap.toImage().pixel(8, 8) != QColor(QStringLiteral("#252a31")).rgb() ? 1 : 0;
        }
        // The chunks with blocks show map colours, not just the background.
        if (drawnAtLeast < 0)
            drawnAtLeast = tiles / 2;
        QVERIFY2(drawn >= drawnAtLeast, qPrintable(QStringLiteral("%1 of %2 drawn").arg(drawn).arg(tiles)));
    }

    // Without the game's textures (the program's own pack draws only water
    // and lava) and with the program's own block database, every chunk the
    // scan finds still gives its tile: the map shows each world's
    // footprint, whatever the version that wrote its chunks.
    void realWorldsWithoutTextures_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::newRow("Java 1.12.2") << "JAVA_1_12_2.zip";
        QTest::newRow("Java 1.20.5") << "JAVA_1_20_5.zip";
        QTest::newRow("Bedrock 1.20.80") << "BEDROCK_R20_80.zip";
    }
    void realWorldsWithoutTextures()
    {
        QFETCH(QString, zip);
        VXL_REQUIRE_TESTDATA(testdata);
        QString why;
        const QString folder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/") + zip, &why);
        QVERIFY2(!folder.isEmpty(), qPrintable(why));
        BlockDatabase::setRendererFactories(nullptr, [] { return new WaterAndLavaTops; });
        QVERIFY(dbfixture::install(fx->workingDir, BlockDatabaseInstaller::builtIn()));
        BlockDatabase::instance()->load();
        // The fixture's database and tops again, however the test ends.
        const QString workingDir = fx->workingDir;
        struct Restore
        {
            QString workingDir;
            ~Restore()
            {
                BlockDatabase::setRendererFactories(nullptr, [] { return new StandInTops; });
                dbfixture::install(workingDir, nbtbuild::encode(HandlerFixture::database()));
                BlockDatabase::instance()->load();
            }
        } restore {workingDir};

        RealWorld real;
        QVERIFY(openRealWorld(zip, folder, real));
        const int chunks = real.chunks;
        WorldRenderer2D renderer(real.world.get());
        Collector c(&renderer);
        for (const RegionArea& r : real.regions)
            QVERIFY(renderArea(renderer, c, r.rx * 32, r.rx * 32 + 32, r.rz * 32, r.rz * 32 + 32, 1.0, r.dimension));
        QVERIFY(!c.tiles.isEmpty());
        if (chunks >= 0)
            QCOMPARE(c.tiles.size(), chunks);
        int drawn = 0;
        for (const Tile& t : c.tiles) {
            QCOMPARE(t.pixmap.size(), QSize(16, 16));
            drawn += t.pixmap.isNull() ? 0 : 1;
        }
        QCOMPARE(drawn, c.tiles.size());
    }

    // Texture mode (zoom 1/32) draws every block's top view through the
    // off-screen engine while many chunks render at once: 256 x 256 tiles of
    // the pack's grey stone, and no pool thread left waiting (X server only).
    void textureMode()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the off-screen engine needs an X server");
        QVERIFY(!blockpack::install().isEmpty());
        RenderingEngine engine(32, 32);
        {
            QEventLoop loop;
            connect(&engine, &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
            QMetaObject::invokeMethod(&engine, "init");
            loop.exec();
        }
        QVERIFY(engine.hasContext());
        BlockDatabase* db = BlockDatabase::instance();
        db->renderingEngine = &engine;
        registerBlockRenderers();
        db->load();
        {
            MemoryWorld world(0);
            fill(world, -1, 5, -1, 5, flatRecord(0, 0, 4));
            WorldRenderer2D renderer(&world);
            Collector c(&renderer);
            QVERIFY(renderArea(renderer, c, 0, 4, 0, 4, 0.03125));
            QCOMPARE(c.successes, 1);
            QCOMPARE(c.tiles.size(), 16);
            for (const Tile& t : c.tiles) {
                QCOMPARE(t.pixmap.size(), QSize(256, 256));
                const QColor centre(t.pixmap.toImage().pixel(128, 128));
                QVERIFY2(qAbs(centre.red() - 0x80) <= 24 && qAbs(centre.green() - 0x80) <= 24
                             && qAbs(centre.blue() - 0x80) <= 24,
                         qPrintable(centre.name()));
            }
        }
        // Back to the stand-in and the handler fixture's database.
        BlockDatabase::setRendererFactories(nullptr, [] { return new StandInTops; });
        fx.reset(new HandlerFixture());
        db->renderingEngine = nullptr;
        QVERIFY(fx->ok());
    }

    // A stop while chunks render ends the area as stopped.
    void stopDuringRender()
    {
        MemoryWorld world(0);
        fill(world, -1, 9, -1, 9, flatRecord(0, 0));
        AreaProcessor processor(&world, BlockDatabase::instance()->renderTables(0).get(),
                                WorldRenderer2D::renderOptions(1.0, -64, 320));
        Owner owner(&processor);
        owner.onChunk = [&](int n) {
            if (n == 1)
                processor.abort();
        };
        AreaDelegator d(makeArea(0, 8, 0, 8), 4, 1.0, 1, 2);
        WorldRenderer2D::addRenderStages(&d, 1.0);
        QCOMPARE(owner.run(&processor, &d), ErrorStatus(0, QStringLiteral("Conversion Stopped")));
        QVERIFY(owner.chunksFinished < 64);
    }

    void orderModes_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("Bedrock at 1") << 1 << 1.0 << 1 << 0;
        QTest::newRow("console at 32") << 3 << 32.0 << 1 << 0;
        QTest::newRow("Java at 0.5") << 0 << 0.5 << 1 << 0;
        QTest::newRow("Java at 0.75") << 0 << 0.75 << 1 << 2;
        QTest::newRow("Java at 1") << 0 << 1.0 << 1 << 2;
        QTest::newRow("Java at 2") << 0 << 2.0 << 2 << 0;
        QTest::newRow("Java at 16") << 0 << 16.0 << 2 << 0;
        QTest::newRow("Java at 32") << 0 << 32.0 << 0 << 0;
    }
    void orderModes()
    {
        QFETCH(int, platform);
        QFETCH(double, scale);
        QFETCH(int, first);
        QFETCH(int, second);
        int a = -1;
        int b = -1;
        WorldRenderer2D::orderModes(platform, scale, a, b);
        QCOMPARE(a, first);
        QCOMPARE(b, second);
    }

    // The processor of a world's renderer converts with the render table set
    // of the world's edition family.
    void tableSetByPlatform()
    {
        const int expected[] = {0, 1, 2, 2, 2, 0};
        const int platforms[] = {0, 1, 2, 3, 4, 9};
        for (int i = 0; i < 6; ++i) {
            MemoryWorld world(platforms[i]);
            WorldRenderer2D renderer(&world);
            QCOMPARE(static_cast<void*>(renderer.areaProcessor()->tables),
                     static_cast<void*>(BlockDatabase::instance()->renderTables(expected[i]).get()));
        }
    }

    void tileMask_data()
    {
        QTest::addColumn<QByteArray>("mask");
        QTest::addColumn<QList<int>>("skipped"); // mask indices i * h + j whose tiles are not rendered
        QTest::newRow("empty") << QByteArray() << QList<int>();
        QTest::newRow("all zero") << QByteArray(16, '\0') << QList<int>();
        QByteArray some(16, '\0');
        some[1] = char(0x01);
        some[6] = char(0x02);
        some[15] = char(0xFF);
        QTest::newRow("0x01, 0x02 and 0xFF") << some << QList<int>({1, 6, 15});
        QTest::newRow("all 0x01") << QByteArray(16, char(0x01)) << QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        QTest::newRow("short, 0x01") << QByteArray(5, char(0x01)) << QList<int>({0, 1, 2, 3, 4});
    }
    // Masked tiles are skipped, whatever their byte, and the area still ends;
    // a short mask leaves the rest to be rendered.
    void tileMask()
    {
        QFETCH(QByteArray, mask);
        QFETCH(QList<int>, skipped);
        MemoryWorld world(0);
        fill(world, 9, 15, 19, 25, flatRecord(0, 0));
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        QVERIFY(renderArea(renderer, c, 10, 14, 20, 24, 1.0, 0, mask));
        QCOMPARE(c.successes, 1);
        const auto tiles = c.byPosition();
        QCOMPARE(tiles.size(), c.tiles.size());
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                QCOMPARE(tiles.contains(qMakePair(10 + i, 20 + j)), !skipped.contains(i * 4 + j));
    }

    // Tiles carry the uuid of the request that produced them, even when a
    // newer request came while they were on their way.
    void tilesCarryTheirRequestUuid()
    {
        MemoryWorld world(0);
        fill(world, -1, 4, -1, 4, flatRecord(0, 0));
        fill(world, 19, 24, -1, 4, flatRecord(0, 0));
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        std::atomic<int> reported {0};
        connect(renderer.areaProcessor(), &AreaProcessor::chunkFinished, renderer.areaProcessor(),
                [&reported] { ++reported; }, Qt::DirectConnection);
        // Hold the renderer's thread: the area's chunkFinished reports queue
        // up behind this until every inner chunk has rendered.
        QSemaphore latch;
        QMetaObject::invokeMethod(&renderer, [&latch] { latch.acquire(); }, Qt::QueuedConnection);
        renderer.render(0, 3, 0, 3, 0, 1.0, first, QByteArray(), -64, 320);
        // Reported chunks stay in flight until the renderer takes them, so
        // no more than the area's task limit wait at once.
        const int waiting = qMin(9, QThreadPool::globalInstance()->maxThreadCount());
        QTRY_COMPARE_WITH_TIMEOUT(reported.load(), waiting, 60000);
        renderer.render(20, 23, 0, 3, 0, 1.0, second, QByteArray(), -64, 320);
        latch.release();
        QTRY_COMPARE_WITH_TIMEOUT(c.tiles.size(), waiting + 9, 60000);
        QTRY_COMPARE(c.releases, 2);
        for (const Tile& t : c.tiles)
            QCOMPARE(t.uuid, t.x < 10 ? first : second);
        QVERIFY(c.successes >= 1); // the second area; the first may end before the stop is seen
    }

    // A newer request waits for the older area's finished before it reads.
    void secondAreaStartsAfterFinished()
    {
        MemoryWorld world(0);
        fill(world, -1, 4, -1, 4, flatRecord(0, 0));
        fill(world, 19, 24, -1, 4, flatRecord(0, 0));
        world.holdFirstRead = true;
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        std::atomic<bool> firstEnded {false};
        std::atomic<int> readsBeforeEnd {0};
        connect(renderer.areaProcessor(), &AreaProcessor::finished, renderer.areaProcessor(),
                [&firstEnded] { firstEnded.store(true); }, Qt::DirectConnection);
        world.onRead = [&](int n) {
            if (n > 0 && !firstEnded.load())
                ++readsBeforeEnd;
        };
        renderer.render(0, 3, 0, 3, 0, 1.0, QUuid::createUuid(), QByteArray(), -64, 320);
        QVERIFY(world.firstReadStarted.tryAcquire(1, 60000));
        const QUuid second = QUuid::createUuid();
        renderer.render(20, 23, 0, 3, 0, 1.0, second, QByteArray(), -64, 320);
        QTest::qWait(50);
        QCOMPARE(world.reads.load(), 1);
        world.firstReadRelease.release();
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 2, 60000);
        QCOMPARE(readsBeforeEnd.load(), 0);
        QCOMPARE(c.successes, 1);
        QCOMPARE(c.tiles.size(), 9);
        for (const Tile& t : c.tiles)
            QCOMPARE(t.uuid, second);
    }

    // An idle renderer's abortAndWait returns without running an event loop.
    void abortAndWaitIdle()
    {
        MemoryWorld world(0);
        WorldRenderer2D renderer(&world);
        bool delivered = false;
        QTimer::singleShot(0, this, [&delivered] { delivered = true; });
        renderer.abortAndWait();
        QVERIFY(!delivered);
        QTRY_VERIFY(delivered);
    }

    // abortAndWait drops the pending request and stops the running one; no
    // area starts, nothing is read and no tile comes after it returns.
    void abortAndWaitStopsEverything()
    {
        MemoryWorld world(0);
        fill(world, -1, 9, -1, 9, flatRecord(0, 0));
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        renderer.render(0, 8, 0, 8, 0, 1.0, QUuid::createUuid(), QByteArray(), -64, 320);
        renderer.render(0, 4, 0, 4, 0, 0.5, QUuid::createUuid(), QByteArray(), -64, 320);
        renderer.abortAndWait();
        const int emitted = c.emitted.load();
        const int reads = world.reads.load();
        QCOMPARE(WorldRenderer2D::liveDelegators(), 0);
        QTest::qWait(200);
        QCOMPARE(c.emitted.load(), emitted);
        QCOMPARE(world.reads.load(), reads);
        QCOMPARE(c.successes, 0);
        QCOMPARE(renderer.areaProcessor()->stageRuns[STAGE_LOAD].load(), qint64(reads));

        // A request handed to a processor that has not started it yet.
        QSemaphore latch;
        QMetaObject::invokeMethod(renderer.areaProcessor(), [&latch] { latch.acquire(); }, Qt::QueuedConnection);
        const int readsBefore = world.reads.load();
        renderer.render(0, 8, 0, 8, 0, 1.0, QUuid::createUuid(), QByteArray(), -64, 320);
        QTimer::singleShot(100, this, [&latch] { latch.release(); });
        renderer.abortAndWait();
        QCOMPARE(world.reads.load(), readsBefore);
        QTest::qWait(100);
        QCOMPARE(world.reads.load(), readsBefore);

        // The renderer goes on with the next request.
        QVERIFY(renderArea(renderer, c, 0, 2, 0, 2, 1.0));
        QCOMPARE(c.successes, 1);
    }

    // Renderers deleted in the middle of a render free everything.
    void destroyMidRender()
    {
        MemoryWorld world(0);
        fill(world, -1, 6, -1, 6, flatRecord(0, 0));
        QRandomGenerator random(46);
        for (int i = 0; i < 200; ++i) {
            auto renderer = std::make_unique<WorldRenderer2D>(&world);
            renderer->render(0, 5, 0, 5, 0, i % 2 ? 1.0 : 2.0, QUuid::createUuid(), QByteArray(), -64, 320);
            if (i % 3)
                renderer->render(1, 4, 1, 4, 0, 0.5, QUuid::createUuid(), QByteArray(), -64, 320);
            QThread::usleep(random.bounded(3000));
            renderer.reset();
            QCOMPARE(WorldRenderer2D::liveDelegators(), 0);
        }
    }

    // Requests and stops at random moments: never more than the running and
    // the pending area alive, nothing left after each stop.
    void randomRequestsAndStops()
    {
        MemoryWorld world(0);
        fill(world, -1, 5, -1, 5, flatRecord(0, 0));
        WorldRenderer2D renderer(&world);
        Collector c(&renderer);
        QRandomGenerator random(4646);
        for (int round = 0; round < 1000; ++round) {
            const int requests = 1 + random.bounded(3);
            for (int r = 0; r < requests; ++r) {
                const int x1 = random.bounded(3);
                const double scale = random.bounded(2) ? 1.0 : 2.0;
                renderer.render(x1, x1 + 1 + random.bounded(3), 0, 2, 0, scale, QUuid::createUuid(), QByteArray(),
                                -64, 320);
                QVERIFY(WorldRenderer2D::liveDelegators() <= 2);
                if (random.bounded(4) == 0)
                    QThread::usleep(random.bounded(500));
            }
            renderer.abortAndWait();
            QCOMPARE(WorldRenderer2D::liveDelegators(), 0);
            const int emitted = c.emitted.load();
            if (round % 100 == 0) {
                QTest::qWait(20);
                QCOMPARE(c.emitted.load(), emitted);
            }
        }
    }
};

VXL_TEST_MAIN(TestWorldRenderer2D)
#include "tst_worldrenderer2d.moc"
