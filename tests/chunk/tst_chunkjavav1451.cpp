#include "chunk/blockstate.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkjavav1451.h"
#include "chunkfixtures.h"
#include "nbt/nbtparser.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkjavav1451 {

using namespace chunkfix;

namespace {

// A 1451-era chunk tree with one section `sectionY` whose Palette has
// `paletteSize` numbered stones and whose BlockStates is `longs` (none when
// empty and `withStates` is false).
TagCompound* sectionTree(int dataVersion, int sectionY, int paletteSize, const QVector<quint64>& longs,
                         bool withStates = true)
{
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", dataVersion));
    auto* level = add(root, new TagCompound("Level"));
    auto* sections = add(level, new TagList("Sections"));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(sectionY)));
    numberedPalette(s, "Palette", paletteSize);
    if (withStates)
        longArray(s, "BlockStates", longs);
    return root;
}

// The value the test pattern puts at disk entry i.
// Computed modulo 2^32, which keeps the low bits the pattern uses.
quint16 pattern(int i, int bits, int seed)
{
    return quint16((quint32(i) * quint32(seed) + quint32(i / 7)) & ((1u << bits) - 1));
}

constexpr int kSeed = 2654435;


int diskToMemory(int i)
{
    const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
    return x * 256 + z * 16 + y;
}

} // namespace

class TestChunkJavaV1451 : public QObject
{
    Q_OBJECT

