/*
 * Exercises the Bedrock input walk by building Bedrock chunk tag trees by hand and checking what
 * reaches recording output slots. BedrockInput, paletteEntry and chestEntity assemble the Level
 * compound, its sections, palettes, packed indices and level records. Run hands that chunk to a
 * ChunkConverter whose slots are RecordingSlots, calls convertInput and keeps the chunk it
 * returns. Tests then read the recorded calls by slot: 2 setBlock, 3 clearBlock, 4 setBiomes, 6
 * scheduled ticks, 7 entities, 8 finish and 1 the tile-entity merge. A few tests call readData3D
 * and readPackedIndex directly, and data3D checks the walk against a Python script's description
 * of the bytes it wrote. The recorders reach their RecordingSlots through one static pointer, so
 * only one Run may live at a time.
 */
#include "chunk/bedrockinputhandler.h"
#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "nbt/tags.h"
#include "recordingslots.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_bedrockinputhandler {

namespace {

// Wraps the new tag in a QSharedPointer for appendNew and returns it with its own type, so that a
// builder can create, attach and keep filling a child in one expression.
template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

// A palette compound. `states` is "prefix_key=value,..." with the prefixes
// 8_ (STRING), 3_ (INT) and 1_ (BYTE); null leaves the compound without
// "states"; `val` >= 0 adds a SHORT "val".
TagCompound* paletteEntry(const QByteArray& name, const char* states, int val = -1)
{
    auto* entry = new TagCompound();
    add(entry, new TagString("name", name));
    if (states) {
        auto* s = add(entry, new TagCompound("states"));
        for (const QByteArray& part : QByteArray(states).split(',')) {
            // An empty `states` text splits into one empty part, so "" yields an empty "states"
            // compound rather than none.
            if (part.isEmpty())
                continue;
            // Each part is split at '=' after its two-character prefix: in "8_stone_type=stone"
            // the '=' is at 12, giving key "stone_type" and the string "stone"; any prefix other
            // than 8_ and 3_ falls through to a byte.
            const int eq = part.indexOf('=');
            const QByteArray key = part.mid(2, eq - 2);
            const QByteArray value = part.mid(eq + 1);
            if (part.startsWith("8_"))
                add(s, new TagString(key, value));
            else if (part.startsWith("3_"))
                add(s, new TagInt(key, value.toInt()));
            else
                add(s, new TagByte(key, qint8(value.toInt())));
        }
        // The version int is written only together with "states"; an entry built with null states
        // carries just its name and, if given, "val".
        add(entry, new TagInt("version", 17959425));
    }
    if (val >= 0)
        add(entry, new TagShort("val", qint16(val)));
    return entry;
}

// A Bedrock chunk built as the tree its reader makes, so that each test
// states exactly the records it needs.
struct BedrockInput
{
    ChunkBedrock chunk;
    TagCompound* level = nullptr;
    TagList* sections = nullptr;

    // A negative chunkVersion leaves "Version" out of Level, which terrainLegacy needs for its old
    // layout.
    explicit BedrockInput(quint8 dim = 0, int chunkVersion = 40) : chunk(0, 0, dim)
    {
        level = add(chunk.root, new TagCompound("Level"));
        if (chunkVersion >= 0)
            add(level, new TagByte("Version", qint8(chunkVersion)));
    }

    TagCompound* section(int y, int version)
    {
        // "Sections" is created on the first call only, so every later section is appended to the
        // same list.
        if (!sections)
            sections = add(level, new TagList("Sections"));
        auto* s = add(sections, new TagCompound());
        // Y is stored as a signed byte, so section -4 reads back as the sub-chunk keyed
        // quint8(-4), which singleStateLayer looks up.
        add(s, new TagByte("Y", qint8(y)));
        add(s, new TagByte("Version", qint8(version)));
        return s;
    }

    // A layer of `palette` with the given indices (x*256 + z*16 + y), or
    // without "BlockStates" when `indices` is empty.
    static void layer(TagCompound* section, const QVector<TagCompound*>& palette, const QVector<quint16>& indices)
    {
        // Reusing an existing "BlockStorages" list makes the second call on a section add layer 1,
        // the water layer of the waterLayer tests.
        auto* storages = static_cast<TagList*>(Chunk::findTag(section, "BlockStorages", Tag::LIST));
        if (!storages)
            storages = add(section, new TagList("BlockStorages"));
        auto* storage = add(storages, new TagCompound());
        auto* p = add(storage, new TagList("Palette"));
        for (TagCompound* e : palette)
            add(p, e);
        if (!indices.isEmpty()) {
            auto* words = add(storage, new TagIntArray("BlockStates"));
            // The palette size decides the bit width; the null out-pointer means the chosen width
            // is not wanted here.
            words->data = ChunkBedrock::packBlockIndices(indices.constData(), palette.size(), nullptr);
        }
    }

    // Writes the old sub-chunk form: one id byte per block in x, z, y order and one data nibble
    // per block, two to a byte.
    static void legacy(TagCompound* section, const QByteArray& blocks, const QByteArray& data)
    {
        auto* b = add(section, new TagByteArray("Blocks"));
        b->data = blocks;
        auto* d = add(section, new TagByteArray("Data"));
        d->data = data;
    }

    // Used for level records such as Data2D, Data3D and TerrainLegacy.
    TagByteArray* bytes(const char* name, const QByteArray& value)
    {
        auto* t = add(level, new TagByteArray(name));
        t->data = value;
        return t;
    }

