// The Convert stage in the pipeline: outputs per chunk, the entities chunk
// of Java Edition outputs, the console-to-console copy, border cells, and
// the owner's part in ending an area.

#include "areafixture.h"
#include "../chunk/handlerfixture.h"

#include "chunk/chunkformat.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkfactory.h"
#include "chunk/conversiontargets.h"
#include "conversion/chunktaskconvert.h"
#include "conversion/chunktaskload.h"
#include "conversion/conversionmetatypes.h"
#include "scripting/luascriptingconverters.h"
#include "world/consolecodec.h"

#include <QThreadPool>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_areaconvert {

using namespace areatest;

namespace {

// An owner that holds every finished chunk until told to let them go.
class HoldingOwner : public QObject
{
    Q_OBJECT
public:
    explicit HoldingOwner(AreaProcessor* processor)
    {
        connect(processor, &AreaProcessor::chunkFinished, this, &HoldingOwner::chunkFinished);
        connect(processor, &AreaProcessor::finished, this, &HoldingOwner::areaFinished, Qt::QueuedConnection);
    }
    QVector<int> held;
    QList<ErrorStatus> ends;
public slots:
    void chunkFinished(int index, AreaDelegator*) { held << index; }
    void areaFinished(const ErrorStatus& s) { ends << s; }
};

TagCompound* entityList(TagCompound* parent, const char* name, int count)
{
    auto* list = new TagList(name);
    for (int i = 0; i < count; ++i) {
        auto* e = new TagCompound();
        e->addChild(new TagString("id", "minecraft:cow"));
        list->addChild(e);
    }
    parent->addChild(list);
    return parent;
}

void fillJavaWorld(MemoryWorld& world, int x1, int x2, int z1, int z2)
{
    const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "minecraft:full", 1)));
    for (int x = x1 - 1; x <= x2; ++x)
        for (int z = z1 - 1; z <= z2; ++z)
            world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
}

} // namespace

class TestAreaConvert : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;

