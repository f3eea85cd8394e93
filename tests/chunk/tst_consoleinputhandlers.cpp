#include "chunk/blockstate.h"
#include "chunk/chunkconsolenbt.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "nbt/tags.h"
#include "recordingslots.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_consoleinputhandlers {

namespace {

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

TagCompound* tick(int x, int y, int z, int t, int i, bool complete = true)
{
    auto* c = new TagCompound();
    add(c, new TagInt("x", x));
    add(c, new TagInt("y", y));
    add(c, new TagInt("z", z));
    add(c, new TagInt("t", t));
    if (complete)
        add(c, new TagInt("i", i));
    return c;
}

struct Run
{
    RecordingSlots rec;
    std::unique_ptr<Chunk> out;

    explicit Run(Chunk* input, bool tileTicks = true, int xOffset = 0, int zOffset = 0, bool raise = false)
    {
        ChunkConverter conv(input, nullptr, ConversionOptions(), true);
        rec.install(conv);
        conv.conversionContext.tileTicks = tileTicks;
        conv.conversionContext.xOffset = xOffset;
        conv.conversionContext.zOffset = zOffset;
        conv.conversionContext.raise = raise;
        out.reset(conv.convertInput());
    }

    const RecordedCall* at(int x, int z, int y) const
    {
        for (const RecordedCall& c : rec.calls) {
            if ((c.slot == 2 || c.slot == 3) && c.x == x && c.z == z && c.y == y)
                return &c;
        }
        return nullptr;
    }
};

// A console NBT chunk as the world hands it over: Level with the column
// arrays (index (h * 256 + x * 16 + z) * 128 + y % 128), Version appended.
struct NbtInput
{
    ChunkConsoleNbt chunk{0, 0, 0, 3};
    TagCompound* level;
    TagByteArray* blocks;
    TagByteArray* data;

    NbtInput(int blockBytes, int dataBytes, int version = 6)
    {
        level = add(chunk.root, new TagCompound("Level"));
        blocks = add(level, new TagByteArray("Blocks", blockBytes));
        data = add(level, new TagByteArray("Data", dataBytes));
        add(level, new TagByte("Version", qint8(version)));
    }

    void set(int x, int z, int y, quint8 id, quint8 value)
    {
        const int i = ((y / 128) * 256 + x * 16 + z) * 128 + y % 128;
        blocks->data[i] = char(id);
        const quint8 two = quint8(data->data.at(i / 2));
        data->data[i / 2] = (y & 1) ? char((two & 0x0F) | (value << 4)) : char((two & 0xF0) | value);
    }
};

// A binary chunk made with the chunk class's own writer and read back, as
// the world would hand it over.
template <typename C>
std::unique_ptr<C> roundTrip(C& made)
{
    const QByteArray bytes = made.serialize();
    if (bytes.isEmpty())
        return nullptr;
    std::unique_ptr<C> read(new C(made.x, made.z, made.dimension, made.platform));
    read->readBinary(bytes);
    return read;
}

} // namespace

