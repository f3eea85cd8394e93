// The Java Edition 2844 handlers: the palette walk of the input, the section
// writer with its cache, waterlogging and neighbour rules, biome cells,
// ticks, the finishing pass and the entity lists.

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversionoptions.h"
#include "javahandlerstubs.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QtEndian>
#include <cstring>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_java2844handlers {

using namespace javastub;

namespace {

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

template <typename T>
T* child(const TagCompound* c, const char* name, Tag::Type type)
{
    return static_cast<T*>(Chunk::findTag(c, name, type));
}

// An input chunk of DataVersion 3700 with an empty "sections" list.
ChunkJavaV2844* input2844(int cx, int cz, quint8 dim, TagList** sections)
{
    auto* chunk = new ChunkJavaV2844(cx, cz, dim);
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", 3700));
    *sections = add(root, new TagList("sections"));
    chunk->setTag(root);
    return chunk;
}

// A section with a block palette of `names` and indices from `indexAt`
// (called with x, z, y), packed the way the game writes them.
template <typename F>
TagCompound* addSection(TagList* sections, int y, const QList<QByteArray>& names, F indexAt)
{
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(y)));
    auto* states = add(s, new TagCompound("block_states"));
    auto* palette = add(states, new TagList("palette"));
    for (const QByteArray& n : names) {
        auto* e = add(palette, new TagCompound());
        const int comma = n.indexOf('[');
        add(e, new TagString("Name", comma < 0 ? n : n.left(comma)));
        if (comma >= 0) {
            auto* props = add(e, new TagCompound("Properties"));
            for (const QByteArray& pair : n.mid(comma + 1, n.size() - comma - 2).split(',')) {
                const QList<QByteArray> kv = pair.split('=');
                add(props, new TagString(kv.at(0), kv.at(1)));
            }
        }
    }
    if (names.size() > 1) {
        QVector<quint16> indices(4096);
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int yy = 0; yy < 16; ++yy)
                    indices[x * 256 + z * 16 + yy] = quint16(indexAt(x, z, yy));
        auto* data = add(states, new TagLongArray("data"));
        data->data = ChunkJavaV2844::packBlockStates2844(indices.constData(), names.size());
    }
    return s;
}

void addBiomes(TagCompound* section, const QList<QByteArray>& names, const QVector<quint16>& cells)
{
    auto* biomes = add(section, new TagCompound("biomes"));
    auto* palette = add(biomes, new TagList("palette"));
    for (const QByteArray& n : names)
        add(palette, new TagString(QByteArray(), n));
    if (!cells.isEmpty()) {
        auto* data = add(biomes, new TagLongArray("data"));
        data->data = ChunkJavaV2844::packBiomes(cells.constData(), names.size());
    }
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

// 9-bit field `entry` (z * 16 + x) of a padded heightmap.
int heightEntry(const TagLongArray* array, int entry)
{
    return ChunkJavaV1451::readPackedValue(array->data, 9, entry, true);
}

QStringList paletteNames(const ChunkJavaV2844::Section& s)
{
    QStringList out;
    for (const BlockState& b : s.palette)
        out << QString::fromUtf8(b.isAir ? QByteArray("air") : b.fullName() + (b.data.isEmpty() ? "" : "[" + b.data + "]"));
    return out;
}

QStringList biomeNames(const ChunkJavaV2844::Section& s)
{
    QStringList out;
    for (int i = 0; s.biomePalette && i < s.biomePalette->childCount; ++i)
        out << QString::fromUtf8(static_cast<const TagString*>(s.biomePalette->child(i))->value);
    return out;
}

struct Output
{
    OneTarget target;
    ChunkJavaV2844 input;
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> chunk;

    explicit Output(quint8 dim = 0, int version = 3700)
        : target(versionInfoFromNumber(EDITION_JAVA, version)), input(0, 0, dim)
    {
        conv.reset(new ChunkConverter(&input, &target.targets, ConversionOptions(), false));
        chunk.reset(conv->output);
        chunk->store();
    }
    ~Output() { delete conv->pendingTileEntities; }
    ChunkJavaV2844* out() { return static_cast<ChunkJavaV2844*>(chunk.get()); }
    ChunkJavaV2844::Section& section(int y) { return out()->sections[quint8(y)]; }
};

} // namespace