private slots:
    void initTestCase()
    {
        registerConversionEngineMetaTypes();
        registerScriptingConverters();
        fx = std::make_unique<HandlerFixture>();
        QVERIFY(fx->ok());
    }
    void cleanupTestCase() { fx.reset(); }

    void splitEntities_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("entities"); // -1: no list at all
        QTest::addColumn<bool>("split");
        QTest::newRow("2844, two") << int(JAVA_2844) << 3465 << 2 << true;
        QTest::newRow("1451 from 2689, one") << int(JAVA_1451) << 2730 << 1 << true;
        QTest::newRow("1451 at 2689") << int(JAVA_1451) << 2689 << 3 << true;
        QTest::newRow("1451 before 2689") << int(JAVA_1451) << 2688 << 3 << false;
        QTest::newRow("empty list") << int(JAVA_2844) << 3465 << 0 << false;
        QTest::newRow("no list") << int(JAVA_2844) << 3465 << -1 << false;
    }
    void splitEntities()
    {
        QFETCH(int, format);
        QFETCH(int, version);
        QFETCH(int, entities);
        QFETCH(bool, split);
        std::unique_ptr<Chunk> output;
        if (format == JAVA_2844)
            output.reset(new ChunkJavaV2844(-3, 70, 1));
        else
            output.reset(new ChunkJavaV1451(-3, 70, 1));
        output->versionInfo = versionInfoFromNumber(0, version);
        auto* root = new TagCompound();
        root->addChild(new TagInt("DataVersion", version));
        TagCompound* parent = root;
        if (format == JAVA_1451) {
            parent = new TagCompound("Level");
            root->addChild(parent);
        }
        const char* name = format == JAVA_2844 ? "entities" : "Entities";
        if (entities >= 0)
            entityList(parent, name, entities);
        output->setTag(root);

        std::unique_ptr<Chunk> e(ChunkTaskConvert::splitEntities(output.get()));
        QCOMPARE(e != nullptr, split);
        if (!split) {
            QCOMPARE(Chunk::findTag(parent, name, Tag::LIST) != nullptr, entities >= 0);
            return;
        }
        // The terrain chunk keeps none; the entities chunk holds them all.
        QVERIFY(!Chunk::findTag(parent, name, Tag::LIST));
        QCOMPARE(int(e->format), format);
        QCOMPARE(e->x, -3);
        QCOMPARE(e->z, 70);
        QCOMPARE(int(e->dimension), 1);
        QCOMPARE(e->versionInfo.version, version);
        QCOMPARE(e->root->childCount, 3);
        QCOMPARE(e->root->child(0)->name, QByteArray("DataVersion"));
        QCOMPARE(static_cast<TagInt*>(e->root->child(0))->value, version);
        QCOMPARE(e->root->child(1)->name, QByteArray("Entities"));
        QCOMPARE(e->root->child(1)->type, Tag::LIST);
        QCOMPARE(static_cast<TagList*>(e->root->child(1))->childCount, entities);
        QCOMPARE(e->root->child(2)->name, QByteArray("Position"));
        auto* position = static_cast<TagIntArray*>(e->root->child(2));
        QCOMPARE(position->type, Tag::INT_ARRAY);
        QCOMPARE(position->data, QByteArray::fromHex("fffffffd00000046")); // [-3, 70], big-endian ints
        // It serialises as a chunk of its own.
        QVERIFY(!e->serialize().isEmpty());
    }

    void outputsPerChunkAndTheOwnersPart()
    {
        // A 3 x 3 area to Bedrock with every stage of a Bedrock conversion:
        // nine outputs, one per inner chunk, none for the border; the area
        // stays open until the owner has moved every chunk on.
        MemoryWorld world(0);
        fillJavaWorld(world, 0, 3, 0, 3);
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        AreaProcessor processor(&world, targets, ConversionOptions());
        HoldingOwner owner(&processor);
        processor.owner = &owner;
        AreaDelegator d(makeArea(0, 3, 0, 3), QThreadPool::globalInstance()->maxThreadCount(), 1.0, 1, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_CONVERT, STAGE_CLEAN});
        AreaDelegator* area = &d;
        QMetaObject::invokeMethod(&processor, "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, area));
        QTRY_COMPARE_WITH_TIMEOUT(owner.held.size(), qMin(9, d.maxTasks), 60000);
        // Nothing more can end while the owner holds the chunks.
        QVERIFY(processor.isRunning());
        QVERIFY(owner.ends.isEmpty());
        QVERIFY(!d.finished.load());
        int taken = 0;
        while (taken < 9) {
            QTRY_VERIFY_WITH_TIMEOUT(!owner.held.isEmpty(), 60000);
            const int index = owner.held.takeFirst();
            QVERIFY(!d.isBorder(index));
            ChunkEntry* e = d.entry(index);
            QCOMPARE(e->outputs.size(), 1);
            QCOMPARE(int(e->outputs.at(0)->format), int(BEDROCK));
            QVERIFY(!e->input);
            QVERIFY(e->prepared); // freed by Clean, after the owner
            QCOMPARE(int(d.state(index)), 7);
            QVERIFY(owner.ends.isEmpty());
            d.advanceState(index);
            ++taken;
        }
        QTRY_COMPARE_WITH_TIMEOUT(owner.ends.size(), 1, 60000);
        QCOMPARE(owner.ends.at(0), ErrorStatus(1, QString()));
        QVERIFY(owner.held.isEmpty());
        for (int i = 0; i < d.width * d.height; ++i) {
            QCOMPARE(int(d.state(i)), 10);
            QVERIFY(!d.entry(i)->input);
            QVERIFY(!d.entry(i)->prepared);
            QCOMPARE(d.entry(i)->outputs.size(), d.isBorder(i) ? 0 : 1); // the owner here leaves them
        }
    }

    void lightStageRunsWithNeighbours()
    {
        // The full console-output list (Prepare and Light): every inner chunk
        // comes out once, the area ends.
        MemoryWorld world(0);
        fillJavaWorld(world, 0, 4, 0, 3);
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        AreaProcessor processor(&world, targets, ConversionOptions());
        Owner owner(&processor);
        processor.owner = &owner;
        AreaDelegator d(makeArea(0, 4, 0, 3), 3, 1.0, 2, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_LIGHT, STAGE_CONVERT, STAGE_CLEAN});
        QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
        QCOMPARE(owner.chunksFinished, 12);
        QCOMPARE(owner.outputs.size(), 12);
        QCOMPARE(d.gridBytes(), QByteArray(d.width * d.height, char(12)));
    }

    void javaOutputSplitsEntities_data()
    {
        QTest::addColumn<int>("outputVersion");
        QTest::addColumn<int>("entities"); // in the entities file of chunk (1, 1)
        QTest::addColumn<int>("outputs");
        QTest::newRow("2730 with entities") << 2730 << 2 << 2;
        QTest::newRow("2730 without") << 2730 << 0 << 1;
        QTest::newRow("2586 keeps them inside") << 2586 << 2 << 1;
    }
    void javaOutputSplitsEntities()
    {
        QFETCH(int, outputVersion);
        QFETCH(int, entities);
        QFETCH(int, outputs);
        MemoryWorld world(0);
        const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(2730, "full")));
        for (int x = 0; x <= 2; ++x)
            for (int z = 0; z <= 2; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
        if (entities > 0)
            world.files.insert(ChunkTaskLoad::recordPath(0, 1, 1, 0, true),
                               regionRecord(2, zlibBytes(entitiesNbt(entities))));
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, outputVersion);
        AreaProcessor processor(&world, targets, ConversionOptions());
        Owner owner(&processor);
        processor.owner = &owner;
        AreaDelegator d(makeArea(1, 2, 1, 2), 4, 1.0, 0, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_CONVERT, STAGE_CLEAN});
        QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
        const QVector<Chunk*> out = owner.outputs.value(qMakePair(1, 1));
        QCOMPARE(out.size(), outputs);
        QCOMPARE(out.at(0)->versionInfo.version, outputVersion);
        if (outputs == 2) {
            Chunk* e = out.at(1);
            QCOMPARE(e->x, 1);
            QCOMPARE(e->z, 1);
            std::unique_ptr<TagCompound> root(NBTParser(false).parse(e->serialize()));
            QVERIFY(root);
            QCOMPARE(Chunk::intValue(root.get(), "DataVersion", -1), outputVersion);
            auto* list = static_cast<TagList*>(Chunk::findTag(root.get(), "Entities", Tag::LIST));
            QVERIFY(list);
            QCOMPARE(list->childCount, entities);
            auto* position = static_cast<TagIntArray*>(Chunk::findTag(root.get(), "Position", Tag::INT_ARRAY));
            QVERIFY(position);
            QCOMPARE(position->data, QByteArray::fromHex("0000000100000001"));
            // The terrain record keeps none.
            std::unique_ptr<TagCompound> terrain(NBTParser(false).parse(out.at(0)->serialize()));
            QVERIFY(terrain);
            auto* level = static_cast<TagCompound*>(Chunk::findTag(terrain.get(), "Level", Tag::COMPOUND));
            auto* kept = level ? static_cast<TagList*>(Chunk::findTag(level, "Entities", Tag::LIST)) : nullptr;
            QVERIFY(!kept || kept->childCount == 0);
        }
    }

    void consoleToConsole_data()
    {
        QTest::addColumn<int>("targetVersion");
        QTest::addColumn<bool>("copied");
        QTest::newRow("same version: the tree is copied") << 6 << true;
        QTest::newRow("another version: converted") << 12 << false;
    }
    void consoleToConsole()
    {
        QFETCH(int, targetVersion);
        QFETCH(bool, copied);
        auto* root = new TagCompound();
        auto* level = new TagCompound("Level");
        level->addChild(new TagInt("xPos", 1));
        level->addChild(new TagInt("zPos", 1));
        level->addChild(new TagString("VXL_Marker", "kept as it is"));
        auto* tiles = new TagList("TileEntities");
        auto* chest = new TagCompound();
        chest->addChild(new TagString("id", "Chest"));
        tiles->addChild(chest);
        level->addChild(tiles);
        root->addChild(level);
        const QByteArray nbt = serializeRoot(root);

        MemoryWorld world(WorldAccess::WIIU);
        for (int x = 0; x <= 2; ++x)
            for (int z = 0; z <= 2; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(WorldAccess::WIIU, x, z, 0, false),
                                   compressChunkWiiU(nbt, false, false));
        ConversionTargets targets;
        targets.versions << versionInfoFromNumber(EDITION_WIIU, targetVersion);
        targets.tables.resize(1);
        AreaProcessor processor(&world, &targets, ConversionOptions());
        Owner owner(&processor);
        AreaDelegator d(makeArea(1, 2, 1, 2), 4, 1.0, 0, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_LIGHT, STAGE_CONVERT, STAGE_CLEAN});
        QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
        QCOMPARE(owner.chunksFinished, 1);
        const QVector<Chunk*> outputs = owner.outputs.value(qMakePair(1, 1));
        QCOMPARE(outputs.size(), 1);
        // The input as the chunk factory builds it.
        std::unique_ptr<Chunk> expected(createChunk(1, 1, 0, WorldAccess::WIIU, nbt));
        QVERIFY(expected);
        const QByteArray expectedTree = NBTParser(false).serialize(expected->root);
        const QByteArray outputTree = NBTParser(false).serialize(outputs.at(0)->root);
        QCOMPARE(outputTree == expectedTree, copied);
        QCOMPARE(outputTree.contains("kept as it is"), copied);
        QVERIFY(outputs.at(0)->root != expected->root);
    }

    void convertCountsScriptHostsPerThread()
    {
        // Every pool thread that converted has one host; they go with the
        // processor and nothing is left behind.
        MemoryWorld world(0);
        fillJavaWorld(world, 0, 6, 0, 6);
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
        vxltest::LogCapture capture;
        {
            AreaProcessor processor(&world, targets, ConversionOptions());
            Owner owner(&processor);
            processor.owner = &owner;
            AreaDelegator d(makeArea(0, 6, 0, 6), 4, 1.0, 0, 0);
            addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_CONVERT, STAGE_CLEAN});
            QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
            QCOMPARE(owner.chunksFinished, 36);
            const int hosts = AreaProcessor::liveContextCount();
            QVERIFY(hosts >= 1);
            QVERIFY(hosts <= processor.pool->maxThreadCount());
        }
        QCOMPARE(AreaProcessor::liveContextCount(), 0);
        QVERIFY(!capture.contains(QStringLiteral("Converter script failed to start!")));
    }
};

} // namespace tst_areaconvert

VXL_TEST_MAIN(tst_areaconvert::TestAreaConvert)
#include "tst_areaconvert.moc"