    TagList* list(const char* name)
    {
        auto* l = add(level, new TagList(name));
        l->listType = Tag::COMPOUND;
        return l;
    }
};

// Local index with y innermost, as the layers and the recorded walk order use it; for example (1,
// 2, 3) gives 256 + 32 + 3 = 291.
int blockIndex(int x, int z, int y)
{
    return x * 256 + z * 16 + y;
}

// A chest tile entity; `pair` false leaves out the partner.
TagCompound* chestEntity(int x, int y, int z, bool pair, int px, int pz, int lead)
{
    // Coordinates are world coordinates, so a test on a chunk at x 1 adds 16; "pairlead" is always
    // written, the partner only when `pair` holds.
    auto* e = new TagCompound();
    add(e, new TagString("id", "Chest"));
    add(e, new TagInt("x", x));
    add(e, new TagInt("y", y));
    add(e, new TagInt("z", z));
    add(e, new TagByte("pairlead", qint8(lead)));
    if (pair) {
        add(e, new TagInt("pairx", px));
        add(e, new TagInt("pairz", pz));
    }
    return e;
}

// Runs the Bedrock input walk with recording output slots.
struct Run
{
    RecordingSlots rec;
    Chunk* out = nullptr;
    std::unique_ptr<Chunk> owned;

    // Runs the whole walk in the constructor; the converter lives only for it, while rec keeps the
    // calls and owned keeps the chunk convertInput returned.
    explicit Run(Chunk* input, bool tileTicks = true, int xOffset = 0, int zOffset = 0, bool raise = false,
                 TagList* pending = nullptr)
    {
        ChunkConverter conv(input, nullptr, ConversionOptions(), true);
        rec.install(conv);
        conv.conversionContext.tileTicks = tileTicks;
        conv.conversionContext.xOffset = xOffset;
        conv.conversionContext.zOffset = zOffset;
        conv.conversionContext.raise = raise;
        conv.pendingTileEntities = pending;
        // Read before the walk so that a different returned chunk can be reported.
        Chunk* expected = conv.output;
        out = conv.convertInput();
        // Run owns the returned chunk from here and deletes it with itself.
        owned.reset(out);
        if (out != expected)
            qWarning("convertInput returned another chunk than the converter's output");
    }

    // Returns the first slot 2 or 3 call at that position and layer; the pointer points into
    // rec.calls and stays good only while no call is appended.
    const RecordedCall* blockAt(int x, int z, int y, int layer = 0) const
    {
        for (const RecordedCall& c : rec.calls) {
            if ((c.slot == 2 || c.slot == 3) && c.x == x && c.z == z && c.y == y && c.layer == layer)
                return &c;
        }
        return nullptr;
    }
};

} // namespace

// Each slot builds its own input, so tests share nothing beyond the single RecordingSlots instance
// that a Run creates.
class TestBedrockInputHandler : public QObject
{
    Q_OBJECT
private slots:
    // Without a "Level" compound the walk still returns a chunk but makes no call at all, not even
    // the merge or finish.
    void noLevelTouchesNothing()
    {
        ChunkBedrock chunk(0, 0, 0);
        auto* other = add(chunk.root, new TagCompound("NotLevel"));
        add(other, new TagByte("Version", 40));
        Run run(&chunk);
        QVERIFY(run.out);
        QCOMPARE(run.rec.calls.size(), 0);
    }

    // A stone layer with no water layer is handed on as the palette state
    // itself, for every position, in x, z, y order; a second section below
    // y 0 lands at negative heights; a layer that is only air is skipped.
    void singleStateLayer()
    {
        // Section -4 has a one-entry palette and no "BlockStates", which fills all 4096 positions
        // with that entry; section 2 is all air and yields neither setBlock nor clearBlock.
        BedrockInput in;
        BedrockInput::layer(in.section(-4, 9), {paletteEntry("minecraft:stone", "8_stone_type=stone")}, {});
        BedrockInput::layer(in.section(2, 8), {paletteEntry("minecraft:air", "")}, {});
        Run run(&in.chunk);

        const QVector<RecordedCall> blocks = run.rec.of(2);
        QCOMPARE(blocks.size(), 4096);
        QCOMPARE(run.rec.count(3), 0);
        // Every call must carry this very palette object, so the single-state path hands on the
        // state itself rather than clones.
        const BlockState* stone = in.chunk.subChunks[quint8(-4)].storages.front()->states.first();
        for (int i = 0; i < blocks.size(); ++i) {
            const RecordedCall& c = blocks.at(i);
            QCOMPARE(c.address, stone);
            // Section -4 starts at y -64, so adding 64 gives the local y; matching each call's
            // place in the list shows x, z, y order.
            QCOMPARE(blockIndex(c.x, c.z, c.y + 64), i);
            QCOMPARE(c.layer, 0);
        }
        QCOMPARE(blocks.first().y, -64);
        QCOMPARE(blocks.last().y, -49);
        // The recorded 2 means not waterlogged, as waterLayer's dry block shows; on this path it
        // is set on the palette state itself.
        QCOMPARE(int(blocks.first().waterlogged), 2);
        QCOMPARE(blocks.first().data, QByteArray("8_stone_type=stone"));
        // Only blocks, then the merge and finish: no biome record exists, so slot 4 never comes.
        QCOMPARE(run.rec.sequence(), QString("2 1 8"));
    }

    // Several states: air goes to clearBlock with its palette index; an
    // index past the palette is skipped; others go as clones marked not
    // waterlogged, whose cache key is the palette index.
    void paletteLayer()
    {
        BedrockInput in;
        // Every position starts at palette index 1 (dirt), so 4096 positions less one air and one
        // out-of-range index leave 4094 setBlock calls.
        QVector<quint16> idx(4096, 1);
        idx[blockIndex(0, 0, 0)] = 0;
        idx[blockIndex(1, 2, 3)] = 2;
        idx[blockIndex(4, 5, 6)] = 3; // beyond the palette of three
        BedrockInput::layer(in.section(0, 8),
                            {paletteEntry("minecraft:air", ""), paletteEntry("minecraft:dirt", "8_dirt_type=normal"),
                             paletteEntry("minecraft:oak_log", "8_pillar_axis=y")},
                            idx);
        Run run(&in.chunk);

        QCOMPARE(run.rec.count(3), 1);
        QCOMPARE(run.rec.count(2), 4094);
        const RecordedCall* air = run.blockAt(0, 0, 0);
        QVERIFY(air);
        QCOMPARE(air->slot, 3);
        QCOMPARE(air->key, 0u);
        const RecordedCall* log = run.blockAt(1, 2, 3);
        QCOMPARE(log->name, QByteArray("oak_log"));
        // The palette index 2 becomes the cache key when the block is not waterlogged.
        QCOMPARE(log->cacheKey, 2);
        QCOMPARE(int(log->waterlogged), 2);
        QVERIFY(!run.blockAt(4, 5, 6));
        const RecordedCall* dirt = run.blockAt(15, 15, 15);
        QCOMPARE(dirt->name, QByteArray("dirt"));
        QCOMPARE(dirt->cacheKey, 1);
        // The palette itself stays as it was read.
        QCOMPARE(int(in.chunk.subChunks[0].storages.front()->states.at(1)->waterlogged), 0);
    }