class TestJava2844Handlers : public QObject
{
    Q_OBJECT

private slots:
    // The palette walk: a lone air entry gives nothing, a lone block entry
    // every position (y outermost, then z, then x), a palette whose indices
    // all point at air a clear per position; indices beyond the palette are
    // skipped; a data array of a length no width fits skips the section.
    void convertInputWalksPalettes()
    {
        TagList* sections = nullptr;
        std::unique_ptr<ChunkJavaV2844> input(input2844(0, 0, 0, &sections));
        addSection(sections, -4, {"minecraft:air"}, [](int, int, int) { return 0; });
        addSection(sections, -3, {"minecraft:stone"}, [](int, int, int) { return 0; });
        addSection(sections, 0, {"minecraft:air", "minecraft:cave_air"}, [](int, int, int) { return 0; });
        addSection(sections, 1, {"minecraft:air", "minecraft:dirt", "minecraft:oak_log[axis=y]"},
                   [](int x, int z, int y) { return x == 1 && z == 2 && y == 3 ? 2 : x == 0 && z == 0 ? 7 : 0; });
        TagCompound* broken = addSection(sections, 2, {"minecraft:air", "minecraft:dirt"}, [](int, int, int) { return 1; });
        child<TagLongArray>(child<TagCompound>(broken, "block_states", Tag::COMPOUND), "data", Tag::LONG_ARRAY)
            ->data.resize(8 * 70);

        OneTarget t(versionInfoFromNumber(EDITION_JAVA, 3700));
        ChunkConverter conv(input.get(), &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        conv.outputSlots = Recorder::outputs();
        Recorder::calls().clear();
        conv.convertInput();

        const QVector<Call>& calls = Recorder::calls();
        QVector<Call> stone, log, clears;
        for (const Call& c : calls) {
            if (c.kind == 'S' && c.text == "stone")
                stone << c;
            else if (c.kind == 'S' && c.text == "oak_log")
                log << c;
            else if (c.kind == 'C')
                clears << c;
        }
        QCOMPARE(stone.size(), 4096);
        QCOMPARE(stone.at(0).y, -48);
        QCOMPARE(stone.at(1).x, 1); // x runs fastest
        QCOMPARE(stone.at(16).z, 1);
        QCOMPARE(stone.at(256).y, -47);
        // Section 0: both entries are air; section 1: all but the 16 skipped
        // positions (index 7) and the dirt-free log.
        QCOMPARE(clears.size(), 4096 + 4096 - 16 - 1);
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.at(0).x, 1);
        QCOMPARE(log.at(0).z, 2);
        QCOMPARE(log.at(0).y, 19);
        QCOMPARE(log.at(0).cacheKey, 2); // the palette position
        QCOMPARE(Recorder::count('S'), 4096 + 1);
        QCOMPARE(calls.last().kind, 'F');
    }