class TestConsoleInputHandlers : public QObject
{
    Q_OBJECT
private slots:
    // NBT chunks: one half (128 high) or two; other sizes give no blocks.
    void nbtBlocks_data()
    {
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("dataBytes");
        QTest::addColumn<int>("height"); // 0: no blocks
        QTest::newRow("one half") << 32768 << 16384 << 128;
        QTest::newRow("two halves") << 65536 << 32768 << 256;
        QTest::newRow("mismatched data") << 32768 << 32768 << 0;
        QTest::newRow("odd size") << 40000 << 20000 << 0;
    }
    void nbtBlocks()
    {
        QFETCH(int, blockBytes);
        QFETCH(int, dataBytes);
        QFETCH(int, height);
        NbtInput in(blockBytes, dataBytes, 7);
        if (height) {
            in.set(3, 4, 5, 35, 14);
            in.set(3, 4, 6, 35, 2);
            in.set(15, 15, 127, 1, 0);
            if (height == 256)
                in.set(2, 9, 200, 89, 0);
        }
        Run run(&in.chunk);
        if (!height) {
            QCOMPARE(run.rec.count(2) + run.rec.count(3), 0);
            QCOMPARE(run.rec.count(8), 1);
            return;
        }
        // Blocks, the first position of each half, and air once per band.
        const int halves = height / 128;
        QCOMPARE(run.rec.count(2), halves + (height == 256 ? 4 : 3));
        QCOMPARE(run.rec.count(3), height / 16);
        int maxY = 0;
        for (const RecordedCall& c : run.rec.calls)
            maxY = qMax(maxY, c.y);
        QCOMPARE(maxY, height == 256 ? 240 : 127);
        const RecordedCall* wool = run.at(3, 4, 5);
        QCOMPARE(wool->name, QByteArray("35"));
        QCOMPARE(wool->data, QByteArray("14"));
        QCOMPARE(wool->cacheKey, 35 * 16 + 14);
        QCOMPARE(wool->version, 7);
        QCOMPARE(int(wool->blockFormat), int(BlockState::ID_DATA));
        QCOMPARE(run.at(3, 4, 6)->data, QByteArray("2"));
        QCOMPARE(run.at(15, 15, 127)->name, QByteArray("1"));
        if (height == 256)
            QCOMPARE(run.at(2, 9, 200)->name, QByteArray("89"));
        // The first position of each half goes to setBlock even as air;
        // the air after it goes to clearBlock at the first air position of
        // each band of 16 heights (here column (0, 0)), and nowhere else.
        QCOMPARE(run.at(0, 0, 0)->slot, 2);
        QVERIFY(run.at(0, 0, 0)->isAir);
        for (int band = 0; band < height / 16; ++band) {
            const int y = band * 16 + (band % 8 == 0 ? 1 : 0);
            QCOMPARE(run.at(0, 0, y)->slot, 3);
            QCOMPARE(run.at(0, 0, y)->key, 0u);
        }
        // Order: per half, x outermost, then z, then y.
        int last = -1;
        for (const RecordedCall& c : run.rec.calls) {
            if (c.slot != 2 && c.slot != 3)
                continue;
            const int order = ((c.y / 128) * 256 + c.x * 16 + c.z) * 128 + c.y % 128;
            QVERIFY2(order > last, qPrintable(QStringLiteral("(%1,%2,%3) out of order").arg(c.x).arg(c.z).arg(c.y)));
            last = order;
        }
    }

