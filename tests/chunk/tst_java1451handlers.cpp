// The Java Edition 1451 handlers: height limits by output version, raise,
// biomes by layout, packed heightmaps, ticks, the bedrock floor, light from
// the prepared chunk, and the input walk.

#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/conversionoptions.h"
#include "javahandlerstubs.h"
#include "nbt/tags.h"
#include "testsupport.h"

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_java1451handlers {

using namespace javastub;

namespace {

// Wraps the tag in a QSharedPointer handed to the parent and returns the raw pointer, so a new tag
// can be filled in one chain. The shared pointer owns the tag, so callers must never delete what
// this returns.
template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

// Casts the result of Chunk::findTag without checking it, so the type argument must match T.
template <typename T>
T* child(const TagCompound* c, const char* name, Tag::Type type)
{
    return static_cast<T*>(Chunk::findTag(c, name, type));
}

// Reads the i-th 4-bit value of a nibble array, which packs two values per byte: an even index
// takes the low nibble and an odd index the high one. For example, i 1 reads the high half of byte
// 0.
int nibbleAt(const QByteArray& a, int i)
{
    const quint8 b = quint8(a.at(i / 2));
    return (i & 1) ? b >> 4 : b & 15;
}

// Builds a converter from an empty 1451 input chunk at 0,0 to one Java target. Members are
// destroyed in reverse order, so chunk and conv go before the input and target they point to.
struct Output
{
    OneTarget target;
    ChunkJavaV1451 input;
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> chunk;

    // raise and bedrock only set the conversion context flags. dim goes to the input chunk.
    Output(int version, quint8 dim = 0, bool raise = false, bool bedrock = false)
        : target(versionInfoFromNumber(EDITION_JAVA, version)), input(0, 0, dim)
    {
        conv.reset(new ChunkConverter(&input, &target.targets, ConversionOptions(), false));
        // chunk takes ownership of the converter's output.
        chunk.reset(conv->output);
        chunk->store();
        conv->conversionContext.raise = raise;
        conv->conversionContext.addBedrock = bedrock;
        // The heightmap test expects stone with this bit set to count for MOTION_BLOCKING and
        // WORLD_SURFACE but not for OCEAN_FLOOR.
        target.table.addBlock("stone", named("minecraft:stone", QByteArray(), quint64(1) << 57));
    }
    // The converter leaves its queued tile-entity list for the owner to free.
    ~Output() { delete conv->pendingTileEntities; }
    // The tests assume that the output for these Java versions is a ChunkJavaV1451.
    ChunkJavaV1451* out() { return static_cast<ChunkJavaV1451*>(chunk.get()); }
    // name is a table key, key becomes the input's cacheKey, and the coordinates go in x, z, y
    // order.
    void place(const char* name, int x, int z, int y, int key = 0)
    {
        BlockState in = BlockState::fromNameStates(name, QByteArray());
        in.cacheKey = key;
        conv->setBlock(&in, quint8(x), quint8(z), qint16(y), 0);
    }
    // Returns "-" when blockAt yields null because nothing is stored there, "air" for air, and the
    // full name otherwise. The returned state is owned here.
    QByteArray at(int x, int z, int y)
    {
        std::unique_ptr<BlockState> b(chunk->blockAt(x, z, y));
        return b ? (b->isAir ? QByteArray("air") : b->fullName()) : QByteArray("-");
    }
};

} // namespace

class TestJava1451Handlers : public QObject
{
    Q_OBJECT

private slots:
    // Outputs before 2834 hold y 0-255 only; raise moves the block first.
    void heightLimits_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<int>("y");
        // INT_MIN means no section may be created at all.
        QTest::addColumn<int>("storedAt"); // INT_MIN: ignored
        QTest::newRow("2730 y -1") << 2730 << false << -1 << INT_MIN;
        QTest::newRow("2730 y 256") << 2730 << false << 256 << INT_MIN;
        QTest::newRow("2730 y 255") << 2730 << false << 255 << 255;
        QTest::newRow("2834 y -64") << 2834 << false << -64 << -64;
        // raise moves y up by 64, so 192 becomes 256, which is past the 0-255 range of version
        // 2730 and is dropped.
        QTest::newRow("2730 raise y 192") << 2730 << true << 192 << INT_MIN;
        // Raised, -64 becomes 0, which version 2730 can store.
        QTest::newRow("2730 raise y -64") << 2730 << true << -64 << 0;
        QTest::newRow("2834 raise y 192") << 2834 << true << 192 << 256;
    }
    void heightLimits()
    {
        QFETCH(int, version);
        QFETCH(bool, raise);
        QFETCH(int, y);
        QFETCH(int, storedAt);
        Output o(version, 0, raise);
        o.place("stone", 1, 2, y);
        // Clears a neighbour in the same section to check that air is written next to the stone.
        o.conv->clearBlock(0, 3, 2, qint16(y), 0);
        int sections = 0;
        // Counts only sections that got a section tag. Out-of-range writes must leave none.
        for (const ChunkJavaV1451::Section& s : o.out()->sections)
            sections += s.section != nullptr;
        if (storedAt == INT_MIN) {
            QCOMPARE(sections, 0);
            return;
        }
        QCOMPARE(sections, 1);
        QCOMPARE(o.at(1, 2, storedAt), QByteArray("minecraft:stone"));
        QCOMPARE(o.at(3, 2, storedAt), QByteArray("air"));
    }

    // The packed 9-bit heightmaps, LIGHT_BLOCKING only where the layout has it.
    void heightmapsArePacked_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("padded");
        QTest::addColumn<bool>("lightBlocking");
        QTest::newRow("1631 spanning, light blocking") << 1631 << false << true;
        // Padded data fits 7 nine-bit values per long, so 256 entries need 37 longs. Spanning data
        // packs 2304 bits into exactly 36 longs.
        QTest::newRow("2730 padded") << 2730 << true << false;
    }
    void heightmapsArePacked()
    {
        QFETCH(int, version);
        QFETCH(bool, padded);
        QFETCH(bool, lightBlocking);
        Output o(version);
        o.target.table.addBlock("glass", named("minecraft:glass", QByteArray(), quint64(1) << 49));
        o.target.table.addBlock("leaves", named("minecraft:oak_leaves", QByteArray(),
                                                (quint64(1) << 56) | (quint64(1) << 59)));
        // Stone goes in at 70 and then at 60. The entry expected below is 71, so a lower block
        // placed later does not lower the height.
        o.place("stone", 5, 9, 70, 1);
        o.place("stone", 5, 9, 60, 1);
        o.place("glass", 6, 9, 80, 2);
        o.place("leaves", 7, 9, 90, 3);
        ChunkJavaV1451* out = o.out();
        auto entry = [&](TagLongArray* a, int x, int z) {
            // The entry index is z * 16 + x.
            return int(ChunkJavaV1451::readPackedValue(a->data, 9, z * 16 + x, padded));
        };
        QCOMPARE(out->WORLD_SURFACE->data.size(), (padded ? 37 : 36) * 8);
        // Heights are stored as the top block's y plus 1.
        QCOMPARE(entry(out->MOTION_BLOCKING, 5, 9), 71);
        QCOMPARE(entry(out->WORLD_SURFACE, 5, 9), 71);
        // 0 means no block in that column counts for that map.
        QCOMPARE(entry(out->OCEAN_FLOOR, 5, 9), 0);
        QCOMPARE(entry(out->WORLD_SURFACE, 6, 9), 81);
        QCOMPARE(entry(out->MOTION_BLOCKING, 6, 9), 0);
        QCOMPARE(entry(out->MOTION_BLOCKING, 7, 9), 91);
        QCOMPARE(entry(out->MOTION_BLOCKING_NO_LEAVES, 7, 9), 0);
        QCOMPARE(entry(out->OCEAN_FLOOR, 7, 9), 91);
        QCOMPARE(bool(out->LIGHT_BLOCKING), lightBlocking);
        if (lightBlocking) {
            QCOMPARE(entry(out->LIGHT_BLOCKING, 6, 9), 81);
            QCOMPARE(entry(out->LIGHT_BLOCKING, 5, 9), 0);
        }
        // The neighbours of a written entry keep their values.
        QCOMPARE(entry(out->WORLD_SURFACE, 4, 9), 0);
    }

    // 2D biomes only from boxes reaching y 0; 3D cells on the 4-grid; the
    // biome table must give a number of 0 or more.
    void biomes()
    {
        {
            Output o(1631); // biomes per column
            o.target.table.biomes.insert("minecraft:plains", "1");
            o.target.table.biomes.insert("minecraft:river", "7");
            o.target.table.biomes.insert("minecraft:named", "minecraft:named");
            o.target.table.biomes.insert("minecraft:negative", "-2");
            // This river box starts at y 4, so it never reaches y 0 and sets nothing.
            o.conv->setBiomes("minecraft:river", 3700, 0, 0, 4, 4, 4, 4);
            o.conv->setBiomes("minecraft:plains", 3700, 0, 0, 0, 4, 4, 4);
            // A named output and a negative number both leave the plains value at 1, though both
            // boxes cover that column.
            o.conv->setBiomes("minecraft:named", 3700, 0, 0, 0, 16, 16, 4);
            o.conv->setBiomes("minecraft:negative", 3700, 0, 0, 0, 16, 16, 4);
            TagIntArray* b = o.out()->Biomes;
            // 256 column values of 4 bytes each.
            QCOMPARE(b->data.size(), 1024);
            // getInt takes a byte offset, hence the factor 4.
            QCOMPARE(b->getInt((3 * 16 + 3) * 4), 1);
            QCOMPARE(b->getInt((3 * 16 + 4) * 4), 0);
        }
        {
            Output o(2730); // 4 x 4 x 4 cells
            o.target.table.biomes.insert("minecraft:river", "7");
            // x 2 is not a multiple of 4, so the box is skipped.
            o.conv->setBiomes("minecraft:river", 3700, 2, 0, 0, 4, 4, 4); // off the grid
            // The index is y cell * 16 + z cell * 4 + x cell. Here y 12 with height 8 covers y
            // cells 3 and 4, at x cell 1 and z cell 2.
            o.conv->setBiomes("minecraft:river", 3700, 4, 8, 12, 4, 4, 8);
            o.conv->setBiomes("minecraft:river", 3700, 0, 0, -64, 4, 4, 4); // below the array
            TagIntArray* b = o.out()->Biomes;
            // 1024 cells: 4 by 4 across and 64 high, which covers 256 blocks from y 0.
            QCOMPARE(b->data.size(), 4096);
            // Each value 7 has a single non-zero byte, so exactly two cells were written.
            QCOMPARE(b->data.count(char(0)), 4096 - 2);
            QCOMPARE(b->getInt((3 * 16 + 2 * 4 + 1) * 4), 7);
            QCOMPARE(b->getInt((4 * 16 + 2 * 4 + 1) * 4), 7);
        }
    }

    // Water and lava ticks go to "LiquidTicks", others to "TileTicks";
    // named-with-data states count, numeric ones do not.
    void ticks()
    {
        Output o(2730);
        o.target.table.addBlock("water", named("minecraft:water", "level=0"));
        // A named state built from numeric data 2, which still goes to TileTicks.
        o.target.table.addBlock("old", new BlockState(BlockState::fromName("minecraft:repeater", 2)));
        // A numeric state: no tick is expected for it.
        o.target.table.addBlock("num", numeric(55, 0));
        for (const char* name : {"water", "stone", "old", "num"}) {
            BlockState in = BlockState::fromNameStates(name, QByteArray());
            o.conv->addScheduledTick(&in, 1, 2, 3, -1);
        }
        ChunkJavaV1451* out = o.out();
        QCOMPARE(out->LiquidTicks->childCount, 1);
        // Stone and the repeater. Entries keep call order, so the repeater is child 1.
        QCOMPARE(out->TileTicks->childCount, 2);
        const auto* w = static_cast<const TagCompound*>(out->LiquidTicks->child(0));
        QCOMPARE(child<TagString>(w, "i", Tag::STRING)->value, QByteArray("minecraft:water"));
        // The time -1 passes through unchanged, and "p" is written as 0.
        QCOMPARE(Chunk::intValue(w, "t", 0), -1);
        QCOMPARE(Chunk::intValue(w, "p", -1), 0);
        const auto* r = static_cast<const TagCompound*>(out->TileTicks->child(1));
        QCOMPARE(child<TagString>(r, "i", Tag::STRING)->value, QByteArray("minecraft:repeater"));
    }

    // The bedrock floor in section 0 of the Overworld only, reusing a
    // bedrock entry already in the palette.
    void bedrockFloor_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<bool>("withBedrockBlock");
        QTest::newRow("overworld") << 0 << false;
        QTest::newRow("overworld, bedrock in the palette") << 0 << true;
        QTest::newRow("nether") << 1 << false;
    }
    void bedrockFloor()
    {
        QFETCH(int, dim);
        QFETCH(bool, withBedrockBlock);
        // Version 2730 with raise off and the bedrock floor on.
        Output o(2730, quint8(dim), false, true);
        o.target.table.addBlock("bedrock", named("minecraft:bedrock"));
        // In the Overworld the floor overwrites this stone at y 0.
        o.place("stone", 0, 0, 0, 1);
        if (withBedrockBlock)
            o.place("bedrock", 1, 1, 5, 2);
        // The floor is added by finish, not by setBlock.
        o.conv->finish();
        const ChunkJavaV1451::Section& s = o.out()->sections[0];
        if (dim != 0) {
            // Outside the Overworld the stone stays, and the rest of y 0 is air in the section the
            // stone created.
            QCOMPARE(o.at(0, 0, 0), QByteArray("minecraft:stone"));
            QCOMPARE(o.at(4, 4, 0), QByteArray("air"));
            return;
        }
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                QCOMPARE(o.at(x, z, 0), QByteArray("minecraft:bedrock"));
        QCOMPARE(o.at(0, 0, 1), QByteArray("air"));
        int bedrockEntries = 0;
        for (const BlockState& b : s.palette)
            bedrockEntries += b.name == "bedrock";
        // The floor reuses an existing bedrock palette entry rather than adding a second one.
        QCOMPARE(bedrockEntries, 1);
        QCOMPARE(o.at(1, 1, 5), withBedrockBlock ? QByteArray("minecraft:bedrock") : QByteArray("air"));
    }

    // Light of light format 0: the prepared chunk's byte at y * 256 + x * 16
    // + z becomes the Java nibble y * 256 + z * 16 + x; sections that hold
    // blocks get arrays even without light; other formats copy nothing.
    void lightFromPrepared()
    {
        Output o(1631);
        // The whole check rests on version 1631 having light format 0.
        QCOMPARE(int(o.out()->versionInfo.lightFormat), 0);
        ChunkInternal prepared(0, 0, 0);
        ChunkInternal::Section& p = prepared.sections[2];
        p.skyLight.reset(new quint8[4096]());
        p.blockLight.reset(new quint8[4096]());
        // The prepared index is y << 8 | x << 4 | z.
        p.skyLight[(5 << 8) | (3 << 4) | 7] = 12;  // x 3, z 7, y 5
        p.blockLight[(5 << 8) | (3 << 4) | 7] = 9;
        p.skyLight[(0 << 8) | (1 << 4) | 0] = 15;  // x 1, z 0, y 0: an odd nibble
        o.conv->prepared = &prepared;
        o.place("stone", 0, 0, 64, 1); // section 4: blocks but no light
        o.conv->finish();

        const ChunkJavaV1451::Section& s2 = o.out()->sections[2];
        QVERIFY(s2.SkyLight && s2.BlockLight);
        // Java index 5 * 256 + 7 * 16 + 3 = 1395, with x and z swapped from the prepared layout.
        QCOMPARE(nibbleAt(s2.SkyLight->data, 5 * 256 + 7 * 16 + 3), 12);
        QCOMPARE(nibbleAt(s2.BlockLight->data, 5 * 256 + 7 * 16 + 3), 9);
        // The transposed position must stay 0.
        QCOMPARE(nibbleAt(s2.SkyLight->data, 5 * 256 + 3 * 16 + 7), 0);
        // Prepared index 16 (x 1, z 0, y 0) maps to Java index 1, which is the high nibble of byte
        // 0.
        QCOMPARE(nibbleAt(s2.SkyLight->data, 1), 15);
        // A section that holds only light gets a palette of air alone.
        QCOMPARE(s2.palette.size(), 1);
        QVERIFY(s2.palette.at(0).isAir);
        const ChunkJavaV1451::Section& s4 = o.out()->sections[4];
        QVERIFY(s4.SkyLight && s4.BlockLight);
        // 2048 zero bytes are 4096 dark nibbles.
        QCOMPARE(s4.SkyLight->data, QByteArray(2048, 0));
        // Section 3 has neither blocks nor light, so it gets no section.
        QVERIFY(!o.out()->sections[3].section);

        Output later(2730);
        later.conv->prepared = &prepared;
        later.conv->finish();
        // With light format other than 0 at version 2730, prepared light creates nothing.
        QVERIFY(!later.out()->sections[2].section);
    }

    // The input walk: palettes like the 2844 walk, biome arrays by length,
    // both tick lists, the entity compound from "Level".
    void convertInput_data()
    {
        QTest::addColumn<int>("biomeCount");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("firstY");
        QTest::addColumn<int>("width");
        // 256 values give one call per column, each 1 wide.
        QTest::newRow("columns") << 256 << 256 << 0 << 1;
        // 1024 values give 4-wide cells from y 0.
        QTest::newRow("cells") << 1024 << 1024 << 0 << 4;
        // 1536 values are 96 cells high, covering y -64 to 319, so the cells start at -64.
        QTest::newRow("tall cells") << 1536 << 1536 << -64 << 4;
        // Any other length gives no biome calls.
        QTest::newRow("other length") << 100 << 0 << 0 << 0;
    }
    void convertInput()
    {
        QFETCH(int, biomeCount);
        QFETCH(int, calls);
        QFETCH(int, firstY);
        QFETCH(int, width);

        ChunkJavaV1451 input(1, 1, 0);
        auto* root = new TagCompound();
        add(root, new TagInt("DataVersion", 2730));
        auto* level = add(root, new TagCompound("Level"));
        auto* sections = add(level, new TagList("Sections"));
        auto* s = add(sections, new TagCompound());
        add(s, new TagByte("Y", 3));
        auto* palette = add(s, new TagList("Palette"));
        for (const char* n : {"minecraft:air", "minecraft:stone"}) {
            auto* e = add(palette, new TagCompound());
            add(e, new TagString("Name", n));
        }
        QVector<quint16> indices(4096, 0);
        // The expected call is x 2, z 3, y 3 * 16 + 4 = 52, because the section's Y is 3.
        indices[2 * 256 + 3 * 16 + 4] = 1;
        add(s, new TagLongArray("BlockStates"))->data = ChunkJavaV1451::packBlockStates(true, indices.constData(), 2);
        auto* biomes = add(level, new TagIntArray("Biomes"));
        biomes->data = QByteArray(biomeCount * 4, 0);
        // The first value is 21, so the first biome call must carry the text "21".
        biomes->setInt(0, 21);
        auto* tileTicks = add(level, new TagList("TileTicks"));
        auto* t1 = add(tileTicks, new TagCompound());
        for (const char* k : {"x", "y", "z", "t"})
            add(t1, new TagInt(k, 20));
        add(t1, new TagString("i", "minecraft:repeater"));
        auto* liquidTicks = add(level, new TagList("LiquidTicks"));
        // A copy of the same tick in the fluid list, for two tick calls in all.
        add(liquidTicks, static_cast<TagCompound*>(t1->clone()));
        auto* tiles = add(level, new TagList("TileEntities"));
        // One empty compound, which still makes an entity call named "TileEntities".
        add(tiles, new TagCompound());
        input.setTag(root);

        OneTarget t(versionInfoFromNumber(EDITION_JAVA, 2730));
        ChunkConverter conv(&input, &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        conv.outputSlots = Recorder::outputs();
        // The recorder's call list is shared, so it is emptied before the walk.
        Recorder::calls().clear();
        conv.convertInput();

        QCOMPARE(Recorder::count('S'), 1);
        // Every other position of section 3 points at air and yields a clear call.
        QCOMPARE(Recorder::count('C'), 4095);
        QCOMPARE(Recorder::count('B'), calls);
        QCOMPARE(Recorder::count('T'), 2);
        QCOMPARE(Recorder::count('E'), 1);
        for (const Call& c : Recorder::calls()) {
            if (c.kind == 'S') {
                QCOMPARE(c.x, 2);
                QCOMPARE(c.z, 3);
                QCOMPARE(c.y, 3 * 16 + 4);
            } else if (c.kind == 'E') {
                QCOMPARE(c.names, QByteArray("TileEntities"));
            } else if (c.kind == 'T') {
                QCOMPARE(c.x, 20);
                QCOMPARE(c.text, QByteArray("minecraft:repeater"));
            }
        }
        if (calls == 0)
            return;
        const Call* first = nullptr;
        for (const Call& c : Recorder::calls())
            if (c.kind == 'B' && !first)
                first = &c;
        QCOMPARE(first->text, QByteArray("21"));
        QCOMPARE(first->y, firstY);
        QCOMPARE(first->a, width);
        // The cacheKey carries the input's DataVersion, 2730.
        QCOMPARE(first->cacheKey, 2730);
    }
};

} // namespace tst_java1451handlers

VXL_TEST_MAIN(tst_java1451handlers::TestJava1451Handlers)
#include "tst_java1451handlers.moc"