    // Unlike a one-entry palette, a palette of two without indices gives no blocks, yet finish
    // still comes once.
    void paletteWithoutBlockStatesIsSkipped()
    {
        BedrockInput in;
        BedrockInput::layer(in.section(0, 8), {paletteEntry("minecraft:air", ""), paletteEntry("minecraft:dirt", "")},
                            {});
        Run run(&in.chunk);
        QCOMPARE(run.rec.count(2) + run.rec.count(3), 0);
        QCOMPARE(run.rec.count(8), 1);
    }

    // Water in layer 1 makes the layer-0 block waterlogged with a cache key
    // of its own; layer 1 itself reaches the output with layer 1.
    void waterLayer_data()
    {
        QTest::addColumn<QByteArray>("liquid");
        QTest::addColumn<bool>("wet");
        QTest::newRow("water") << QByteArray("minecraft:water") << true;
        QTest::newRow("flowing water") << QByteArray("minecraft:flowing_water") << true;
        QTest::newRow("lava is not water") << QByteArray("minecraft:lava") << false;
    }
    void waterLayer()
    {
        QFETCH(QByteArray, liquid);
        QFETCH(bool, wet);
        BedrockInput in;
        // Section 1 covers y 16 to 31, so local (2, 3, 4) is y 20 and (5, 5, 5) is y 21; only the
        // first has liquid beside it in layer 1.
        TagCompound* s = in.section(1, 9);
        QVector<quint16> main(4096, 0);
        main[blockIndex(2, 3, 4)] = 1;
        main[blockIndex(5, 5, 5)] = 1;
        BedrockInput::layer(s, {paletteEntry("minecraft:air", ""), paletteEntry("minecraft:seagrass", "8_sea_grass_type=default")},
                            main);
        QVector<quint16> water(4096, 0);
        water[blockIndex(2, 3, 4)] = 1;
        BedrockInput::layer(s, {paletteEntry("minecraft:air", ""), paletteEntry(liquid, "3_liquid_depth=0")}, water);
        Run run(&in.chunk);

        const RecordedCall* inWater = run.blockAt(2, 3, 20);
        const RecordedCall* dry = run.blockAt(5, 5, 21);
        QVERIFY(inWater && dry);
        QCOMPARE(dry->cacheKey, 1);
        QCOMPARE(int(dry->waterlogged), 2);
        // A waterlogged block's key is its palette index plus 0x10000: seagrass at index 1 gives
        // 0x10001, while lava leaves the key at 1.
        QCOMPARE(inWater->cacheKey, wet ? 0x10001 : 1);
        QCOMPARE(int(inWater->waterlogged), wet ? 1 : 2);
        const RecordedCall* layer1 = run.blockAt(2, 3, 20, 1);
        QVERIFY(layer1);
        QCOMPARE(layer1->slot, 2);
        QCOMPARE(layer1->cacheKey, 1);
        QCOMPARE(int(layer1->waterlogged), 2);
        // Two layer-0 blocks plus the one layer-1 liquid; every other position in both layers is
        // air and goes to clearBlock.
        QCOMPARE(run.rec.count(2), 3);
    }

    // A one-state layer beside a water layer takes the per-block path: each
    // position is judged against the water below it.
    void singleStateBesideWater()
    {
        BedrockInput in;
        TagCompound* s = in.section(0, 8);
        BedrockInput::layer(s, {paletteEntry("minecraft:kelp", "3_kelp_age=3")}, {});
        QVector<quint16> water(4096, 0);
        water[blockIndex(0, 0, 1)] = 1;
        BedrockInput::layer(s, {paletteEntry("minecraft:air", ""), paletteEntry("minecraft:water", "")}, water);
        Run run(&in.chunk);
        // All 4096 kelp positions in layer 0 plus the single water position in layer 1.
        QCOMPARE(run.rec.count(2), 4097);
        QCOMPARE(run.blockAt(0, 0, 1)->cacheKey, 0x10000);
        QCOMPARE(int(run.blockAt(0, 0, 1)->waterlogged), 1);
        QCOMPARE(int(run.blockAt(0, 0, 0)->waterlogged), 2);
        // On the per-block path even a one-entry palette is handed on as clones.
        QVERIFY(run.blockAt(0, 0, 0)->address != in.chunk.subChunks[0].storages.front()->states.first());
    }