    // "bits padded" -> long array, packed by the python reader.
    QHash<QString, QVector<quint64>> m_oracle;

private slots:
    void initTestCase()
    {
        const QByteArray out = runOracle(QFINDTESTDATA("chunkoracle.py"),
                                         {QStringLiteral("pack"), QStringLiteral("4096"), QString::number(kSeed)});
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3)
                m_oracle.insert(f[0] + ' ' + f[1], longsOf(QByteArray::fromHex(f[2])));
        }
        QCOMPARE(m_oracle.size(), 32);
    }

    // Both layouts and every width against arrays packed by the python
    // reader: decoding, single-entry reads, and packing back.
    void packedLayoutsAgainstOracle_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("padded");
        for (int bits = 4; bits <= 12; ++bits) {
            QTest::addRow("%d spanning", bits) << bits << false;
            QTest::addRow("%d padded", bits) << bits << true;
        }
    }
    void packedLayoutsAgainstOracle()
    {
        QFETCH(int, bits);
        QFETCH(bool, padded);
        const int seed = kSeed + bits;
        const QVector<quint64> longs = m_oracle.value(QStringLiteral("%1 %2").arg(bits).arg(padded ? 1 : 0));
        QCOMPARE(longs.size(), ChunkJavaV1451::longCount(bits, padded));
        QByteArray bytes;
        {
            TagCompound holder;
            bytes = longArray(&holder, "x", longs)->data;
        }
        const int paletteSize = 1 << bits;

        quint16 indices[4096];
        std::fill(indices, indices + 4096, 0xFFFF);
        QVERIFY(ChunkJavaV1451::decodeIndices(bytes, paletteSize, false, indices));
        for (int i = 0; i < 4096; ++i) {
            QCOMPARE(indices[diskToMemory(i)], pattern(i, bits, seed));
            if (i % 97 == 0)
                QCOMPARE(ChunkJavaV1451::readPackedValue(bytes, bits, i, padded), pattern(i, bits, seed));
        }
        QCOMPARE(ChunkJavaV1451::packBlockStates(padded, indices, paletteSize), bytes);

        // Writing an entry changes that entry only (across two longs too).
        QByteArray edited = bytes;
        const int entry = padded ? 5 : (64 / bits + 1) * 3; // a spanning one for widths like 5
        const quint16 value = quint16(paletteSize - 1 - pattern(entry, bits, seed));
        ChunkJavaV1451::writePackedValue(edited, bits, entry, value, padded);
        ChunkJavaV1451::writePackedValue(edited, bits, 7, quint16(paletteSize), padded); // too wide: ignored
        for (int i = 0; i < 4096; ++i)
            QCOMPARE(ChunkJavaV1451::readPackedValue(edited, bits, i, padded),
                     i == entry ? value : pattern(i, bits, seed));
    }

    // The 5-bit spanning entry 12 occupies bits 60-64: it crosses two longs.
    void crossingEntryRoundTrip()
    {
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.versionInfo = versionInfoFromNumber(0, 2230); // spanning era
        chunk.store();
        for (int i = 0; i < 17; ++i)
            chunk.setBlock(i & 15, 0, 16 + i / 16, BlockState::fromNameStates("minecraft:wool_" + QByteArray::number(i), ""));
        // Disk entry 12 is x 12, z 0, y 0 of the section.
        const BlockState lapis = BlockState::fromNameStates("minecraft:lapis_block", "");
        chunk.setBlock(12, 0, 16, lapis);
        const QByteArray bytes = chunk.serialize();
        const ChunkJavaV1451::Section& s = chunk.sections[1];
        QCOMPARE(s.BlockStates->data.size(), 320 * 8);
        // Entry 0 is the air of the new section, the wools 1-17, lapis 18.
        QCOMPARE(ChunkJavaV1451::readPackedValue(s.BlockStates->data, 5, 12, false), quint16(18));
        const QVector<quint64> longs = longsOf(s.BlockStates->data);
        QCOMPARE(longs.at(0) >> 60, quint64(18 & 15));
        QCOMPARE(longs.at(1) & 1, quint64(18 >> 4));

        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, bytes));
        std::unique_ptr<BlockState> b(again->blockAt(12, 0, 16));
        QVERIFY(b);
        QCOMPARE(b->fullName(), QByteArray("minecraft:lapis_block"));
        b.reset(again->blockAt(11, 0, 16));
        QCOMPARE(b->fullName(), QByteArray("minecraft:wool_11"));
        b.reset(again->blockAt(0, 0, 17));
        QCOMPARE(b->fullName(), QByteArray("minecraft:wool_16"));
    }

    // Long counts: which are decoded, with what width and layout.
    void longCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("paletteSize");
        QTest::addColumn<int>("bits");     // 0: not decoded
        QTest::addColumn<bool>("padded");
        QTest::newRow("256 spanning 4") << 256 << 16 << 4 << false;
        QTest::newRow("342 padded 5") << 342 << 17 << 5 << true;
        QTest::newRow("320 spanning 5") << 320 << 17 << 5 << false;
        QTest::newRow("820 padded 11") << 820 << 2048 << 11 << true;
        QTest::newRow("820 padded 12") << 820 << 2049 << 12 << true;
        QTest::newRow("768 spanning 12") << 768 << 3000 << 12 << false;
        QTest::newRow("832 (13 bits)") << 832 << 20 << 0 << false;
        QTest::newRow("300 fits nothing") << 300 << 20 << 0 << false;
        QTest::newRow("343 fits nothing") << 343 << 20 << 0 << false;
        QTest::newRow("10 longs") << 10 << 20 << 0 << false;
        QTest::newRow("1 long") << 1 << 20 << 0 << false;
    }
    void longCounts()
    {
        QFETCH(int, count);
        QFETCH(int, paletteSize);
        QFETCH(int, bits);
        QFETCH(bool, padded);
        // All ones in every long: any decoded width gives non-zero indices.
        QVector<quint64> longs(count);
        for (int i = 0; i < count; ++i)
            longs[i] = 0x0123456789ABCDEFull * quint64(i + 1);
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.setTag(sectionTree(2730, 0, paletteSize, longs));
        chunk.parse();
        const ChunkJavaV1451::Section& s = chunk.sections[0];
        QVERIFY(s.indices);
        QByteArray bytes = s.BlockStates->data;
        for (int i = 0; i < 4096; ++i) {
            const quint16 expect = bits ? ChunkJavaV1451::readPackedValue(bytes, bits, i, padded) : 0;
            QCOMPARE(s.indices[diskToMemory(i)], expect);
        }
        // An index outside the palette reads as none.
        for (int i = 0; i < 4096; ++i) {
            const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
            std::unique_ptr<BlockState> b(chunk.blockAt(x, z, y));
            QCOMPARE(bool(b), s.indices[diskToMemory(i)] < paletteSize);
        }
    }

    void onePaletteEntryWithoutStates()
    {
        ChunkJavaV1451 chunk(0, 0, 0);
        auto* root = sectionTree(1631, 3, 0, {}, false);
        // The section's palette list is replaced by one of a single entry.
        auto* level = static_cast<TagCompound*>(root->child(1));
        auto* s = static_cast<TagCompound*>(static_cast<TagList*>(level->child(0))->child(0));
        s->removeChild(1);
        palette(s, "Palette", {{"minecraft:oak_stairs", {"facing=east", "half=top", "waterlogged=true"}}});
        chunk.setTag(root);
        for (int y = 48; y < 64; y += 5) {
            std::unique_ptr<BlockState> b(chunk.blockAt(y % 16, 15 - y % 16, y));
            QVERIFY(b);
            QCOMPARE(b->fullName(), QByteArray("minecraft:oak_stairs"));
            QCOMPARE(b->data, QByteArray("facing=east,half=top,waterlogged=true"));
            QCOMPARE(int(b->waterlogged), 1);
            QCOMPARE(b->version, 1631);
            QCOMPARE(b->cacheKey, 0);
            QCOMPARE(b->blockFormat, qint32(BlockState::NAME_STATES));
        }
        QVERIFY(!chunk.blockAt(0, 0, 47));
    }

    // Palette entries read alike whatever was read before them on the thread
    // (the same entries again, or others of the same properties text in
    // another order): a value holding "," and "=" gives the same text as two
    // properties, but only a real "waterlogged" property marks the block.
    void paletteEntriesReadAlike()
    {
        using Entry = std::pair<const char*, QStringList>;
        const Entry wet {"minecraft:oak_stairs", {"facing=east", "waterlogged=true"}};
        const Entry lookalike {"minecraft:oak_stairs", {"facing=east,waterlogged=true"}};
        const Entry stone {"minecraft:stone", {}};
        const Entry dry {"mod:thing", {"waterlogged=false"}};
        const Entry air {"minecraft:air", {}};
        TagCompound holder;
        TagList* forwards = palette(&holder, "a", {wet, lookalike, stone, wet, dry, air});
        TagList* backwards = palette(&holder, "b", {air, dry, wet, stone, lookalike, wet});
        struct Expected
        {
            const char* fullName;
            const char* data;
            int waterlogged;
            bool isAir;
        };
        const Expected wetState {"minecraft:oak_stairs", "facing=east,waterlogged=true", 1, false};
        const Expected lookalikeState {"minecraft:oak_stairs", "facing=east,waterlogged=true", 0, false};
        const Expected stoneState {"minecraft:stone", "", 0, false};
        const Expected dryState {"mod:thing", "waterlogged=false", 2, false};
        const Expected airState {"minecraft:air", "", 0, true};
        const QVector<Expected> forwardStates {wetState, lookalikeState, stoneState, wetState, dryState, airState};
        const QVector<Expected> backwardStates {airState, dryState, wetState, stoneState, lookalikeState, wetState};
        for (int round = 0; round < 3; ++round) {
            const bool reversed = round == 2;
            QVector<BlockState> states;
            ChunkJavaV1451::readPalette(reversed ? backwards : forwards, 2230 + round, states);
            const QVector<Expected>& expected = reversed ? backwardStates : forwardStates;
            QCOMPARE(states.size(), expected.size());
            for (int i = 0; i < states.size(); ++i) {
                const BlockState& b = states.at(i);
                QCOMPARE(b.fullName(), QByteArray(expected.at(i).fullName));
                QCOMPARE(b.data, QByteArray(expected.at(i).data));
                QCOMPARE(int(b.waterlogged), expected.at(i).waterlogged);
                QCOMPARE(bool(b.isAir), expected.at(i).isAir);
                QCOMPARE(b.cacheKey, i);
                QCOMPARE(b.version, 2230 + round);
                QCOMPARE(b.blockFormat, qint32(BlockState::NAME_STATES));
            }
        }
    }

    // Section -1 exists only from DataVersion 2834 on.
    void sectionBelowZero_data()
    {
        QTest::addColumn<int>("dataVersion");
        QTest::addColumn<bool>("readable");
        QTest::newRow("2000") << 2000 << false;
        QTest::newRow("2840") << 2840 << true;
    }
    void sectionBelowZero()
    {
        QFETCH(int, dataVersion);
        QFETCH(bool, readable);
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.setTag(sectionTree(dataVersion, -1, 1, {}, false));
        std::unique_ptr<BlockState> b(chunk.blockAt(4, 4, -1));
        QCOMPARE(bool(b), readable);
        QVERIFY(chunk.sections[255].Y);
        QVERIFY(!chunk.blockAt(0, 0, 2031));
        QVERIFY(!chunk.blockAt(0, 0, -2033));
    }

    // Memory order x*256 + z*16 + y; disk order y*256 + z*16 + x.
    void entryOrders()
    {
        QVector<quint64> longs(256, 0);
        // Disk entry 1 (x 1, z 0, y 0) = 1; disk entry 16 (x 0, z 1) = 2;
        // disk entry 256 (y 1) = 3.
        longs[0] = quint64(1) << 4; // entry 1 is bits 4-7 of long 0
        longs[1] = 2;         // entry 16 starts long 1
        longs[16] = 3;        // entry 256 starts long 16
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.setTag(sectionTree(1976, 0, 4, longs));
        chunk.parse();
        const quint16* idx = chunk.sections[0].indices.get();
        QCOMPARE(idx[1 * 256], quint16(1));
        QCOMPARE(idx[1 * 16], quint16(2));
        QCOMPARE(idx[1], quint16(3));
        std::unique_ptr<BlockState> b(chunk.blockAt(1, 0, 0));
        QCOMPARE(b->name, QByteArray("stone_1"));
        b.reset(chunk.blockAt(0, 1, 0));
        QCOMPARE(b->name, QByteArray("stone_2"));
        b.reset(chunk.blockAt(0, 0, 1));
        QCOMPARE(b->name, QByteArray("stone_3"));
    }

    // Writing: widths by palette size, air entries, properties, and the
    // first state stored filling a new section.
    void writeSection_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("states");
        QTest::addColumn<int>("longs");
        QTest::newRow("16 spanning") << 2230 << 16 << 256;
        QTest::newRow("17 spanning") << 2230 << 17 << 320;
        QTest::newRow("17 padded") << 2586 << 17 << 342;
        QTest::newRow("2048 padded") << 2586 << 2048 << 820;
        QTest::newRow("2049 padded") << 2586 << 2049 << 820;
        QTest::newRow("4096 padded") << 2586 << 4096 << 820;
    }
    void writeSection()
    {
        QFETCH(int, version);
        QFETCH(int, states);
        QFETCH(int, longs);
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.versionInfo = versionInfoFromNumber(0, version);
        chunk.store();
        for (int i = 0; i < states; ++i) {
            chunk.setBlock(i >> 8 & 15, i >> 4 & 15, 32 + (i & 15),
                           i == 1 ? BlockState::airNameStates
                                  : BlockState::fromNameStates("minecraft:s" + QByteArray::number(i), "n=" + QByteArray::number(i)));
        }
        // The new section starts with air at entry 0; the air set at i 1 reuses it.
        QCOMPARE(chunk.sections[2].airIndex, quint16(0));
        const QByteArray bytes = chunk.serialize();
        const ChunkJavaV1451::Section& s = chunk.sections[2];
        QVERIFY(!s.changed);
        QCOMPARE(s.BlockStates->data.size(), longs * 8);
        QCOMPARE(s.Palette->childCount, states);
        auto* air = static_cast<TagCompound*>(s.Palette->child(0));
        QCOMPARE(air->childCount, 1);
        QVERIFY(air->contains("Name", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(air->lastFound)->value, QByteArray("minecraft:air"));
        auto* first = static_cast<TagCompound*>(s.Palette->child(1));
        QVERIFY(first->contains("Properties", Tag::COMPOUND));

        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, bytes));
        for (int i = 0; i < states; i += (states > 64 ? 37 : 1)) {
            std::unique_ptr<BlockState> b(again->blockAt(i >> 8 & 15, i >> 4 & 15, 32 + (i & 15)));
            QVERIFY(b);
            if (i == 1) {
                QVERIFY(b->isAir);
            } else {
                QCOMPARE(b->name, "s" + QByteArray::number(i));
                QCOMPARE(b->data, "n=" + QByteArray::number(i));
            }
        }
        if (states < 4096) {
            // Never set: entry 0, air.
            std::unique_ptr<BlockState> b(again->blockAt(15, 15, 47));
            QVERIFY(b && b->isAir);
        }
        QVERIFY(!again->blockAt(0, 0, 0)); // no section 0
    }

    // A palette that grew past 4096 entries is compacted before packing.
    void paletteCompaction()
    {
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.versionInfo = versionInfoFromNumber(0, 2586);
        chunk.store();
        // 5000 states through one position; only the last one stays in use,
        // beside the 4095 positions holding entry 0 (the section's air).
        for (int i = 0; i < 5000; ++i)
            chunk.setBlock(3, 4, 5, BlockState::fromNameStates("minecraft:b" + QByteArray::number(i), ""));
        QCOMPARE(chunk.sections[0].palette.size(), 5001);
        const QByteArray bytes = chunk.serialize();
        QCOMPARE(chunk.sections[0].palette.size(), 2);
        QCOMPARE(chunk.sections[0].Palette->childCount, 2);
        QCOMPARE(chunk.sections[0].BlockStates->data.size(), 256 * 8);
        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, bytes));
        std::unique_ptr<BlockState> b(again->blockAt(3, 4, 5));
        QCOMPARE(b->name, QByteArray("b4999"));
        b.reset(again->blockAt(3, 4, 6));
        QVERIFY(b && b->isAir);
    }

    void setBlockRules()
    {
        ChunkJavaV1451 chunk(0, 0, 0);
        chunk.versionInfo = versionInfoFromNumber(0, 2230);
        chunk.store();
        chunk.setBlock(0, 0, 0, BlockState(1, 0)); // not NAME_STATES
        chunk.setBlock(0, 0, -1, BlockState::fromNameStates("minecraft:stone", "")); // below 2834
        QVERIFY(!chunk.sections[0].Y);
        QVERIFY(!chunk.sections[255].Y);
        // Equal states share one entry, whatever the property order.
        chunk.setBlock(0, 0, 0, BlockState::fromNameStates("minecraft:stairs", "facing=north,half=top"));
        chunk.setBlock(1, 0, 0, BlockState::fromNameStates("minecraft:stairs", "half=top,facing=north"));
        // Entry 0 of a new section is air: positions never set stay air.
        QCOMPARE(chunk.sections[0].palette.size(), 2);
        QVERIFY(chunk.sections[0].palette.at(0).isAir);
        QVERIFY(chunk.sections[0].changed);
        std::unique_ptr<BlockState> stairs(chunk.blockAt(1, 0, 0));
        QVERIFY(stairs && stairs->name == "stairs");
        std::unique_ptr<BlockState> unset(chunk.blockAt(5, 5, 5));
        QVERIFY(!unset || unset->isAir);
    }

    void storeLayout_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("biomeInts");
        QTest::addColumn<int>("heightmaps");
        QTest::addColumn<int>("heightmapLongs");
        QTest::addColumn<bool>("liquidTicks");
        QTest::newRow("1451") << 1451 << "" << 0 << 0 << 0 << false;
        QTest::newRow("1631") << 1631 << "postprocessed" << 256 << 5 << 36 << true;
        QTest::newRow("2230") << 2230 << "full" << 1024 << 4 << 36 << true;
        QTest::newRow("2586") << 2586 << "full" << 1024 << 4 << 37 << true;
    }
    void storeLayout()
    {
        QFETCH(int, version);
        QFETCH(QString, status);
        QFETCH(int, biomeInts);
        QFETCH(int, heightmaps);
        QFETCH(int, heightmapLongs);
        QFETCH(bool, liquidTicks);
        ChunkJavaV1451 chunk(-3, 9, 0);
        chunk.versionInfo = versionInfoFromNumber(0, version);
        chunk.store();
        QCOMPARE(chunk.version(), version);
        QCOMPARE(chunk.dataVersion, version);
        QVERIFY(chunk.Level && chunk.Sections && chunk.TileTicks);
        QCOMPARE(chunk.Sections->childCount, 0);
        QCOMPARE(chunk.Status ? QString::fromUtf8(chunk.Status->value) : QString(), status);
        QCOMPARE(chunk.Biomes ? chunk.Biomes->data.size() / 4 : 0, biomeInts);
        QCOMPARE(chunk.Heightmaps ? chunk.Heightmaps->childCount : 0, heightmaps);
        if (heightmaps)
            QCOMPARE(chunk.WORLD_SURFACE->data.size(), heightmapLongs * 8);
        QCOMPARE(bool(chunk.LiquidTicks), liquidTicks);
        QVERIFY(chunk.Level->contains("xPos", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(chunk.Level->lastFound)->value, -3);
    }

    // A missing Level leaves the chunk parsed and empty; odd tag types are
    // ignored rather than trusted.
    void oddTrees()
    {
        ChunkJavaV1451 chunk(0, 0, 0);
        auto* root = new TagCompound();
        add(root, new TagString("Level", "not a compound"));
        chunk.setTag(root);
        QVERIFY(!chunk.blockAt(0, 0, 0));
        QVERIFY(chunk.parsed);
        QCOMPARE(chunk.version(), 1451);

        ChunkJavaV1451 other(0, 0, 0);
        root = new TagCompound();
        add(root, new TagInt("DataVersion", 1976));
        auto* level = add(root, new TagCompound("Level"));
        auto* ints = add(level, new TagList("Sections"));
        add(ints, new TagInt("", 4));
        other.setTag(root);
        QVERIFY(!other.blockAt(0, 0, 0));
        // setBlock still works, with a Sections list of its own.
        other.setBlock(0, 0, 0, BlockState::fromNameStates("minecraft:stone", ""));
        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, other.serialize()));
        std::unique_ptr<BlockState> b(again->blockAt(0, 0, 0));
        QVERIFY(b);
        QCOMPARE(b->name, QByteArray("stone"));
    }
};

} // namespace tst_chunkjavav1451

VXL_TEST_MAIN(tst_chunkjavav1451::TestChunkJavaV1451)
#include "tst_chunkjavav1451.moc"