    // Biomes: one entry gives one 16-cube call, more give a call per cell;
    // ticks reach slot 6 at their world position less the offset, block
    // ticks first; the entity compound carries the root's two lists.
    void convertInputBiomesTicksEntities()
    {
        TagList* sections = nullptr;
        std::unique_ptr<ChunkJavaV2844> input(input2844(2, 3, 0, &sections));
        TagCompound* a = addSection(sections, -1, {"minecraft:air"}, [](int, int, int) { return 0; });
        addBiomes(a, {"minecraft:plains"}, {});
        TagCompound* b = addSection(sections, 5, {"minecraft:air"}, [](int, int, int) { return 0; });
        QVector<quint16> cells(64, 0);
        cells[1 + 2 * 4 + 3 * 16] = 1; // x 4, z 8, y 12 of the section
        addBiomes(b, {"minecraft:desert", "minecraft:river"}, cells);
        TagCompound* root = input->root;
        auto* blockTicks = add(root, new TagList("block_ticks"));
        add(blockTicks, tick(2 * 16 + 1, -10, 3 * 16 + 2, 5, "minecraft:stone"));
        auto* fluidTicks = add(root, new TagList("fluid_ticks"));
        add(fluidTicks, tick(2 * 16 + 3, 64, 3 * 16 + 4, 7, "minecraft:lava"));
        auto* entities = add(root, new TagList("entities"));
        auto* pig = add(entities, new TagCompound());
        add(pig, new TagString("id", "minecraft:pig"));
        add(root, new TagList("block_entities")); // empty: left out
        add(root, new TagLong("InhabitedTime", 99));

        OneTarget t(versionInfoFromNumber(EDITION_JAVA, 3700));
        ConversionOptions options;
        options.offsetZ = 1;
        ChunkConverter conv(input.get(), &t.targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        conv.outputSlots = Recorder::outputs();
        Recorder::calls().clear();
        conv.convertInput();

        QVector<Call> biomes, ticks;
        QByteArray entityNames;
        int inhabited = -1;
        for (const Call& c : Recorder::calls()) {
            if (c.kind == 'B')
                biomes << c;
            else if (c.kind == 'T')
                ticks << c;
            else if (c.kind == 'E')
                entityNames = c.names;
            else if (c.kind == 'I')
                inhabited = c.a;
        }
        QCOMPARE(biomes.size(), 1 + 64);
        // Sections go by record (Y as an unsigned byte): section -1 comes last.
        biomes.prepend(biomes.takeLast());
        QCOMPARE(biomes.at(0).text, QByteArray("minecraft:plains"));
        QCOMPARE(biomes.at(0).y, -16);
        QCOMPARE(biomes.at(0).a, 16);
        QCOMPARE(biomes.at(0).c, 16);
        QCOMPARE(biomes.at(0).cacheKey, 3700); // the input version
        int rivers = 0;
        for (const Call& c : biomes.mid(1)) {
            QCOMPARE(c.a, 4);
            if (c.text == "minecraft:river") {
                ++rivers;
                QCOMPARE(c.x, 4);
                QCOMPARE(c.z, 8);
                QCOMPARE(c.y, 5 * 16 + 12);
            }
        }
        QCOMPARE(rivers, 1);

        QCOMPARE(ticks.size(), 2);
        QCOMPARE(ticks.at(0).text, QByteArray("minecraft:stone"));
        QCOMPARE(ticks.at(0).x, 2 * 16 + 1);
        QCOMPARE(ticks.at(0).z, 3 * 16 + 2 - 16);
        QCOMPARE(ticks.at(0).y, -10);
        QCOMPARE(ticks.at(0).a, 5);
        QCOMPARE(ticks.at(0).cacheKey, 3700);
        QCOMPARE(ticks.at(1).text, QByteArray("minecraft:lava"));
        QCOMPARE(entityNames, QByteArray("entities"));
        QCOMPARE(inhabited, 99);
    }

    // The height limits of this format, whatever the section.
    void setBlockHeightLimits_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("stored");
        QTest::newRow("2030") << 2030 << true;
        QTest::newRow("2031") << 2031 << false;
        QTest::newRow("-2032") << -2032 << true;
        QTest::newRow("-2033") << -2033 << false;
        QTest::newRow("-1") << -1 << true;
    }
    void setBlockHeightLimits()
    {
        QFETCH(int, y);
        QFETCH(bool, stored);
        Output o;
        o.target.table.addBlock("stone", named("minecraft:stone"));
        BlockState in = BlockState::fromNameStates("stone", QByteArray());
        o.conv->setBlock(&in, 1, 2, qint16(y), 0);
        o.conv->clearBlock(0, 3, 2, qint16(y), 0);
        std::unique_ptr<BlockState> got(o.chunk->blockAt(1, 2, y));
        std::unique_ptr<BlockState> air(o.chunk->blockAt(3, 2, y));
        QCOMPARE(bool(got), stored);
        QCOMPARE(bool(air), stored);
        if (stored) {
            QCOMPARE(got->fullName(), QByteArray("minecraft:stone"));
            QVERIFY(air->isAir);
            const int sectionY = y >= 0 ? y / 16 : -((-y + 15) / 16);
            QVERIFY(o.section(sectionY).used);
            QCOMPARE(o.section(sectionY).Y->value, qint8(sectionY));
        }
    }