    // An all-air v8 chunk: setBlock twice (the first position of each half),
    // clearBlock once for each band of 16 heights, at column (0, 0);
    // inhabited time after the merge.
    void v8AllAir()
    {
        ChunkConsoleV8 made(0, 0, 0, 2);
        made.versionInfo.version = 9;
        made.store();
        made.inhabitedTime->value = 4242;
        std::unique_ptr<ChunkConsoleV8> in = roundTrip(made);
        QVERIFY(in);
        Run run(in.get());
        const QVector<RecordedCall> sets = run.rec.of(2);
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0).y, 0);
        QCOMPARE(sets.at(1).y, 128);
        for (const RecordedCall& c : sets) {
            QCOMPARE(c.x, 0);
            QCOMPARE(c.z, 0);
            QVERIFY(c.isAir);
            QCOMPARE(c.version, 9);
        }
        const QVector<RecordedCall> clears = run.rec.of(3);
        QCOMPARE(clears.size(), 16);
        for (int band = 0; band < 16; ++band) {
            const RecordedCall& c = clears.at(band);
            QCOMPARE(c.key, 0u);
            QCOMPARE(c.x, 0);
            QCOMPARE(c.z, 0);
            QCOMPARE(c.y, band * 16 + (band % 8 == 0 ? 1 : 0));
        }
        QCOMPARE(run.rec.of(5).size(), 1);
        QCOMPARE(run.rec.of(5).first().time, qint64(4242));
        QCOMPARE(run.rec.sequence(), QString("2 3 2 3 4 1 5 8"));
        QCOMPARE(run.rec.of(4).first().inputVersion, 9);
    }

    // Blocks set through the v8 class come out where they were set.
    void v8Blocks()
    {
        ChunkConsoleV8 made(0, 0, 0, 2);
        made.versionInfo.version = 8;
        made.store();
        made.setBlock(1, 2, 3, BlockState(17, 2));
        made.setBlock(15, 0, 255, BlockState(20, 0));
        made.setBlock(9, 9, 128, BlockState(98, 3));
        std::unique_ptr<ChunkConsoleV8> in = roundTrip(made);
        QVERIFY(in);
        Run run(in.get());
        QCOMPARE(run.rec.count(2), 2 + 3);
        QCOMPARE(run.at(1, 2, 3)->name, QByteArray("17"));
        QCOMPARE(run.at(1, 2, 3)->data, QByteArray("2"));
        QCOMPARE(run.at(1, 2, 3)->cacheKey, 17 * 16 + 2);
        QCOMPARE(run.at(15, 0, 255)->name, QByteArray("20"));
        QCOMPARE(run.at(9, 9, 128)->data, QByteArray("3"));
        QCOMPARE(run.at(1, 2, 3)->version, 8);
    }

    // v12 values: bit 15 marks a waterlogged block; 0 is air everywhere,
    // the first position included, handed to clearBlock once per band at
    // its first air position (after the blocks that open band 1 here).
    void v12Values()
    {
        ChunkConsoleV12 made(0, 0, 0, 4);
        made.versionInfo.version = 12;
        made.store();
        made.inhabitedTime->value = -3;
        BlockState waterlogged(9, 1);
        waterlogged.waterlogged = 1;
        made.setBlock(4, 5, 6, waterlogged);
        made.setBlock(4, 5, 7, BlockState(9, 1));
        made.setBlock(0, 0, 255, BlockState(1000, 15));
        made.setBlock(0, 0, 16, BlockState(1, 0));
        made.setBlock(0, 0, 17, BlockState(1, 0));
        std::unique_ptr<ChunkConsoleV12> in = roundTrip(made);
        QVERIFY(in);
        in->parse();
        QVERIFY(in->blocks);
        QCOMPARE(quint8(in->blocks->data.at(((4 * 16 + 5) * 256 + 6) * 2 + 1)), quint8(0x80));
        Run run(in.get());
        QCOMPARE(run.rec.count(2), 5);
        const QVector<RecordedCall> clears = run.rec.of(3);
        QCOMPARE(clears.size(), 16);
        for (int band = 0; band < 16; ++band) {
            QCOMPARE(clears.at(band).x, 0);
            QCOMPARE(clears.at(band).z, 0);
            QCOMPARE(clears.at(band).y, band == 1 ? 18 : band * 16);
        }
        QCOMPARE(run.at(0, 0, 0)->slot, 3);
        QCOMPARE(run.at(0, 0, 17)->slot, 2);
        const RecordedCall* wet = run.at(4, 5, 6);
        QCOMPARE(wet->name, QByteArray("9"));
        QCOMPARE(wet->data, QByteArray("1"));
        QCOMPARE(int(wet->waterlogged), 1);
        QCOMPARE(wet->cacheKey, 0x10091);
        QCOMPARE(wet->version, 12);
        const RecordedCall* dry = run.at(4, 5, 7);
        QCOMPARE(int(dry->waterlogged), 0);
        QCOMPARE(dry->cacheKey, 0x91);
        QCOMPARE(run.at(0, 0, 255)->name, QByteArray("1000"));
        QCOMPARE(run.at(0, 0, 255)->cacheKey, 1000 * 16 + 15);
        QCOMPARE(run.rec.of(5).first().time, qint64(-3));
        QCOMPARE(run.rec.of(4).first().inputVersion, 12);
    }

    void v12NeedsBothArrays()
    {
        ChunkConsoleV12 in(0, 0, 0, 4);
        in.store();
        in.liquid->data.chop(2);
        Run run(&in);
        QCOMPARE(run.rec.count(2) + run.rec.count(3), 0);
        QCOMPARE(run.rec.count(8), 1);
    }

    // Biomes: one call per column with the byte at z * 16 + x; an array too
    // short for 256 columns is left alone.
    void biomes_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("256") << 256;
        QTest::newRow("longer") << 300;
        QTest::newRow("short") << 255;
        QTest::newRow("empty") << 0;
    }
    void biomes()
    {
        QFETCH(int, size);
        NbtInput in(0, 0, 5);
        auto* b = add(in.level, new TagByteArray("Biomes", size));
        for (int i = 0; i < size; ++i)
            b->data[i] = char(i & 0xFF);
        Run run(&in.chunk);
        const QVector<RecordedCall> biomes = run.rec.of(4);
        if (size < 256) {
            QCOMPARE(biomes.size(), 0);
            return;
        }
        QCOMPARE(biomes.size(), 256);
        for (const RecordedCall& c : biomes) {
            QCOMPARE(c.biome, QByteArray::number(c.z * 16 + c.x));
            QCOMPARE(c.inputVersion, 5);
            QCOMPARE(c.y, 0);
            QCOMPARE(c.widthX, 1);
            QCOMPARE(c.widthZ, 1);
            QCOMPARE(c.height, 256);
        }
        QCOMPARE(biomes.at(1).z, 1); // x outermost
    }

    // Ticks: the numeric block with data 0, the delay as a signed 64-bit
    // value, offsets and raise applied; incomplete entries skipped; none at
    // all without the option.
    void ticks_data()
    {
        QTest::addColumn<int>("member"); // 4 NBT, 5 v8, 6 v12
        QTest::addColumn<int>("version");
        QTest::newRow("NBT") << 4 << 6;
        QTest::newRow("v8") << 5 << 10;
        QTest::newRow("v12") << 6 << 12;
    }
    void ticks()
    {
        QFETCH(int, member);
        QFETCH(int, version);
        std::unique_ptr<NbtInput> nbt;
        std::unique_ptr<Chunk> owned;
        Chunk* input = nullptr;
        TagList* ticks = nullptr;
        if (member == 4) {
            nbt.reset(new NbtInput(0, 0, version));
            ticks = add(nbt->level, new TagList("TileTicks"));
            input = &nbt->chunk;
        } else if (member == 5) {
            auto* c = new ChunkConsoleV8(0, 0, 0, 2);
            owned.reset(c);
            c->versionInfo.version = version;
            c->store();
            c->parsed = false; // read the version back as a loaded chunk would
            ticks = c->tileTicks;
            input = c;
        } else {
            auto* c = new ChunkConsoleV12(0, 0, 0, 2);
            owned.reset(c);
            c->versionInfo.version = 12;
            c->store();
            ticks = c->tileTicks;
            input = c;
        }
        QVERIFY(ticks);
        add(ticks, tick(40, 70, -3, -1, 8));
        add(ticks, tick(1, 2, 3, 4, 0x10009));
        add(ticks, tick(1, 2, 3, 4, 0, false));
        {
            Run run(input, true, 2, -1, true);
            const QVector<RecordedCall> got = run.rec.of(6);
            QCOMPARE(got.size(), 2);
            QCOMPARE(got.at(0).name, QByteArray("8"));
            QCOMPARE(got.at(0).data, QByteArray("0"));
            QCOMPARE(got.at(0).time, qint64(-1));
            QCOMPARE(got.at(0).x, 40 - 32);
            QCOMPARE(got.at(0).z, -3 + 16);
            QCOMPARE(got.at(0).y, 134);
            QCOMPARE(got.at(0).version, version);
            QCOMPARE(got.at(0).cacheKey, 8 * 16);
            QCOMPARE(got.at(1).name, QByteArray("9")); // the lower 16 bits of i
        }
        Run off(input, false);
        QCOMPARE(off.rec.count(6), 0);
    }

    // Entities: copies of Level's lists of compounds, handed over after the
    // merge of queued tile entities; nothing without lists or without Level.
    void entities()
    {
        NbtInput in(0, 0);
        auto* ents = add(in.level, new TagList("Entities"));
        add(add(ents, new TagCompound()), new TagString("id", "Pig"));
        auto* bad = add(in.level, new TagList("TileEntities"));
        add(bad, new TagInt(QByteArray(), 3)); // not compounds: left out
        Run run(&in.chunk);
        QCOMPARE(run.rec.sequence(), QString("1 7 8"));
        const TagCompound* handed = run.rec.entities.front().get();
        QCOMPARE(handed->childCount, 1);
        QVERIFY(Chunk::findTag(handed, "Entities", Tag::LIST));

        ChunkConsoleNbt noLevel(0, 0, 0, 2);
        Run none(&noLevel);
        QCOMPARE(none.rec.sequence(), QString("1 8"));
    }
};

} // namespace tst_consoleinputhandlers

VXL_TEST_MAIN(tst_consoleinputhandlers::TestConsoleInputHandlers)
#include "tst_consoleinputhandlers.moc"