    // Paired chests: the side text tells the partner's direction and lead; a
    // numeric chest keeps its data (its facing); the cache key never meets a
    // lone chest's.
    void chestPairs_data()
    {
        QTest::addColumn<QString>("layout"); // states, val, legacy
        QTest::addColumn<int>("lead");       // pairlead of both
        QTest::addColumn<QByteArray>("west"); // expected data of the chest at x 3
        QTest::addColumn<QByteArray>("east"); // at x 4
        QTest::newRow("states") << "states" << 0 << QByteArray("8_dir=n,1_vxl_host_chest=1")
                                << QByteArray("8_dir=n,1_vxl_host_chest=2");
        QTest::newRow("states, lead") << "states" << 1 << QByteArray("8_dir=n,1_vxl_host_chest=4")
                                      << QByteArray("8_dir=n,1_vxl_host_chest=3");
        QTest::newRow("val") << "val" << 0 << QByteArray("2") << QByteArray("2");
        QTest::newRow("val, lead") << "val" << 1 << QByteArray("2") << QByteArray("2");
        QTest::newRow("legacy") << "legacy" << 0 << QByteArray("2") << QByteArray("2");
        QTest::newRow("legacy, lead") << "legacy" << 1 << QByteArray("2") << QByteArray("2");
    }
    void chestPairs()
    {
        QFETCH(QString, layout);
        QFETCH(int, lead);
        QFETCH(QByteArray, west);
        QFETCH(QByteArray, east);
        // The legacy row needs an old chunk version and section version 2 for the Blocks/Data
        // form.
        BedrockInput in(0, layout == "legacy" ? 5 : 40);
        // Section 4 (y 64-79), chests at local (3, 65, 5), (4, 65, 5) and a
        // lone one at (8, 65, 8); world x of this chunk 16-31 (x 1).
        in.chunk.x = 1;
        TagCompound* s = in.section(4, layout == "legacy" ? 2 : 8);
        // All three chests sit at local y 1 of section 4, world y 65.
        const QVector<int> chests = {blockIndex(3, 5, 1), blockIndex(4, 5, 1), blockIndex(8, 8, 1)};
        if (layout == "legacy") {
            QByteArray blocks(4096, '\0'), data(2048, '\0');
            // y 1 is odd: its data is the high nibble.
            for (int i : chests) {
                blocks[i] = char(54);
                // Each index is odd because y 1 is odd, so 2 << 4 puts data 2 in the high nibble
                // of the shared byte.
                data[i / 2] = char(2 << 4);
            }
            BedrockInput::legacy(s, blocks, data);
        } else {
            QVector<quint16> idx(4096, 0);
            for (int i : chests)
                idx[i] = 1;
            TagCompound* chest = layout == "states" ? paletteEntry("minecraft:chest", "8_dir=n")
                                                    : paletteEntry("minecraft:chest", nullptr, 2);
            BedrockInput::layer(s, {paletteEntry("minecraft:air", ""), chest}, idx);
        }
        TagList* tiles = in.list("TileEntities");
        // World x 19 and 20 are local 3 and 4 in this chunk at x 1; each names the other as
        // partner, and the one at x 24 has none.
        add(tiles, chestEntity(19, 65, 5, true, 20, 5, lead));
        add(tiles, chestEntity(20, 65, 5, true, 19, 5, lead));
        add(tiles, chestEntity(24, 65, 8, false, 0, 0, 0));
        Run run(&in.chunk);

        const RecordedCall* w = run.blockAt(3, 5, 65);
        const RecordedCall* e = run.blockAt(4, 5, 65);
        const RecordedCall* alone = run.blockAt(8, 8, 65);
        QVERIFY(w && e && alone);
        QCOMPARE(w->data, west);
        QCOMPARE(e->data, east);
        QCOMPARE(alone->data, layout == "states" ? QByteArray("8_dir=n") : QByteArray("2"));
        QVERIFY(w->cacheKey != alone->cacheKey);
        QVERIFY(e->cacheKey != alone->cacheKey);
        QVERIFY(w->cacheKey != e->cacheKey);
        // With lead 0 the west chest, whose partner is at greater x, gets (1 + 4) << 21 added and
        // the east one 4 << 21; a lead raises both by 2 << 21. With the legacy base 54 * 16 + 2 =
        // 866, the west key is 866 + (5 << 21).
        const int side = lead ? 2 : 0;
        const int base = layout == "legacy" ? 54 * 16 + 2 : 1;
        QCOMPARE(w->cacheKey, base + ((side + 1 + 4) << 21));
        QCOMPARE(e->cacheKey, base + ((side + 4) << 21));
        if (layout == "legacy")
            QCOMPARE(alone->cacheKey, base);
    }

    // A chest-only layer with pairs present takes the per-block path.
    void singleStateChestLayerIsPaired()
    {
        BedrockInput in;
        BedrockInput::layer(in.section(0, 8), {paletteEntry("minecraft:trapped_chest", "3_facing_direction=2")}, {});
        // Only (0, 0, 0) has a tile entity, pointing at (0, 1) along z; the partner position
        // itself has none and keeps its plain data.
        add(in.list("TileEntities"), chestEntity(0, 0, 0, true, 0, 1, 0));
        Run run(&in.chunk);
        QCOMPARE(run.rec.count(2), 4096);
        QCOMPARE(run.blockAt(0, 0, 0)->data, QByteArray("3_facing_direction=2,1_vxl_host_chest=1"));
        QCOMPARE(run.blockAt(0, 0, 1)->data, QByteArray("3_facing_direction=2"));
    }

    // Old sub-chunks: ids and data nibbles in x, z, y order, air to
    // clearBlock with key 0, cache key id * 16 + data, version 0.
    void legacySubChunk()
    {
        // Chunk version 3 with section version 0 selects the Blocks/Data form; section 3 spans y
        // 48 to 63.
        BedrockInput in(0, 3);
        QByteArray blocks(4096, char(1)), data(2048, '\0');
        blocks[blockIndex(0, 0, 0)] = 0;
        blocks[blockIndex(7, 8, 9)] = char(200);
        // Index 7*256 + 8*16 + 9 = 1929 lies in byte 964 together with (7, 8, 8) at 1928, so one
        // byte 0xB4 gives 11 to the odd y and 4 to the even one.
        data[blockIndex(7, 8, 9) / 2] = char(0xB4); // y 9 odd: high nibble 11
        data[blockIndex(7, 8, 8) / 2] = char(0xB4); // (same byte) y 8: 4
        BedrockInput::legacy(in.section(3, 0), blocks, data);
        // A Blocks array of 100 bytes is too short for a section, and the counts below show that
        // it yields no calls.
        TagCompound* broken = in.section(4, 2);
        BedrockInput::legacy(broken, QByteArray(100, char(1)), QByteArray(2048, '\0'));
        Run run(&in.chunk);

        QCOMPARE(run.rec.count(3), 1);
        QCOMPARE(run.blockAt(0, 0, 48)->slot, 3);
        QCOMPARE(run.blockAt(0, 0, 48)->key, 0u);
        const RecordedCall* b = run.blockAt(7, 8, 57);
        QCOMPARE(b->name, QByteArray("200"));
        QCOMPARE(b->data, QByteArray("11"));
        QCOMPARE(b->cacheKey, 200 * 16 + 11);
        QCOMPARE(b->version, 0);
        QCOMPARE(run.blockAt(7, 8, 56)->data, QByteArray("4"));
        QCOMPARE(run.blockAt(7, 8, 56)->cacheKey, 16 + 4);
        // The 4096 blocks of section 3 minus the one air position; the short section adds nothing.
        QCOMPARE(run.rec.count(2), 4095);
        // x outermost, y innermost
        QCOMPARE(run.rec.calls.at(1).y, 49);
        QCOMPARE(run.rec.calls.at(16).z, 1);
    }

