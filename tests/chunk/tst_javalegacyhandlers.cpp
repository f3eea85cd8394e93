// The Java Edition legacy handlers: the input walk over "Blocks"/"Add"/"Data",
// the numeric writer, ticks, the tile-entity companion and the script call.

#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkconvertermerge.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/conversionoptions.h"
#include "chunk/javalegacyhandlers.h"
#include "javahandlerstubs.h"
#include "lua/luaruntime.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QPointer>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_javalegacyhandlers {

using namespace javastub;

namespace {

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

TagByteArray* byteArray(TagCompound* parent, const char* name, int size)
{
    auto* a = add(parent, new TagByteArray(name));
    a->data = QByteArray(size, 0);
    return a;
}

TagCompound* tick(int x, int y, int z, int t, const QByteArray& i)
{
    auto* c = new TagCompound();
    add(c, new TagInt("x", x));
    add(c, new TagInt("y", y));
    add(c, new TagInt("z", z));
    add(c, new TagInt("t", t));
    add(c, new TagString("i", i));
    return c;
}

TagCompound* positioned(int x, int y, int z, const QByteArray& id)
{
    auto* c = new TagCompound();
    add(c, new TagString("id", id));
    add(c, new TagInt("x", x));
    add(c, new TagInt("y", y));
    add(c, new TagInt("z", z));
    return c;
}

// A legacy chunk at (cx, cz) with an empty Level; sections are added by the tests.
ChunkJavaLegacy* legacyInput(int cx, int cz, TagCompound** level)
{
    auto* chunk = new ChunkJavaLegacy(cx, cz, 0);
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", 1343));
    *level = add(root, new TagCompound("Level"));
    add(*level, new TagList("Sections"));
    chunk->setTag(root);
    return chunk;
}

TagCompound* addSection(TagCompound* level, int y)
{
    auto* sections = static_cast<TagList*>(Chunk::findTag(level, "Sections", Tag::LIST));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(y)));
    byteArray(s, "Blocks", 4096);
    byteArray(s, "Data", 2048);
    return s;
}

int nibbleAt(const QByteArray& a, int i)
{
    const quint8 b = quint8(a.at(i / 2));
    return (i & 1) ? b >> 4 : b & 15;
}

// Level's entity lists as "TileEntities:<count> Entities:<count>" (those present).
QString levelLists(const Chunk* output)
{
    auto* level = static_cast<TagCompound*>(Chunk::findTag(output->root, "Level", Tag::COMPOUND));
    QStringList got;
    for (const char* name : {"TileEntities", "Entities"}) {
        if (auto* list = static_cast<TagList*>(Chunk::findTag(level, name, Tag::LIST)))
            got << QStringLiteral("%1:%2").arg(name).arg(list->childCount);
    }
    return got.join(' ');
}

QString pendingPositions(const TagList* list)
{
    QStringList out;
    for (int i = 0; list && i < list->childCount; ++i) {
        const auto* c = static_cast<const TagCompound*>(list->child(i));
        out << QStringLiteral("%1,%2,%3")
                   .arg(Chunk::intValue(c, "x", -1))
                   .arg(Chunk::intValue(c, "y", -1))
                   .arg(Chunk::intValue(c, "z", -1));
    }
    return out.join(' ');
}

} // namespace

class TestJavaLegacyHandlers : public QObject
{
    Q_OBJECT

