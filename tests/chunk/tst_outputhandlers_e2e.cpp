// The console, legacy Java and map outputs driven by the real block
// database (the handler fixture's) and, end to end, by the chunks of a real
// Java Edition world: converted, written by the output chunk classes, read
// back by them, stored in a console save that opens again.

#include "chunk/blockstate.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkrenderable.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "handlerfixture.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "realworlds.h"
#include "realworldsample.h"
#include "testsupport.h"
#include "testzip.h"
#include "world/consolecodec.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"
#include "world/xmemcodecloader.h"

#include <QDir>
#include <QPainter>
#include <QtEndian>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_outputhandlers_e2e {

namespace {

// The sanitizer build is many times slower per block: there the world
// tests take a sample of the region's chunks (realworldsample.h), the first
// ones and then the first of each DataVersion and status.
constexpr int kFirstChunks = 48;
// Block-by-block comparisons take every sixth chunk of the region (the
// sanitizer build: a smaller sample of all of them).
constexpr int kCompareStride = vxltest::sanitized() ? 1 : 6;
constexpr int kFirstCompared = 8;

// Draws every block as a flat square of a colour made from its name, so
// that the render tables hand out map colours without an OpenGL engine.
class FlatTopRenderer : public BlockTopRenderer
{
public:
    QPixmap renderTop(const BlockState& state, quint32, quint32, quint32) override
    {
        QPixmap p(16, 16);
        p.fill(QColor::fromRgb(0xFF000000u | (qHash(state.name) & 0xFFFFFFu)));
        return p;
    }
};

using realworlds::recordPayload;

struct WorldChunk
{
    int x;
    int z;
    QByteArray nbt;
};

// Every chunk of one region file of a Java world folder.
QVector<WorldChunk> regionChunks(const QString& folder, int rx, int rz)
{
    QVector<WorldChunk> out;
    JavaWorld world(folder, false);
    const QString file = QStringLiteral("region/r.%1.%2.mca").arg(rx).arg(rz);
    for (int index = 0; index < 1024; ++index) {
        const QByteArray record =
            world.readFile(QStringLiteral("%1/:CHUNK/%2,%3").arg(file).arg(index % 32).arg(index / 32));
        const QByteArray nbt = recordPayload(record);
        if (nbt.isEmpty())
            continue;
        // Chunks the game has not finished generating may hold nothing at
        // all; the pipeline leaves them out (skipProtoChunks), and so do
        // these tests.
        std::unique_ptr<Chunk> probe(createChunk(0, 0, 0, EDITION_JAVA, nbt));
        if (!probe || probe->format != JAVA_2844)
            continue;
        probe->parse();
        const TagString* status = static_cast<ChunkJavaV2844*>(probe.get())->Status;
        if (status && status->value == "minecraft:full")
            out.append(WorldChunk{rx * 32 + index % 32, rz * 32 + index / 32, nbt});
    }
    return out;
}

// The numeric block the tables make of an input block, as a console or
// legacy chunk reads it back: (id, data); air for what the table does not
// know in the numeric format.
QPair<int, int> expectedNumeric(const ConversionTableInterface* table, const BlockState* in)
{
    if (!in || in->isAir)
        return {0, 0};
    const BlockState* out = table->convert(*in, 255);
    if (!out || out->blockFormat != BlockState::ID_DATA)
        return {0, 0};
    const int data = out->numericData();
    return {out->numericId() & 0xFF, data == 255 ? 0 : data & 15};
}

// The biome name of the input's cell holding (x, y, z), read from the
// section's packed cells (64 per section, 1 to 6 bits each, never spanning
// two longs; cell (y / 4) * 16 + (z / 4) * 4 + x / 4 within the section).
QByteArray inputBiomeAt(ChunkJavaV2844* in, int x, int y, int z)
{
    const ChunkJavaV2844::Section& s = in->sections[quint8(y >> 4)];
    if (!s.Y || !s.biomePalette || s.biomePalette->childCount == 0)
        return QByteArray();
    const int size = s.biomePalette->childCount;
    int p = 0;
    if (size > 1) {
        int bits = 0;
        while ((1 << bits) < size)
            ++bits;
        const int perLong = 64 / bits;
        const int cell = ((y & 15) / 4) * 16 + (z / 4) * 4 + x / 4;
        const QByteArray& longs = s.biomeData->data;
        const quint64 word = qFromBigEndian<quint64>(longs.constData() + 8 * (cell / perLong));
        p = int((word >> ((cell % perLong) * bits)) & ((quint64(1) << bits) - 1));
    }
    return static_cast<TagString*>(s.biomePalette->child(p))->value;
}

// A converted chunk of one world chunk into `targets`' first output.
std::unique_ptr<Chunk> convert(Chunk* input, ConversionTargets* targets, const ConversionOptions& options,
                               Chunk* prepared = nullptr)
{
    ChunkConverter conv(input, targets, options, false);
    std::unique_ptr<Chunk> out(conv.output);
    if (!out)
        return out;
    out->store();
    conv.prepared = prepared;
    conv.convertInput();
    delete conv.pendingTileEntities;
    return out;
}

} // namespace

class TestOutputHandlersEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;
    QString worldFolder;
    QVector<WorldChunk> chunks; // the finished chunks of region (0, 0) of the 1.20.5 world

private slots:
    void initTestCase()
    {
        BlockDatabase::setRendererFactories(nullptr, [] { return new FlatTopRenderer(); });
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        initConsoleRle();
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
    }
    void cleanupTestCase()
    {
        XMemCodecLoader::unload();
        fx.reset();
    }

    // The database's own states through the console writers: numbers from
    // the table, water kept for waterlogged input, stone and water topping
    // their columns, the biome's number.
    void consoleWithDatabase()
    {
        ChunkJavaV2844 in(0, 0, 0);
        in.versionInfo = versionInfoFromNumber(EDITION_JAVA, 3465);
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_PS3, 12);
        ConversionOptions options;
        options.addBedrock = false;
        ChunkConverter conv(&in, targets, options, false);
        std::unique_ptr<ChunkConsoleV12> out(static_cast<ChunkConsoleV12*>(conv.output));
        QVERIFY(out);
        out->store();

        const BlockState stone = HandlerFixture::nameStates("minecraft:stone", "", 0);
        const BlockState kelp = HandlerFixture::nameStates("minecraft:kelp", "", 1);
        const BlockState water = HandlerFixture::nameStates("minecraft:water", "level=0", 2);
        const BlockState stairs = HandlerFixture::nameStates("minecraft:oak_stairs", "facing=north,half=bottom", 3);
        conv.setBlock(&stone, 0, 0, 40, 0);
        conv.setBlock(&kelp, 0, 0, 41, 0);
        conv.setBlock(&water, 0, 0, 42, 0);
        conv.setBlock(&stairs, 1, 0, 10, 0);
        BlockState wetStairs = HandlerFixture::nameStates("minecraft:oak_stairs", "facing=north,half=bottom", 4);
        wetStairs.waterlogged = 1;
        conv.setBlock(&wetStairs, 2, 0, 10, 0);
        conv.setBiomes("minecraft:badlands", 3465, 0, 0, 0, 4, 4, 4);

        auto value = [&](const char* name, int x, int z, int y) {
            const auto* a = static_cast<TagByteArray*>(Chunk::findTag(out->level, name, Tag::BYTE_ARRAY));
            return qFromLittleEndian<quint16>(a->data.constData() + ((x * 16 + z) * 256 + y) * 2);
        };
        QCOMPARE(value("Blocks", 0, 0, 40), quint16(1 * 16));
        QCOMPARE(value("Blocks", 1, 0, 10), quint16(53 * 16 + 2));
        QCOMPARE(value("Blocks", 0, 0, 42), quint16(9 * 16));
        QCOMPARE(value("Liquid", 0, 0, 42), quint16(0));
        // Kelp has no console number: plain air.
        QCOMPARE(value("Blocks", 0, 0, 41), quint16(0));
        QCOMPARE(value("Liquid", 0, 0, 41), quint16(0));
        QCOMPARE(value("Blocks", 2, 0, 10), quint16(0x8000 + 53 * 16 + 2));
        QCOMPARE(value("Liquid", 2, 0, 10), quint16(0x0080));
        QCOMPARE(quint8(out->heightMap->data.at(0)), quint8(43));
        QCOMPARE(quint8(out->biomes->data.at(3 * 16 + 3)), quint8(37));
        QCOMPARE(quint8(out->biomes->data.at(4)), quint8(0));
    }

    // The map output with the database: tints from the biome table, a map
    // colour for every drawn state, waterlogged kelp drawn with water.
    void renderWithDatabase()
    {
        ChunkJavaV2844 in(0, 0, 0);
        in.versionInfo = versionInfoFromNumber(EDITION_JAVA, 3465);
        ChunkConverter conv(&in, fx->targets(EDITION_JAVA, EDITION_RENDER, 0), ConversionOptions(), false);
        std::unique_ptr<ChunkRenderable> out(static_cast<ChunkRenderable*>(conv.output));
        QVERIFY(out);
        const BlockState grass = HandlerFixture::nameStates("minecraft:grass_block", "snowy=false", 0);
        BlockState kelp = HandlerFixture::nameStates("minecraft:kelp", "", 1);
        kelp.waterlogged = 1;
        conv.setBlock(&grass, 2, 3, 64, 0);
        conv.setBlock(&kelp, 2, 3, 65, 0);
        conv.setBiomes("minecraft:badlands", 3465, 0, 0, 64, 4, 4, 4);

        const ChunkRenderable::BlockSection& s = out->blockSections[4];
        const BlockState* g = s.palette.at(s.indices[ChunkRenderable::blockIndex(2, 3, 64)]);
        const BlockState* k = s.palette.at(s.indices[ChunkRenderable::blockIndex(2, 3, 65)]);
        QCOMPARE(g->name, QByteArray("grass_block"));
        QVERIFY(g->mapColor > 0);
        QCOMPARE(k->name, QByteArray("kelp"));
        QCOMPARE(k->waterlogged, quint8(1));
        QVERIFY(!k->layers.isEmpty() && k->layers.first()->name == "water");
        QCOMPARE(out->tintsAt(2, 3, 64, nullptr).grass, 0xFFFF0000u);
        QCOMPARE(out->tintsAt(2, 3, 68, nullptr).grass, 0xFF91BD59u);
    }

    // Java 2844 chunks of a real world into both console layouts, lifted by
    // the depth fixer: every block the table maps comes back from the
    // written chunk 64 higher, and a save built from the chunks opens again
    // as a world.
    void javaToConsoleAndSave_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("version");
        QTest::newRow("Xbox 360, v11") << int(EDITION_X360) << 11;
        QTest::newRow("PlayStation 3, v12") << int(EDITION_PS3) << 12;
    }
    void javaToConsoleAndSave()
    {
        QFETCH(int, platform);
        QFETCH(int, version);
        if (vxltest::testDataDir().isEmpty())
            QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)");
        loadWorld();
        if (QTest::currentTestFailed())
            return;

        ConversionTableSet* targets = fx->targets(EDITION_JAVA, platform, version);
        const ConversionTableInterface* table = targets->tables.at(0).value(QStringLiteral("blocks"));
        QVERIFY(table);
        const ConsoleCodecs codecs = consoleCodecs(platform);
        QVERIFY(codecs.isValid());

        // The depth fixer lifts the world by 64 and lays a bedrock floor.
        ConversionOptions options;
        options.raise = true;
        options.addBedrock = true;

        const QString dir = vxltest::makeTempDir();
        const QString saveFile = dir + (platform == EDITION_X360 ? "/world.dat" : "/GAMEDATA");
        QMap<QString, QByteArray> written; // virtual path -> decompressed chunk
        int nonAir = 0;
        {
            ConsoleWorld save(dir, platform, true);
            vxltest::RealWorldSample sample(kFirstCompared);
            for (int i = 0; i < chunks.size(); i += kCompareStride) {
                const WorldChunk& wc = chunks.at(i);
                if (!sample.take(realworlds::javaChunkKinds(wc.nbt)))
                    continue;
                std::unique_ptr<Chunk> in(createChunk(wc.x, wc.z, 0, EDITION_JAVA, wc.nbt));
                QVERIFY(in && in->format == JAVA_2844);
                std::unique_ptr<Chunk> out(convert(in.get(), targets, options));
                QCOMPARE(out->format, quint8(version == 12 ? CONSOLE_V12 : CONSOLE_V8));
                const QByteArray bytes = out->serialize();
                QVERIFY(!bytes.isEmpty());

                std::unique_ptr<Chunk> back(createChunk(wc.x, wc.z, 0, platform, bytes));
                QVERIFY(back);
                QCOMPARE(back->version(), version);
                for (int x = 0; x < 16; ++x) {
                    for (int z = 0; z < 16; ++z) {
                        for (int y = 0; y < 256; ++y) {
                            std::unique_ptr<BlockState> source(in->blockAt(x, z, y - 64));
                            std::unique_ptr<BlockState> got(back->blockAt(x, z, y));
                            QVERIFY(got);
                            const QPair<int, int> want =
                                y == 0 ? qMakePair(7, 0) : expectedNumeric(table, source.get());
                            nonAir += want.first != 0 && y > 0;
                            if (qMakePair(got->numericId(), int(got->numericData())) != want)
                                QFAIL(qPrintable(QStringLiteral("chunk %1 %2 block %3 %4 %5 (%6): %7:%8, not %9:%10")
                                                     .arg(wc.x).arg(wc.z).arg(x).arg(z).arg(y)
                                                     .arg(QString::fromLatin1(source ? source->fullName() : "-"))
                                                     .arg(got->numericId()).arg(got->numericData())
                                                     .arg(want.first).arg(want.second)));
                        }
                    }
                }
                const QString path = VirtualWorldPath::consoleChunk(0, out->x, out->z);
                QVERIFY(save.writeFile(path, codecs.chunkCompressor(bytes, true, false), true));
                written.insert(path, bytes);
            }
            TagCompound levelDat;
            auto* data = new TagCompound("Data");
            data->addChild(new TagString("LevelName", QByteArray("Converted")));
            levelDat.addChild(data);
            QVERIFY(save.writeFile(QStringLiteral("level.dat"), NBTParser(false).serialize(&levelDat), true));
            QVERIFY(save.writeSave(saveFile));
        }
        QVERIFY(nonAir >= written.size() * 128); // the sample holds terrain (grass in most columns)

        ConsoleWorld reopened(dir, platform, false);
        QVERIFY(!reopened.isDamaged());
        QCOMPARE(reopened.saveFile(), saveFile);
        QVERIFY(reopened.hasFile(QStringLiteral("level.dat")));
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const QByteArray bytes = reopened.chunkDecompressor(reopened.readFile(it.key()));
            QCOMPARE(bytes, it.value());
        }
        QVERIFY(!written.isEmpty());
    }

    // Java 2844 chunks to the legacy Java layout, lifted by 64: the same
    // blocks, the biome of each column's lowest cell, and the inhabited time.
    void javaToLegacy()
    {
        if (vxltest::testDataDir().isEmpty())
            QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)");
        loadWorld();
        if (QTest::currentTestFailed())
            return;
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, 1343);
        const ConversionTableInterface* blocks = targets->tables.at(0).value(QStringLiteral("blocks"));
        const ConversionTableInterface* biomes = targets->tables.at(0).value(QStringLiteral("biomes"));
        QVERIFY(blocks && biomes);
        ConversionOptions options;
        options.raise = true;
        options.addBedrock = false;

        int nonAir = 0;
        int biomesSeen = 0;
        int sampled = 0;
        vxltest::RealWorldSample sample(kFirstCompared);
        for (int i = 0; i < chunks.size(); i += kCompareStride) {
            const WorldChunk& wc = chunks.at(i);
            if (!sample.take(realworlds::javaChunkKinds(wc.nbt)))
                continue;
            ++sampled;
            std::unique_ptr<Chunk> in(createChunk(wc.x, wc.z, 0, EDITION_JAVA, wc.nbt));
            auto* in2844 = static_cast<ChunkJavaV2844*>(in.get());
            std::unique_ptr<Chunk> out(convert(in.get(), targets, options));
            QVERIFY(out && out->format == JAVA_LEGACY);
            std::unique_ptr<Chunk> back(createChunk(wc.x, wc.z, 0, EDITION_JAVA, out->serialize()));
            QVERIFY(back && back->format == JAVA_LEGACY);
            auto* legacy = static_cast<ChunkJavaLegacy*>(back.get());
            legacy->parse();
            in2844->parse();

            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z) {
                    for (int y = 0; y < 256; ++y) {
                        std::unique_ptr<BlockState> source(in->blockAt(x, z, y - 64));
                        std::unique_ptr<BlockState> got(back->blockAt(x, z, y));
                        QVERIFY(got);
                        const QPair<int, int> want = expectedNumeric(blocks, source.get());
                        nonAir += want.first != 0;
                        if (qMakePair(got->numericId(), int(got->numericData())) != want)
                            QFAIL(qPrintable(QStringLiteral("chunk %1 %2 block %3 %4 %5: %6:%7, not %8:%9")
                                                 .arg(wc.x).arg(wc.z).arg(x).arg(z).arg(y)
                                                 .arg(got->numericId()).arg(got->numericData())
                                                 .arg(want.first).arg(want.second)));
                    }
                    ConversionTableInterface::Output entry;
                    int wantBiome = 0;
                    qint64 number = 0;
                    if (biomes->findOutputById(inputBiomeAt(in2844, x, -64, z), QByteArray(), in->version(), 255,
                                               &entry)
                        && decimalValue(entry.outId, &number) && number >= 0 && number <= 255)
                        wantBiome = int(number);
                    biomesSeen += wantBiome != 0;
                    QCOMPARE(int(quint8(legacy->Biomes->data.at(z * 16 + x))), wantBiome);
                }
            }
            QVERIFY(legacy->InhabitedTime);
            QCOMPARE(legacy->InhabitedTime->value, in2844->InhabitedTime ? in2844->InhabitedTime->value : 0);
        }
        QVERIFY(nonAir >= sampled * 256);
        QVERIFY(biomesSeen > 0);
    }

    // Every finished chunk of a region to the map's chunk: after the prepare
    // stage each of the 256 columns has a height and a top block with a map
    // colour.
    void regionToRenderChunks()
    {
        if (vxltest::testDataDir().isEmpty())
            QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)");
        loadWorld();
        if (QTest::currentTestFailed())
            return;
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_RENDER, 0);
        const qint16 minY = targets->versions.at(0).minY;
        ConversionOptions options;

        vxltest::RealWorldSample sample(kFirstChunks);
        for (const WorldChunk& wc : qAsConst(chunks)) {
            if (!sample.take(realworlds::javaChunkKinds(wc.nbt)))
                continue;
            std::unique_ptr<Chunk> in(createChunk(wc.x, wc.z, 0, EDITION_JAVA, wc.nbt));
            ChunkConverter prepare(in.get(), targets, options, true);
            std::unique_ptr<Chunk> prepared(prepare.convertInput());
            delete prepare.pendingTileEntities;
            QVERIFY(prepared && prepared->format == INTERNAL);

            std::unique_ptr<Chunk> out(convert(in.get(), targets, options, prepared.get()));
            QVERIFY(out && out->format == RENDERABLE);
            auto* map = static_cast<ChunkRenderable*>(out.get());
            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z) {
                    const qint16 height = map->heightMap[x * 16 + z];
                    if (height <= minY)
                        QFAIL(qPrintable(QStringLiteral("chunk %1 %2 column %3 %4 has no height")
                                             .arg(wc.x).arg(wc.z).arg(x).arg(z)));
                    const BlockState* top = nullptr;
                    for (int y = 2030; y >= -2032 && !top; --y) {
                        const ChunkRenderable::BlockSection& s = map->blockSections[ChunkRenderable::sectionOf(y)];
                        if (!s.present) {
                            y -= floorMod16(y); // skip the rest of the section
                            continue;
                        }
                        const BlockState* b = s.palette.value(s.indices[ChunkRenderable::blockIndex(x, z, y)]);
                        if (b && !b->isAir)
                            top = b;
                    }
                    if (!top || top->mapColor <= 0)
                        QFAIL(qPrintable(QStringLiteral("chunk %1 %2 column %3 %4 has no colour")
                                             .arg(wc.x).arg(wc.z).arg(x).arg(z)));
                }
            }
        }
    }

private:
    void loadWorld()
    {
        if (!chunks.isEmpty())
            return;
        const QString data = vxltest::testDataDir();
        worldFolder = vxltest::makeTempDir(QStringLiteral("java1205"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), worldFolder, &why),
                 qPrintable(why));
        chunks = regionChunks(worldFolder, 0, 0);
        QVERIFY(!chunks.isEmpty());
    }
};

} // namespace tst_outputhandlers_e2e

VXL_TEST_MAIN(tst_outputhandlers_e2e::TestOutputHandlersEndToEnd)
#include "tst_outputhandlers_e2e.moc"