    // TerrainLegacy: only without sub-chunk records; 128-block columns; its
    // biome bytes serve when nothing newer is there.
    void terrainLegacy_data()
    {
        QTest::addColumn<bool>("withRecord");
        QTest::newRow("alone") << false;
        QTest::newRow("beside a sub-chunk record") << true;
    }
    void terrainLegacy()
    {
        QFETCH(bool, withRecord);
        // No "Version" but a "VersionLegacy" byte, the layout in which TerrainLegacy is read.
        BedrockInput in(0, -1);
        add(in.level, new TagByte("VersionLegacy", 2));
        // Ids use x*2048 + z*128 + y for 128-high columns (32768 bytes), data nibbles start at
        // 32768, and four-byte biome entries per column start at 82176, filling to 82176 + 256*4 =
        // 83200.
        QByteArray t(83200, '\0');
        t[5 * 2048 + 6 * 128 + 127] = char(12);
        // Column (5, 6) at y 127 lies in data byte 32768 + 86*64 + 63, in the high nibble because
        // y is odd.
        t[32768 + (5 * 16 + 6) * 64 + 63] = char(0x30); // y 127 odd: data 3
        t[7 * 2048 + 1 * 128 + 0] = char(54);
        t[82176 + (2 * 16 + 9) * 4] = char(21);
        in.bytes("TerrainLegacy", t);
        if (withRecord)
            BedrockInput::layer(in.section(0, 1), {paletteEntry("minecraft:air", "")}, {});
        // The chest at (7, 0, 1) has its partner at x 8, greater x, so its key gets side 1: 54 *
        // 16 + ((1 + 4) << 21).
        add(in.list("TileEntities"), chestEntity(7, 0, 1, true, 8, 1, 0));
        Run run(&in.chunk);

        if (withRecord) {
            QCOMPARE(run.rec.count(2) + run.rec.count(3), 0);
        } else {
            // 256 columns of 128 blocks each, of which only the id-12 block and the chest are not
            // air.
            QCOMPARE(run.rec.count(2) + run.rec.count(3), 256 * 128);
            QCOMPARE(run.rec.count(2), 2);
            QCOMPARE(run.blockAt(5, 6, 127)->name, QByteArray("12"));
            QCOMPARE(run.blockAt(5, 6, 127)->data, QByteArray("3"));
            // A paired chest keeps its data; partner at greater x: side 1.
            QCOMPARE(run.blockAt(7, 1, 0)->data, QByteArray("0"));
            QCOMPARE(run.blockAt(7, 1, 0)->cacheKey, 54 * 16 + ((1 + 4) << 21));
        }
        const QVector<RecordedCall> biomes = run.rec.of(4);
        QCOMPARE(biomes.size(), 256);
        for (const RecordedCall& c : biomes) {
            QCOMPARE(c.biome, QByteArray(c.x == 2 && c.z == 9 ? "21" : "0"));
            QCOMPARE(c.inputVersion, 7001000);
            QCOMPARE(c.height, 256);
        }
    }