    // The input's waterlogged mark against the converted state's property:
    // added, flipped, or left; a block that has the state writes it even
    // where the table's state leaves it out, a block that has none never
    // gets it; a block the table does not know becomes air.
    void setBlockWaterlogging_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<QByteArray>("outStates");
        QTest::addColumn<bool>("hasProperty");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("expect");
        const int wet = BlockTags::FLAG_WATERLOGGABLE;
        QTest::newRow("waterlogged, no property") << 1 << QByteArray("facing=east") << false << 0
                                                  << QByteArray("facing=east,waterlogged=true");
        QTest::newRow("not waterlogged, property") << 2 << QByteArray("waterlogged=true") << true << 0
                                                   << QByteArray("waterlogged=false");
        QTest::newRow("waterlogged, property") << 1 << QByteArray("waterlogged=true") << true << 0
                                               << QByteArray("waterlogged=true");
        QTest::newRow("unspecified") << 0 << QByteArray("facing=east") << false << 0 << QByteArray("facing=east");
        QTest::newRow("unspecified, the state left out") << 0 << QByteArray("facing=east") << false << wet
                                                         << QByteArray("facing=east,waterlogged=false");
        QTest::newRow("not waterlogged, the state left out") << 2 << QByteArray("facing=east") << false << wet
                                                             << QByteArray("facing=east,waterlogged=false");
        QTest::newRow("waterlogged, the state left out") << 1 << QByteArray("facing=east") << false << wet
                                                         << QByteArray("facing=east,waterlogged=true");
        QTest::newRow("waterlogged, a block that holds no water")
            << 1 << QByteArray("facing=east") << false << int(BlockTags::FLAG_DRY) << QByteArray("facing=east");
    }
    void setBlockWaterlogging()
    {
        QFETCH(int, mark);
        QFETCH(QByteArray, outStates);
        QFETCH(bool, hasProperty);
        QFETCH(int, flags);
        QFETCH(QByteArray, expect);
        Output o;
        BlockState* converted = o.target.table.addBlock(
            "fence", named("minecraft:fence", outStates,
                           (hasProperty ? quint64(1) << 60 : 0) | (quint64(quint8(flags)) << 56)));
        BlockState in = BlockState::fromNameStates("fence", QByteArray());
        in.waterlogged = quint8(mark);
        o.conv->setBlock(&in, 0, 0, 5, 0);
        o.conv->setBlock(&in, 1, 0, 5, 0);
        const ChunkJavaV2844::Section& s = o.section(0);
        QCOMPARE(s.palette.size(), 2); // air first, then the block
        QVERIFY(s.palette.at(0).isAir);
        QCOMPARE(s.palette.at(1).data, expect);
        QCOMPARE(converted->data, outStates); // the table's state is never changed
        QCOMPARE(s.indices[1 * 256 + 5], quint16(1));
        QCOMPARE(s.indices[2 * 256 + 5], quint16(0)); // not written: air

        BlockState unknown = BlockState::fromNameStates("nothing", QByteArray());
        unknown.cacheKey = 9;
        o.conv->setBlock(&unknown, 2, 0, 5, 0);
        QCOMPARE(s.indices[2 * 256 + 5], quint16(0));
        QCOMPARE(s.palette.size(), 2); // the air already there
        QCOMPARE(s.airIndex, quint16(0));
    }

    // Equal converted states share an entry; a neighbour-dependent state is
    // resolved at each position from the prepared chunk and never cached; a
    // tile-entity state is queued; heightmaps follow the tag bits.
    void setBlockPaletteNeighboursAndHeights()
    {
        Output o;
        const quint64 motion = quint64(1) << 56;
        const quint64 solid = quint64(1) << 57;
        const quint64 leaves = quint64(1) << 59;
        o.target.table.addBlock("stone", named("minecraft:stone", QByteArray(), solid));
        o.target.table.addBlock("granite", named("minecraft:stone", QByteArray(), solid));
        o.target.table.addBlock("leaves", named("minecraft:oak_leaves", QByteArray(), motion | leaves));
        o.target.table.addBlock("rail", named("minecraft:rail", QByteArray(), quint64(0x80)));
        BlockState* chest = o.target.table.addBlock("chest", named("minecraft:chest", "facing=north"));
        chest->tileEntity = "chest";

        ChunkInternal prepared(0, 0, 0);
        ChunkInternal::Section& ps = prepared.sections[0];
        ps.palette = {0, 0xAA};
        ps.lowIndex.reset(new quint8[4096]());
        ps.lowIndex[(4 << 8) | (4 << 4) | 2] = 1; // below (4, 4, 3)
        prepared.neighbours[4] = &prepared;
        o.conv->prepared = &prepared;

        auto place = [&](const char* name, int key, int x, int z, int y) {
            BlockState in = BlockState::fromNameStates(name, QByteArray());
            in.cacheKey = key;
            o.conv->setBlock(&in, quint8(x), quint8(z), qint16(y), 0);
        };
        place("stone", 1, 0, 0, 3);
        place("granite", 2, 0, 1, 3);
        place("rail", 3, 4, 4, 3); // above the marked block
        place("rail", 3, 5, 5, 3); // above nothing
        place("leaves", 4, 6, 6, 20);
        place("chest", 5, 7, 7, 4);
        const ChunkJavaV2844::Section& s = o.section(0);
        QCOMPARE(paletteNames(s), QStringList({"air", "minecraft:stone", "minecraft:rail[up=true]", "minecraft:rail",
                                               "minecraft:chest[facing=north]"}));
        QCOMPARE(s.indices[0 * 256 + 1 * 16 + 3], quint16(1));
        QCOMPARE(s.indices[4 * 256 + 4 * 16 + 3], quint16(2));
        QCOMPARE(s.indices[5 * 256 + 5 * 16 + 3], quint16(3));
        QCOMPARE(s.conversionCache.value(3).index, quint16(3)); // the unresolved rail only
        QVERIFY(o.conv->pendingTileEntities);
        QCOMPARE(o.conv->pendingTileEntities->childCount, 1);

        ChunkJavaV2844* out = o.out();
        QCOMPARE(out->heightMaps[ChunkJavaV2844::MOTION_BLOCKING_MAP][0], qint16(4));
        QCOMPARE(out->heightMaps[ChunkJavaV2844::OCEAN_FLOOR_MAP][0], ChunkJavaV2844::kNoHeight);
        QCOMPARE(out->heightMaps[ChunkJavaV2844::MOTION_BLOCKING_MAP][6 * 16 + 6], qint16(21));
        QCOMPARE(out->heightMaps[ChunkJavaV2844::MOTION_BLOCKING_NO_LEAVES_MAP][6 * 16 + 6], ChunkJavaV2844::kNoHeight);
        QCOMPARE(out->heightMaps[ChunkJavaV2844::OCEAN_FLOOR_MAP][6 * 16 + 6], qint16(21));
        QCOMPARE(out->heightMaps[ChunkJavaV2844::WORLD_SURFACE_MAP][7 * 16 + 7], qint16(5));
        QCOMPARE(out->heightMaps[ChunkJavaV2844::MOTION_BLOCKING_MAP][7 * 16 + 7], ChunkJavaV2844::kNoHeight);
    }

    // Biome boxes on the 4-block grid, named outputs only, one palette entry
    // per name per section.
    void setBiomesFillsCells()
    {
        Output o;
        o.target.table.biomes.insert("desert", "minecraft:desert");
        o.target.table.biomes.insert("1", "minecraft:plains");
        o.target.table.biomes.insert("old", "3");
        o.conv->setBiomes("desert", 3700, 2, 0, 0, 4, 4, 4); // x 2: off the grid
        o.conv->setBiomes("old", 3700, 0, 0, 0, 4, 4, 4);    // a number: not a name
        o.conv->setBiomes("nothing", 3700, 0, 0, 0, 4, 4, 4);
        QCOMPARE(biomeNames(o.section(0)), QStringList());

        o.conv->setBiomes("desert", 3700, 0, 0, 0, 16, 16, 32);
        o.conv->setBiomes("1", 3700, 4, 8, 12, 4, 4, 8); // two cells, across sections 0 and 1
        QCOMPARE(biomeNames(o.section(0)), QStringList({"minecraft:desert", "minecraft:plains"}));
        QCOMPARE(biomeNames(o.section(1)), QStringList({"minecraft:desert", "minecraft:plains"}));
        QCOMPARE(o.section(0).biomeCells[3 * 16 + 2 * 4 + 1], quint16(1));
        QCOMPARE(o.section(1).biomeCells[0 * 16 + 2 * 4 + 1], quint16(1));
        QCOMPARE(o.section(1).biomeCells[1 * 16 + 2 * 4 + 1], quint16(0));
        QCOMPARE(o.section(0).biomeCells[0], quint16(0));
    }

    // Lava and water ticks go to the fluid ticks, others to the block ticks;
    // blocks of another format add nothing.
    void ticksByKind()
    {
        Output o;
        o.target.table.addBlock("lava", named("minecraft:lava"));
        o.target.table.addBlock("flowing_water", named("minecraft:flowing_water"));
        o.target.table.addBlock("stone", named("minecraft:stone"));
        BlockState* old = o.target.table.addBlock("old", new BlockState(BlockState::fromName("minecraft:stone", 1)));
        QCOMPARE(old->blockFormat, qint32(BlockState::NAME_DATA));
        for (const char* name : {"lava", "flowing_water", "stone", "old", "unknown"}) {
            BlockState in = BlockState::fromNameStates(name, QByteArray());
            o.conv->addScheduledTick(&in, 17, -3, 70, (qint64(1) << 32) + 6);
        }
        ChunkJavaV2844* out = o.out();
        QCOMPARE(out->fluid_ticks->childCount, 2);
        QCOMPARE(out->block_ticks->childCount, 1);
        const auto* t = static_cast<const TagCompound*>(out->fluid_ticks->child(0));
        QCOMPARE(child<TagString>(t, "i", Tag::STRING)->value, QByteArray("minecraft:lava"));
        QCOMPARE(Chunk::intValue(t, "x", 0), 17);
        QCOMPARE(Chunk::intValue(t, "z", 0), -3);
        QCOMPARE(Chunk::intValue(t, "y", 0), 70);
        QCOMPARE(Chunk::intValue(t, "t", 0), 6);
        QCOMPARE(Chunk::intValue(t, "p", -1), 0);
        const auto* s = static_cast<const TagCompound*>(out->block_ticks->child(0));
        QCOMPARE(child<TagString>(s, "i", Tag::STRING)->value, QByteArray("minecraft:stone"));
    }

    // Default biomes by dimension for used sections only, air palettes,
    // skeleton sections dropped, packed biome cells, "yPos" the lowest used
    // section, heightmaps counted from the dimension's bottom (y -64 in the
    // Overworld) whatever "yPos" is, and empty columns at that bottom.
    void finishCompletesSections_data()
    {
        QTest::addColumn<int>("dim");
        QTest::addColumn<int>("blockY");
        QTest::addColumn<QString>("defaultBiome");
        QTest::addColumn<int>("yPos");
        QTest::newRow("overworld low") << 0 << -60 << "minecraft:plains" << -4;
        QTest::newRow("overworld high") << 0 << 40 << "minecraft:plains" << 0;
        QTest::newRow("nether") << 1 << 40 << "minecraft:nether_wastes" << 0;
        QTest::newRow("end") << 2 << 40 << "minecraft:the_end" << 0;
    }
    void finishCompletesSections()
    {
        QFETCH(int, dim);
        QFETCH(int, blockY);
        QFETCH(QString, defaultBiome);
        QFETCH(int, yPos);
        Output o{quint8(dim)};
        o.target.table.addBlock("stone", named("minecraft:stone", QByteArray(), quint64(1) << 57));
        o.target.table.biomes.insert("a", "minecraft:a");
        o.target.table.biomes.insert("b", "minecraft:b");
        BlockState in = BlockState::fromNameStates("stone", QByteArray());
        o.conv->setBlock(&in, 3, 0, qint16(blockY), 0);
        o.conv->setBlock(&in, 3, 0, 100, 0);
        o.conv->setBlock(&in, 4, 0, qint16(blockY), 0);
        o.conv->setBiomes("a", 3700, 0, 0, 112, 16, 16, 16);
        o.conv->setBiomes("b", 3700, 0, 0, 116, 4, 4, 4);
        o.conv->clearBlock(0, 0, 0, 150, 0); // a section of air only
        o.conv->finish();

        ChunkJavaV2844* out = o.out();
        const int blockSection = blockY >= 0 ? blockY / 16 : -4;
        QCOMPARE(biomeNames(o.section(blockSection)), QStringList({defaultBiome}));
        QVERIFY(!o.section(blockSection).biomeData);
        QCOMPARE(biomeNames(o.section(9)), QStringList({defaultBiome}));
        QCOMPARE(biomeNames(o.section(7)), QStringList({"minecraft:a", "minecraft:b"}));
        QVERIFY(o.section(7).biomeData);
        QCOMPARE(o.section(7).biomeData->data, ChunkJavaV2844::packBiomes(o.section(7).biomeCells, 2));
        QCOMPARE(o.section(7).biomeCells[1 * 16], quint16(1));
        QCOMPARE(paletteNames(o.section(7)), QStringList({"air"}));
        QCOMPARE(paletteNames(o.section(9)), QStringList({"air"}));

        // Sections of the new-chunk skeleton that got nothing are gone.
        QSet<int> ys;
        for (int i = 0; i < out->sectionList->childCount; ++i)
            ys.insert(child<TagByte>(static_cast<TagCompound*>(out->sectionList->child(i)), "Y", Tag::BYTE)->value);
        QCOMPARE(ys, QSet<int>({blockSection, 6, 7, 9}));
        QVERIFY(!o.section(3).section || blockSection == 3);

        QCOMPARE(out->yPos->value, yPos);
        QCOMPARE(child<TagInt>(out->root, "yPos", Tag::INT)->value, yPos);
        const int offset = dim == 0 ? 64 : 0;
        QCOMPARE(heightEntry(out->WORLD_SURFACE, 0 * 16 + 3), 101 + offset);
        QCOMPARE(heightEntry(out->MOTION_BLOCKING, 0 * 16 + 3), 101 + offset);
        QCOMPARE(heightEntry(out->MOTION_BLOCKING, 0 * 16 + 4), blockY + 1 + offset);
        QCOMPARE(heightEntry(out->OCEAN_FLOOR, 0 * 16 + 3), 0);
        QCOMPARE(heightEntry(out->WORLD_SURFACE, 1), 0);

        // What finish wrote survives writing and reading back.
        std::unique_ptr<ChunkJavaV2844> back(new ChunkJavaV2844(0, 0, quint8(dim)));
        NBTParser parser(false);
        QByteArray bytes = out->serialize();
        back->setTag(parser.parse(bytes));
        QVERIFY(back->root);
        std::unique_ptr<BlockState> b(back->blockAt(3, 0, 100));
        QVERIFY(b);
        QCOMPARE(b->fullName(), QByteArray("minecraft:stone"));
        std::unique_ptr<BlockState> a(back->blockAt(0, 0, 150));
        QVERIFY(a && a->isAir);
    }

    // The script's lists become the root's "block_entities" and "entities".
    void setInhabitedTimeAndEntities()
    {
        Output o;
        o.conv->setInhabitedTime(qint64(1) << 40);
        QCOMPARE(o.out()->InhabitedTime->value, qint64(1) << 40);
        // Without a script host the compound is freed and nothing changes.
        auto* compound = new TagCompound();
        add(compound, new TagList("Entities"));
        o.conv->convertEntities(compound);
        QVERIFY(!Chunk::findTag(o.chunk->root, "entities", Tag::LIST));
    }
};

} // namespace tst_java2844handlers

VXL_TEST_MAIN(tst_java2844handlers::TestJava2844Handlers)
#include "tst_java2844handlers.moc"