    VersionInfo legacy = versionInfoFromNumber(EDITION_JAVA, 1343);

private slots:
    // The numeric writer: range with and without raise, the split of ids
    // above 255 into "Blocks" and "Add", data 255 as 0, unknown blocks as air.
    void setBlockStoresNumericIds_data()
    {
        QTest::addColumn<bool>("raise");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("outId");
        QTest::addColumn<int>("outData");
        QTest::addColumn<int>("storedY"); // -1: nothing stored
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("add"); // -1: no "Add" array
        QTest::addColumn<int>("data");

        QTest::newRow("y 200 plain") << false << 200 << 1 << 2 << 200 << 1 << -1 << 2;
        QTest::newRow("y 200 raised past the top") << true << 200 << 1 << 2 << -1 << 0 << -1 << 0;
        QTest::newRow("y -64 raised to 0") << true << -64 << 1 << 2 << 0 << 1 << -1 << 2;
        QTest::newRow("y 256 out of range") << false << 256 << 1 << 2 << -1 << 0 << -1 << 0;
        QTest::newRow("id 300 data 5") << false << 10 << 300 << 5 << 10 << 44 << 1 << 5;
        QTest::newRow("data 255 stored as 0") << false << 10 << 35 << 255 << 10 << 35 << -1 << 0;
        QTest::newRow("unknown block becomes air") << false << 10 << -1 << 0 << 10 << 0 << -1 << 0;
    }
    void setBlockStoresNumericIds()
    {
        QFETCH(bool, raise);
        QFETCH(int, y);
        QFETCH(int, outId);
        QFETCH(int, outData);
        QFETCH(int, storedY);
        QFETCH(int, blocks);
        QFETCH(int, add);
        QFETCH(int, data);

        OneTarget t(legacy);
        if (outId >= 0)
            t.table.addBlock("7", numeric(quint16(outId), quint8(outData)));
        ChunkJavaLegacy input(0, 0, 0);
        ChunkConverter conv(&input, &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        QVERIFY(output && output->format == JAVA_LEGACY);
        output->store();
        conv.conversionContext.raise = raise;

        BlockState in(7, 0);
        in.cacheKey = 7 * 16;
        // Pre-mark every position so that "nothing stored" is visible.
        auto* out = static_cast<ChunkJavaLegacy*>(output.get());
        conv.setBlock(&in, 3, 4, qint16(y), 0);
        conv.setBlock(&in, 3, 4, qint16(y), 1); // other layers are ignored
        conv.setBlock(&in, 16, 4, qint16(y), 0); // outside the column grid

        int written = 0;
        for (const ChunkJavaLegacy::Section& s : out->sections)
            written += s.Blocks ? s.Blocks->data.count(char(0)) != 4096 : 0;
        if (storedY < 0 || blocks == 0) {
            QCOMPARE(written, 0);
            QVERIFY(!out->sections[0].Add);
            return;
        }
        const ChunkJavaLegacy::Section& s = out->sections[storedY >> 4];
        const int i = (storedY & 15) * 256 + 4 * 16 + 3;
        QCOMPARE(int(quint8(s.Blocks->data.at(i))), blocks);
        QCOMPARE(written, 1);
        if (add < 0)
            QVERIFY(!s.Add);
        else
            QCOMPARE(nibbleAt(s.Add->data, i), add);
        QCOMPARE(nibbleAt(s.Data->data, i), data);
    }

    // The conversion is made once per input key and section; the height map
    // follows the tag bits; a block with a tile entity is queued in the
    // input's frame (y back down by 64 with raise).
    void setBlockCachesHeightsAndQueues()
    {
        OneTarget t(legacy);
        const quint64 solid = quint64(1) << 57;
        const quint64 lightOnly = quint64(1) << 48; // opaque face mask, no kind bits
        const quint64 emitter = (quint64(1) << 54) | (quint64(1) << 55);
        const quint64 sky = quint64(1) << 54; // diffuses sky light: no height
        t.table.addBlock("1", numeric(1, 0, solid));
        t.table.addBlock("2", numeric(2, 0, lightOnly));
        t.table.addBlock("3", numeric(3, 0, emitter));
        t.table.addBlock("4", numeric(4, 0, sky));
        BlockState* chest = t.table.addBlock("54", numeric(54, 2));
        chest->tileEntity = "Chest";

        ChunkJavaLegacy input(2, -3, 0);
        ConversionOptions options;
        options.offsetX = 1;
        ChunkConverter conv(&input, &t.targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        auto* out = static_cast<ChunkJavaLegacy*>(output.get());

        auto place = [&](int id, int x, int z, int y) {
            BlockState b(quint16(id), 0);
            b.cacheKey = id * 16;
            conv.setBlock(&b, quint8(x), quint8(z), qint16(y), 0);
        };
        place(1, 0, 0, 10);
        place(1, 0, 0, 5); // lower: the height stays
        place(2, 1, 0, 20);
        place(3, 2, 0, 30);
        place(4, 3, 0, 40);
        const int callsAfterFirst = t.table.convertCalls;
        place(1, 5, 5, 11); // same section, same key: cached
        QCOMPARE(t.table.convertCalls, callsAfterFirst);
        place(1, 5, 5, 100); // another section converts again
        QCOMPARE(t.table.convertCalls, callsAfterFirst + 1);

        auto height = [&](int x, int z) { return out->HeightMap->getInt((z * 16 + x) * 4); };
        QCOMPARE(height(0, 0), 11);
        QCOMPARE(height(1, 0), 21);
        QCOMPARE(height(2, 0), 31);
        QCOMPARE(height(3, 0), 0);
        QCOMPARE(height(5, 5), 101);

        QVERIFY(!conv.pendingTileEntities);
        conv.conversionContext.raise = true;
        place(54, 7, 8, 0);
        QVERIFY(conv.pendingTileEntities);
        // Output chunk x = 2 - 1; the queue adds the offset back: world x 2 * 16 + 7.
        QCOMPARE(pendingPositions(conv.pendingTileEntities), QStringLiteral("39,0,-40"));
        delete conv.pendingTileEntities;
    }

    // The input walk: order, keys, air after the first block only, "Add",
    // biomes by column, ticks at world positions less the offset (only with
    // tileTicks), the inhabited time, and the entity hand-over.
    void convertInputWalksTheChunk()
    {
        TagCompound* level = nullptr;
        std::unique_ptr<ChunkJavaLegacy> input(legacyInput(1, 2, &level));
        TagCompound* s0 = addSection(level, 0);
        auto* blocks = static_cast<TagByteArray*>(Chunk::findTag(s0, "Blocks", Tag::BYTE_ARRAY));
        auto* data = static_cast<TagByteArray*>(Chunk::findTag(s0, "Data", Tag::BYTE_ARRAY));
        blocks->data[10] = 1; // x 10, z 0, y 0
        data->data[5] = char(0x30);  // index 11 high nibble: data 3 for the air there (unused)
        blocks->data[300] = char(44); // x 12, z 2, y 1
        auto* addArray = byteArray(s0, "Add", 2048);
        addArray->data[150] = char(0x01); // index 300 low nibble: id 44 + 256
        data->data[150] = char(0x05);
        addSection(level, 3); // all air: no calls at all
        TagCompound* bad = addSection(level, 5);
        static_cast<TagByteArray*>(Chunk::findTag(bad, "Data", Tag::BYTE_ARRAY))->data.resize(100);
        static_cast<TagByteArray*>(Chunk::findTag(bad, "Blocks", Tag::BYTE_ARRAY))->data.fill(1);

        auto* biomes = byteArray(level, "Biomes", 256);
        biomes->data[0] = char(200);
        biomes->data[17] = 3;
        auto* ticks = add(level, new TagList("TileTicks"));
        add(ticks, tick(16 + 4, 70, 32 + 5, -2, "minecraft:water"));
        auto* incomplete = add(ticks, tick(0, 0, 0, 0, "minecraft:lava"));
        incomplete->removeChild(0); // no "x": skipped
        add(level, new TagLong("InhabitedTime", 1234));
        add(level, new TagList("TileEntities"));

        OneTarget t(legacy);
        ConversionOptions options;
        options.tileTicks = true;
        options.offsetX = 1;
        ChunkConverter conv(input.get(), &t.targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        conv.outputSlots = Recorder::outputs();
        Recorder::calls().clear();
        QCOMPARE(conv.convertInput(), output.get());

        const QVector<Call>& calls = Recorder::calls();
        QCOMPARE(Recorder::count('S'), 2);
        // Section 0: air from index 11 to 4095 (but 300) is cleared, air before index 10 is not.
        QCOMPARE(Recorder::count('C'), 4096 - 11 - 1);
        QCOMPARE(calls.at(0).kind, 'S');
        QCOMPARE(calls.at(0).text, QByteArray("1"));
        QCOMPARE(calls.at(0).x, 10);
        QCOMPARE(calls.at(0).cacheKey, 16);
        QCOMPARE(calls.at(1).kind, 'C');
        QCOMPARE(calls.at(1).x, 11);
        const Call* add300 = nullptr;
        for (const Call& c : calls)
            if (c.kind == 'S' && c.text == "300")
                add300 = &c;
        QVERIFY(add300);
        QCOMPARE(add300->x, 12);
        QCOMPARE(add300->z, 2);
        QCOMPARE(add300->y, 1);
        QCOMPARE(add300->cacheKey, 300 * 16 + 5);

        QCOMPARE(Recorder::count('B'), 256);
        const Call* firstBiome = nullptr;
        const Call* biome17 = nullptr;
        for (const Call& c : calls) {
            if (c.kind != 'B')
                continue;
            if (!firstBiome)
                firstBiome = &c;
            if (c.x == 1 && c.z == 1)
                biome17 = &c;
        }
        QCOMPARE(firstBiome->text, QByteArray("200"));
        QCOMPARE(firstBiome->c, 256);
        QCOMPARE(firstBiome->a, 1);
        QCOMPARE(biome17->text, QByteArray("3"));

        QCOMPARE(Recorder::count('T'), 1);
        for (const Call& c : calls) {
            if (c.kind != 'T')
                continue;
            QCOMPARE(c.text, QByteArray("minecraft:water"));
            QCOMPARE(c.x, 20 - 16); // less one chunk of offset
            QCOMPARE(c.z, 37);
            QCOMPARE(c.y, 70);
            QCOMPARE(c.a, -2);
        }
        QCOMPARE(Recorder::count('I'), 1);
        // Empty lists give an empty compound, which never reaches the script.
        QCOMPARE(Recorder::count('E'), 0);
        QCOMPARE(calls.last().kind, 'F');
    }

    // Without tileTicks no tick is handed on; entity lists reach the handler
    // as copies under their own names.
    void convertInputHandsEntitiesOver()
    {
        TagCompound* level = nullptr;
        std::unique_ptr<ChunkJavaLegacy> input(legacyInput(0, 0, &level));
        auto* ticks = add(level, new TagList("TileTicks"));
        add(ticks, tick(1, 2, 3, 4, "minecraft:water"));
        auto* entities = add(level, new TagList("Entities"));
        add(entities, positioned(1, 2, 3, "minecraft:pig"));
        auto* tiles = add(level, new TagList("TileEntities"));
        add(tiles, positioned(4, 5, 6, "minecraft:chest"));

        OneTarget t(legacy);
        ConversionOptions options;
        options.tileTicks = false;
        ChunkConverter conv(input.get(), &t.targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        conv.outputSlots = Recorder::outputs();
        Recorder::calls().clear();
        conv.convertInput();
        QCOMPARE(Recorder::count('T'), 0);
        QCOMPARE(Recorder::count('E'), 1);
        for (const Call& c : Recorder::calls())
            if (c.kind == 'E')
                QCOMPARE(c.names, QByteArray("Entities,TileEntities"));
        // The input keeps its own lists.
        QCOMPARE(entities->childCount, 1);
        QCOMPARE(tiles->childCount, 1);
    }

    // The shared companion: queued tile entities join the input's list
    // unless one stands at the same position; incomplete ones are skipped;
    // nothing queued leaves the input alone.
    void mergeTileEntitiesSkipsTakenPositions()
    {
        TagCompound* level = nullptr;
        std::unique_ptr<ChunkJavaLegacy> input(legacyInput(0, 0, &level));
        OneTarget t(legacy);
        ChunkConverter conv(input.get(), &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);

        conv.mergeTileEntities();
        QVERIFY(!Chunk::findTag(level, "TileEntities", Tag::LIST));

        conv.queueTileEntity("Chest", 1, 2, 3);
        conv.queueTileEntity("Furnace", 4, 5, 6);
        conv.queueTileEntity("Chest", 4, 5, 6); // the same place twice
        std::unique_ptr<TagList> pending(conv.pendingTileEntities);
        auto* noY = new TagCompound();
        add(noY, new TagInt("x", 9));
        add(noY, new TagInt("z", 9));
        add(pending.get(), noY);

        auto* tiles = add(level, new TagList("TileEntities"));
        add(tiles, positioned(1, 3, 2, "minecraft:chest"));
        conv.mergeTileEntities();
        QCOMPARE(pendingPositions(tiles), QStringLiteral("1,3,2 4,6,5"));
        const auto* merged = static_cast<const TagCompound*>(tiles->child(1));
        QCOMPARE(static_cast<TagString*>(Chunk::findTag(merged, "VXL_QueuedTileEntity", Tag::STRING))->value,
                 QByteArray("Furnace"));
        QVERIFY(merged != pending->child(1)); // a copy
        conv.pendingTileEntities = nullptr;
    }

    // The script sees (compound, context); the lists it returns land in
    // "Level"; a failing or missing function leaves the output alone and
    // does not leak the compound.
    void convertEntitiesRunsTheScript_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("expect"); // names of Level's lists, or "" for none

        QTest::newRow("returns both") << QByteArray(
            "function ConvertChunk(c, ctx)\n"
            "  if ctx.xOffset ~= 3 or ctx.versionOut ~= 1343 then error('context') end\n"
            "  return c\n"
            "end\n")
                                      << QStringLiteral("TileEntities:1 Entities:2");
        QTest::newRow("returns only entities") << QByteArray(
            "function ConvertChunk(c, ctx)\n"
            "  c:removeChild(1)\n"
            "  return c\n"
            "end\n")
                                               << QStringLiteral("TileEntities:0 Entities:2");
        QTest::newRow("fails") << QByteArray("function ConvertChunk(c, ctx) error('no') end\n") << QString();
        QTest::newRow("missing") << QByteArray("x = 1\n") << QString();
        QTest::newRow("returns nothing") << QByteArray("function ConvertChunk(c, ctx) end\n") << QString();
    }
    void convertEntitiesRunsTheScript()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expect);

        const QString dir = vxltest::makeTempDir();
        LuaRuntime runtime(dir, false, true);
        QVERIFY(runtime.runScript(script));
        runtime.error = true; // an earlier failure must not hide this call's result
        TestHost host(&runtime);

        ChunkJavaLegacy input(0, 0, 0);
        OneTarget t(legacy);
        ConversionOptions options;
        options.offsetX = 3;
        ChunkConverter conv(&input, &t.targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        conv.context = &host;

        auto* compound = new TagCompound();
        auto* entities = add(compound, new TagList("Entities"));
        add(entities, positioned(0, 0, 0, "minecraft:cow"));
        add(entities, positioned(1, 0, 0, "minecraft:cow"));
        auto* tiles = add(compound, new TagList("TileEntities"));
        add(tiles, positioned(2, 0, 0, "minecraft:chest"));
        conv.convertEntities(compound);

        QCOMPARE(levelLists(output.get()), expect);
        QVERIFY(runtime.error); // the earlier failure is still on record
        // The output serialises and the tree holds one list of each name.
        QVERIFY(!output->serialize().isEmpty());
    }

    // A host that skips empty chunks is not called for one whose lists are
    // all empty, and the output gets the same lists as from the call.
    void emptyChunksLeaveTheScriptOut_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<int>("entities"); // entities in the input's list; -1 no list
        QTest::addColumn<bool>("called");
        QTest::addColumn<QString>("expect");

        QTest::newRow("skips, empty") << true << 0 << false << QStringLiteral("TileEntities:0 Entities:0");
        QTest::newRow("skips, no entity list") << true << -1 << false << QStringLiteral("TileEntities:0 Entities:0");
        QTest::newRow("skips, an entity") << true << 1 << true << QStringLiteral("TileEntities:0 Entities:1");
        QTest::newRow("calls, empty") << false << 0 << true << QStringLiteral("TileEntities:0 Entities:0");
    }
    void emptyChunksLeaveTheScriptOut()
    {
        QFETCH(bool, skip);
        QFETCH(int, entities);
        QFETCH(bool, called);
        QFETCH(QString, expect);

        const QString dir = vxltest::makeTempDir();
        LuaRuntime runtime(dir, false, true);
        QVERIFY(runtime.runScript("function ConvertChunk(c, ctx) Called = true; return c end\n"));
        TestHost host(&runtime);
        host.skipEmpty = skip;

        ChunkJavaLegacy input(0, 0, 0);
        OneTarget t(legacy);
        ChunkConverter conv(&input, &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        conv.context = &host;

        auto* compound = new TagCompound();
        add(compound, new TagList("TileEntities"));
        if (entities >= 0) {
            auto* list = add(compound, new TagList("Entities"));
            for (int i = 0; i < entities; ++i)
                add(list, positioned(i, 0, 0, "minecraft:cow"));
        }
        QPointer<TagCompound> watch(compound);
        conv.convertEntities(compound);
        QCOMPARE(runtime.globalIsTrue("Called"), called);
        QVERIFY(!runtime.hasError());

        QCOMPARE(levelLists(output.get()), expect);
        runtime.close();
        QVERIFY(!watch);
    }
};

} // namespace tst_javalegacyhandlers

VXL_TEST_MAIN(tst_javalegacyhandlers::TestJavaLegacyHandlers)
#include "tst_javalegacyhandlers.moc"