    void data2DAndTheEnd_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<int>("data2DSize");
        QTest::addColumn<QByteArray>("expectAt23"); // at x 2, z 3; empty: no biome calls
        QTest::newRow("Data2D") << 0 << 768 << QByteArray("200");
        QTest::newRow("Data2D in the End") << 2 << 768 << QByteArray("200");
        // In the End a missing Data2D still gives biome 9 everywhere; in the Overworld it gives
        // nothing, as does a Data2D one byte short.
        QTest::newRow("nothing in the End") << 2 << 0 << QByteArray("9");
        QTest::newRow("nothing in the Overworld") << 0 << 0 << QByteArray();
        QTest::newRow("short Data2D") << 0 << 767 << QByteArray();
    }
    void data2DAndTheEnd()
    {
        QFETCH(int, dim);
        QFETCH(int, data2DSize);
        QFETCH(QByteArray, expectAt23);
        BedrockInput in(quint8(dim), 21);
        if (data2DSize > 0) {
            QByteArray d(data2DSize, char(1));
            // The first 512 bytes come before the biome bytes, which index z*16 + x: byte 512 +
            // 3*16 + 2 is x 2, z 3.
            if (data2DSize == 768)
                d[512 + 3 * 16 + 2] = char(200);
            in.bytes("Data2D", d);
        }
        Run run(&in.chunk);
        const QVector<RecordedCall> biomes = run.rec.of(4);
        if (expectAt23.isEmpty()) {
            QCOMPARE(biomes.size(), 0);
            return;
        }
        QCOMPARE(biomes.size(), 256);
        for (const RecordedCall& c : biomes) {
            QCOMPARE(c.inputVersion, 16100004);
            QCOMPARE(c.y, 0);
            // Each of the 256 calls must span 256 blocks, whatever its shape.
            QCOMPARE(c.widthX * c.widthZ * c.height, 256);
            if (c.x == 2 && c.z == 3)
                QCOMPARE(c.biome, expectAt23);
            else
                QCOMPARE(c.biome, QByteArray(expectAt23 == "9" ? "9" : "1"));
        }
    }

    // 3D biomes against records written by an independent writer: every cell
    // of a used record reaches setBiomes with its palette id, nothing else;
    // the Overworld takes 24 sections, the Nether 8, the End up to 16.
    void data3D_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<QString>("recipe");
        QTest::addColumn<bool>("used");
        // The recipe tokens go to data3doracle.py as they stand; the rows vary the entry count per
        // dimension, the widths met and where reading stops.
        const QString all24 = "s,b1,b2,b3,b4,b5,b6,b8,b16,e,s,b4,b4,b1,s,s,b2,b3,b5,b6,b8,e,s,b16";
        QTest::newRow("overworld, 24 entries") << 0 << all24 << true;
        QTest::newRow("overworld, 23 entries") << 0 << all24.section(',', 0, 22) << false;
        QTest::newRow("overworld, 31 entries") << 0 << all24 + ",s,s,s,s,s,s,e" << true;
        QTest::newRow("overworld, 32 entries") << 0 << all24 + ",s,s,s,s,s,s,e,e" << false;
        QTest::newRow("nether, 8 entries") << 1 << "b4,b2,s,e,b8,b1,b16,b3" << true;
        QTest::newRow("nether, 7 entries") << 1 << "b4,b2,s,e,b8,b1,b16" << false;
        QTest::newRow("odd widths stepped over") << 1 << "b7,b9,b11,b15,b17,b32,b3,s" << true;
        QTest::newRow("no width after 8") << 1 << "b4,b2,s,e,b8,b1,b16,b3,z" << true;
        QTest::newRow("no width at 5") << 1 << "b4,b2,s,e,z" << false;
        QTest::newRow("width 40 at 3") << 0 << "s,s,s,w40" << false;
        QTest::newRow("width 40 after 24") << 0 << all24 + ",w40" << true;
        QTest::newRow("count past the end at 8") << 1 << "b4,b2,s,e,b8,b1,b16,t" << false;
        QTest::newRow("end, 24 entries: 16 sections") << 2 << all24 << true;
        QTest::newRow("end, 11 entries") << 2 << "b4,b2,s,e,b8,b1,b16,b3,s,b2,s" << true;
        QTest::newRow("end, 7 entries") << 2 << "b4,b2,s,e,b8,b1,b16" << false;
    }
    void data3D()
    {
        QFETCH(int, dim);
        QFETCH(QString, recipe);
        QFETCH(bool, used);
        const QString dir = vxltest::makeTempDir("data3d");
        const QString file = dir + "/data3d.bin";
        QProcess py;
        // The script gets the recipe, a seed taken from the recipe's hash and the file to write;
        // its standard output is a JSON array describing every entry it wrote.
        py.start(vxltest::python3(), {QFINDTESTDATA("data3doracle.py"), recipe, QString::number(qHash(recipe)), file});
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray entries = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));

        BedrockInput in(quint8(dim), 40);
        in.bytes("Data3D", f.readAll());
        Run run(&in.chunk);
        const QVector<RecordedCall> calls = run.rec.of(4);
        if (!used) {
            QCOMPARE(calls.size(), 0);
            return;
        }
        // The Overworld's first section is -4 (y -64); the Nether's and the End's is 0.
        const int first = dim == 0 ? -4 : 0;
        const int sections = dim == 0 ? 24 : dim == 2 ? qMin(16, entries.size()) : 8;
        // Expected cells: (y + 64) * 256 + x * 16 + z -> id; whole sections apart.
        QHash<int, qint64> expected;
        QHash<int, qint64> wholeSections;
        for (int i = 0; i < sections; ++i) {
            const QJsonObject e = entries.at(i).toObject();
            const int section = first + i;
            // A single-id entry is expected as one call covering its whole section; a packed one
            // as one call per non-null cell.
            if (e.value("kind").toString() == "single") {
                wholeSections.insert(section, e.value("id").toVariant().toLongLong());
            } else if (e.value("kind").toString() == "packed") {
                const int bits = e.value("bits").toInt();
                // Entries whose width validBits rejects are expected to give no calls at all.
                if (!ChunkBedrock::validBits(bits))
                    continue;
                const QJsonArray cells = e.value("cells").toArray();
                for (int x = 0; x < 16; ++x)
                    for (int z = 0; z < 16; ++z)
                        for (int y = 0; y < 16; ++y) {
                            const QJsonValue v = cells.at(blockIndex(x, z, y));
                            if (!v.isNull())
                                expected.insert((section * 16 + y + 64) * 256 + x * 16 + z, v.toVariant().toLongLong());
                        }
            }
        }
        int whole = 0;
        int cells = 0;
        for (const RecordedCall& c : calls) {
            QCOMPARE(c.inputVersion, 20080000);
            // A whole-section call is 16 by 16 by 16 and starts on a multiple of 16, so c.y / 16
            // is its section exactly, even below zero.
            if (c.widthX == 16) {
                QCOMPARE(c.widthZ, 16);
                QCOMPARE(c.height, 16);
                QCOMPARE(c.y % 16, 0);
                QVERIFY(wholeSections.contains(c.y / 16));
                QCOMPARE(c.biome.toLongLong(), wholeSections.value(c.y / 16));
                ++whole;
            } else {
                QCOMPARE(c.widthX * c.widthZ * c.height, 1);
                const int key = (c.y + 64) * 256 + c.x * 16 + c.z;
                QVERIFY2(expected.contains(key), qPrintable(QString("unexpected cell y %1").arg(c.y)));
                QCOMPARE(c.biome.toLongLong(), expected.value(key));
                ++cells;
            }
        }
        // Matching both counts shows no expected call was dropped and, with the contains checks,
        // none was added.
        QCOMPARE(whole, wholeSections.size());
        QCOMPARE(cells, expected.size());
    }

    // Damaged 3D biome records of any shape end quietly (the sanitizer build
    // watches the reads).
    void data3DGarbage()
    {
        // A fixed seed makes all 300 rounds the same on every run.
        QRandomGenerator rng(1234);
        for (int round = 0; round < 300; ++round) {
            // Sizes are at least 512 bytes, the lower bound the test expects for the reported end.
            QByteArray bytes(512 + int(rng.bounded(20000)), '\0');
            for (char& c : bytes)
                c = char(rng.bounded(256));
            // Favour headers that give small widths so that reading goes on.
            for (int at = 512; at < bytes.size(); at += 1 + int(rng.bounded(4000)))
                bytes[at] = char(rng.bounded(2) ? 1 + 2 * int(rng.bounded(17)) : 0xFF);
            int end = -1;
            // At most 32 entries are asked for, and the reported end must stay within the record.
            const QVector<BedrockInputHandler::BiomeEntry> entries = BedrockInputHandler::readData3D(bytes, 32, &end);
            QVERIFY(entries.size() <= 32);
            QVERIFY(end >= 512 && end <= bytes.size());
            // The round number cycles through dimensions 0, 1 and 2.
            BedrockInput in(quint8(round % 3), 40);
            in.bytes("Data3D", bytes);
            Run run(&in.chunk);
            // Whatever the bytes, the walk must reach finish exactly once.
            QCOMPARE(run.rec.count(8), 1);
        }
    }

    void readPackedIndex_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("bits"); // width the values were packed with; 0: expect -1
        // Sizes for 4096 indices in 32-bit words: 1 bit packs 32 per word (128 words, 512 bytes),
        // 3 bits 10 per word (410 words, 1640), 5 bits 6 (683, 2732), 6 bits 5 (820, 3280), 16
        // bits 2 (2048, 8192).
        QTest::newRow("1 bit") << 512 << 1;
        QTest::newRow("3 bits") << 1640 << 3;
        QTest::newRow("5 bits") << 2732 << 5;
        QTest::newRow("6 bits") << 3280 << 6;
        QTest::newRow("16 bits") << 8192 << 16;
        // Rows with bits 0 hand over bytes that are all 0xFF, and every read is expected to give
        // -1 except in the short 3-bit row below.
        QTest::newRow("width 7") << 3584 << 0;
        QTest::newRow("3 bits, too short for the last word") << 1600 << 0;
        QTest::newRow("empty") << 0 << 0;
    }
    void readPackedIndex()
    {
        QFETCH(int, bytes);
        QFETCH(int, bits);
        QVector<quint16> values(4096);
        for (int i = 0; i < 4096; ++i)
            values[i] = quint16((i * 7 + 3) % (bits ? (1 << qMin(bits, 12)) : 2));
        QByteArray words;
        if (bits) {
            quint8 chosen = 0;
            words = ChunkBedrock::packBlockIndices(values.constData(), 1 << qMin(bits, 12), &chosen);
            // The 16-bit row packs again with a palette of 300 and expects width 16 to be chosen.
            if (bits == 16)
                words = ChunkBedrock::packBlockIndices(values.constData(), 300, &chosen);
            QCOMPARE(int(chosen), bits == 16 ? 16 : bits);
        } else {
            words = QByteArray(bytes, char(0xFF));
        }
        QCOMPARE(words.size(), bytes);
        for (int x : {0, 7, 15})
            for (int z : {0, 9, 15})
                for (int y : {0, 4, 15}) {
                    const int got = BedrockInputHandler::readPackedIndex(words, x, z, y);
                    if (bits == 0 && bytes == 1600) {
                        // Words inside the array read; the last ones do not.
                        QCOMPARE(got, blockIndex(x, z, y) / 10 * 4 + 4 > bytes ? -1 : 7);
                    } else if (bits == 0) {
                        QCOMPARE(got, -1);
                    } else {
                        QCOMPARE(got, int(values[blockIndex(x, z, y)]));
                    }
                }
    }

    // Pending ticks: the block from name and states or val, the position
    // moved by the offsets (and raise), the time counted from currentTick.
    void pendingTicks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("version");
        QTest::newRow("states") << "states" << QByteArray("water") << QByteArray("3_liquid_depth=2,8_kind=a,1_flag=1")
                                << int(BlockState::NAME_STATES) << 20080000;
        QTest::newRow("states with other types") << "mixed" << QByteArray("water") << QByteArray("3_liquid_depth=2,")
                                                 << int(BlockState::NAME_STATES) << 20080000;
        QTest::newRow("mapped_type") << "mapped" << QByteArray("lava") << QByteArray("5")
                                     << int(BlockState::NAME_DATA) << 20080000;
        QTest::newRow("val") << "val" << QByteArray("flowing_water") << QByteArray("7")
                             << int(BlockState::NAME_DATA) << 14060005;
        QTest::newRow("name alone") << "none" << QByteArray("water") << QByteArray() << int(BlockState::NAME_DATA)
                                    << -1;
    }
    void pendingTicks()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, data);
        QFETCH(int, format);
        QFETCH(int, version);
        BedrockInput in;
        auto* pending = add(in.level, new TagCompound("PendingTicks"));
        // currentTick 1000 against a time of 1234 gives the expected 234.
        add(pending, new TagInt("currentTick", 1000));
        auto* list = add(pending, new TagList("tickList"));
        auto* tick = add(list, new TagCompound());
        add(tick, new TagInt("x", 35));
        // With offsets x 2 and z -1 the expected position is the input minus 16 times each offset
        // (35 - 32, -5 + 16); raise turns y -10 into 54, 64 higher.
        add(tick, new TagInt("y", -10));
        add(tick, new TagInt("z", -5));
        add(tick, new TagLong("time", 1234));
        auto* block = add(tick, new TagCompound("blockState"));
        add(block, new TagString("name", "minecraft:" + name));
        if (kind == "states" || kind == "mixed" || kind == "mapped") {
            auto* states = add(block, new TagCompound("states"));
            add(states, new TagInt("liquid_depth", 2));
            if (kind == "states") {
                add(states, new TagString("kind", "a"));
                add(states, new TagByte("flag", 1));
            } else if (kind == "mixed") {
                add(states, new TagFloat("ignored", 1.5f));
            } else {
                add(states, new TagInt("mapped_type", 5));
            }
        } else if (kind == "val") {
            add(block, new TagShort("val", 0x107));
        }
        // An incomplete tick (no time) is skipped.
        auto* broken = add(list, new TagCompound());
        // This second tick has no time and an empty blockState, so only the first is expected to
        // arrive.
        add(broken, new TagInt("x", 1));
        add(broken, new TagInt("y", 1));
        add(broken, new TagInt("z", 1));
        add(broken, new TagCompound("blockState"));

        {
            // The first Run sits in its own block so that its RecordingSlots is gone before the
            // second one registers.
            Run run(&in.chunk, true, 2, -1, true);
            const QVector<RecordedCall> ticks = run.rec.of(6);
            QCOMPARE(ticks.size(), 1);
            const RecordedCall& t = ticks.first();
            QCOMPARE(t.name, name);
            QCOMPARE(t.data, data);
            QCOMPARE(t.blockFormat, format);
            QCOMPARE(t.version, version);
            QCOMPARE(t.x, 35 - 32);
            QCOMPARE(t.z, -5 + 16);
            QCOMPARE(t.y, 54);
            QCOMPARE(t.time, qint64(234));
        }
        // With tileTicks off the same input yields no tick calls.
        Run without(&in.chunk, false);
        QCOMPARE(without.rec.count(6), 0);
    }

    // The end of the walk: queued tile entities are merged into the input
    // before the entity lists are copied out; slot 5 is never called; finish
    // comes last.
    void entitiesAndOrder()
    {
        BedrockInput in;
        BedrockInput::layer(in.section(0, 8), {paletteEntry("minecraft:stone", "")}, {});
        auto* ents = in.list("Entities");
        auto* zombie = add(ents, new TagCompound());
        add(zombie, new TagString("identifier", "minecraft:zombie"));
        in.list("TileEntities");
        // The queued list goes in as pendingTileEntities; Run does not own it, so the test deletes
        // it after the walk.
        auto* pending = new TagList();
        auto* queued = add(pending, new TagCompound());
        add(queued, new TagInt("x", 1));
        add(queued, new TagInt("y", 2));
        add(queued, new TagInt("z", 3));
        add(queued, new TagString("VXL_QueuedTileEntity", "Bed"));
        Run run(&in.chunk, true, 0, 0, false, pending);
        delete pending;

        // The merge (1) comes before the entity copy (7), which is why the copy already holds the
        // queued tile entity.
        QCOMPARE(run.rec.sequence(), QString("2 1 7 8"));
        QCOMPARE(run.rec.count(5), 0);
        QCOMPARE(int(run.rec.entities.size()), 1);
        // The handed compound is owned by rec.entities, so its lists are checked apart from the
        // input's.
        const TagCompound* handed = run.rec.entities.front().get();
        const auto* e = static_cast<const TagList*>(Chunk::findTag(handed, "Entities", Tag::LIST));
        const auto* t = static_cast<const TagList*>(Chunk::findTag(handed, "TileEntities", Tag::LIST));
        QVERIFY(e && t);
        QCOMPARE(e->childCount, 1);
        QCOMPARE(t->childCount, 1);
        QVERIFY(Chunk::findTag(static_cast<const TagCompound*>(t->child(0)), "VXL_QueuedTileEntity", Tag::STRING));
        // Copies: the input keeps its own lists.
        QVERIFY(e->child(0) != zombie);
        // The input's Entities list still holds its zombie after the walk.
        QCOMPARE(ents->childCount, 1);
    }

    void noEntityListsNoEntityCall()
    {
        BedrockInput in;
        // An Entities list that holds an int instead of compounds gives no entity call, leaving
        // just the merge and finish.
        auto* notCompounds = add(in.level, new TagList("Entities"));
        add(notCompounds, new TagInt(QByteArray(), 1));
        Run run(&in.chunk);
        QCOMPARE(run.rec.count(7), 0);
        QCOMPARE(run.rec.sequence(), QString("1 8"));
    }

    // Bundles cut at every length parse to some tree; the walk over it stays
    // inside its arrays (watched by the sanitizer build).
    void truncatedBundles()
    {
        BedrockInput in;
        QVector<quint16> idx(4096);
        for (int i = 0; i < 4096; ++i)
            idx[i] = quint16(i % 5);
        BedrockInput::layer(in.section(1, 8),
                            {paletteEntry("minecraft:air", ""), paletteEntry("minecraft:stone", ""),
                             paletteEntry("minecraft:dirt", ""), paletteEntry("minecraft:chest", "3_facing_direction=2"),
                             paletteEntry("minecraft:water", "")},
                            idx);
        add(in.list("TileEntities"), chestEntity(1, 17, 1, true, 1, 2, 1));
        // A Data3D record is added so that cuts also land inside biome bytes.
        in.bytes("Data3D", QByteArray(512, '\0') + QByteArray(24, char(0xFF)));
        // The hand-built tree is serialized to the record bundle the reader takes, then reloaded
        // from each prefix.
        const QByteArray bundle = in.chunk.serialize();
        QVERIFY(bundle.size() > 1000);
        // Cuts fall every 97 bytes from an empty prefix up; a prefix without a Level gives no
        // finish, as noLevelTouchesNothing shows, so at most one is required.
        for (int cut = 0; cut < bundle.size(); cut += 97) {
            ChunkBedrock chunk(0, 0, 0);
            chunk.loadRecords(bundle.left(cut));
            Run run(&chunk);
            QVERIFY(run.rec.count(8) <= 1);
        }
    }
};

} // namespace tst_bedrockinputhandler

VXL_TEST_MAIN(tst_bedrockinputhandler::TestBedrockInputHandler)
#include "tst_bedrockinputhandler.moc"
