/*
 * Tests the reader and writer for chunks that keep sections, block_states and biomes at the top of
 * the tree. Hand-built trees from tree2844 go through setTag and parse. Chunks built with store
 * and setBlock are written by serialize and read back through createChunk. The heightmap, biome
 * and block-state packers are checked entry by entry with field, which unpacks entries that never
 * cross a long. Two seeded random loops damage block data and stored bytes: reads must stay inside
 * their palettes, and any chunk that is accepted must write again.
 */
#include "chunk/blockstate.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunkfixtures.h"
#include "nbt/nbtparser.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkjavav2844 {

using namespace chunkfix;

namespace {

// A root-sections tree with one section whose block_states hold `entries`
// numbered stones and, when given, `data`.
TagCompound* tree2844(int sectionY, int entries, const QVector<quint64>& data, bool withData = true)
{
    // The caller owns the returned tree, and every test here hands it to setTag.
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", 3700));
    auto* sections = add(root, new TagList("sections"));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(sectionY)));
    auto* states = add(s, new TagCompound("block_states"));
    numberedPalette(states, "palette", entries);
    // With no data and a one-entry palette, the section holds a single state everywhere, which
    // oneStateSectionTakesABlock relies on.
    if (withData)
        longArray(states, "data", data);
    return root;
}

quint64 field(const QVector<quint64>& longs, int entry, int bits)
{
    // Entries never span two longs. With 5 bits, per is 12, so entry 13 is long 1, shifted by 5
    // and masked to 31, and the top 4 bits of each long stay unused.
    const int per = 64 / bits;
    return (longs.at(entry / per) >> ((entry % per) * bits)) & ((quint64(1) << bits) - 1);
}

} // namespace

// Slots run by QtTest; each _data slot adds rows that the slot of the same name fetches.
class TestChunkJavaV2844 : public QObject
{
    Q_OBJECT
private slots:
    // Argument order x, z, y; section records by Y as an unsigned byte.
    void sectionRecords_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("record");
        // Section Y is floor(y / 16) kept as a byte: -64 gives -4, unsigned 252; 2030 gives 126;
        // -2032 gives -127, unsigned 129.
        QTest::newRow("-64") << -64 << 252;
        QTest::newRow("-1") << -1 << 255;
        QTest::newRow("-2032") << -2032 << 129;
        QTest::newRow("319") << 319 << 19;
        QTest::newRow("2030") << 2030 << 126;
    }
    void sectionRecords()
    {
        QFETCH(int, y);
        QFETCH(int, record);
        ChunkJavaV2844 chunk(0, 0, 0);
        // The Y byte is the record number reread as signed, so the one section sits exactly where
        // y falls.
        chunk.setTag(tree2844(qint8(quint8(record)), 1, {}, false));
        std::unique_ptr<BlockState> b(chunk.blockAt(0, 0, y));
        QVERIFY(b);
        QCOMPARE(b->name, QByteArray("stone_0"));
        QVERIFY(chunk.sections[record].Y);
        // Only one section exists, so the one above reads as none.
        QVERIFY(!chunk.blockAt(0, 0, y + 16));
        // This holds in every row, including 2030, whose section 126 also spans 2031, so 2031 and
        // -2033 lie outside the heights blockAt accepts.
        QVERIFY(!chunk.blockAt(0, 0, 2031));
        QVERIFY(!chunk.blockAt(0, 0, -2033));
    }

    // block_states data is padded whatever its length says.
    void paddedOnly_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("paletteSize");
        QTest::addColumn<int>("bits");
        // 4096 entries of 4 bits fill exactly 256 longs. At 5 bits, 12 fit per long, so padded
        // data takes ceil(4096 / 12) = 342 longs.
        QTest::newRow("256: 4 bits") << 256 << 16 << 4;
        QTest::newRow("342: 5 bits") << 342 << 17 << 5;
        // 320 longs is the length 5-bit entries would take if they spanned longs. It is not the
        // padded length, so the data is refused and every index reads 0.
        QTest::newRow("320: spanning length, refused") << 320 << 17 << 0;
        // 11 and 12 bits both fit 5 per long, so both take ceil(4096 / 5) = 820 longs; the palette
        // size alone picks the width.
        QTest::newRow("820, palette 2048: 11 bits") << 820 << 2048 << 11;
        QTest::newRow("820, palette 3000: 12 bits") << 820 << 3000 << 12;
        QTest::newRow("0 longs") << 0 << 17 << 0;
    }
    void paddedOnly()
    {
        QFETCH(int, count);
        QFETCH(int, paletteSize);
        QFETCH(int, bits);
        QVector<quint64> longs(count);
        for (int i = 0; i < count; ++i)
            longs[i] = 0x9E3779B97F4A7C15ull * quint64(i + 3);
        ChunkJavaV2844 chunk(0, 0, 0);
        chunk.setTag(tree2844(2, paletteSize, longs));
        chunk.parse();
        // The index array exists even when the data was refused.
        const quint16* idx = chunk.sections[2].indices.get();
        QVERIFY(idx);
        for (int i = 0; i < 4096; i += 3) {
            // Disk entry i runs y, z, x from its top bits, while the index array is laid out x*256
            // + z*16 + y.
            const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
            const quint64 expect = bits ? field(longs, i, bits) : 0;
            QCOMPARE(quint64(idx[x * 256 + z * 16 + y]), expect);
        }
    }

    void store()
    {
        ChunkJavaV2844 chunk(4, -2, 0);
        chunk.versionInfo = versionInfoFromNumber(0, 3700);
        // With version 3700, store builds an empty tree: 24 sections, Y -4 to 19, each with empty
        // palettes.
        chunk.store();
        QVERIFY(chunk.parsed);
        QCOMPARE(chunk.version(), 3700);
        QVERIFY(chunk.sectionList);
        QCOMPARE(chunk.sectionList->childCount, 24);
        for (int i = 0; i < 24; ++i) {
            auto* s = static_cast<TagCompound*>(chunk.sectionList->child(i));
            QVERIFY(s->contains("Y", Tag::BYTE));
            // Section i has Y i - 4, so child 0 covers y -64 to -49.
            QCOMPARE(int(static_cast<TagByte*>(s->lastFound)->value), i - 4);
            for (const char* name : {"block_states", "biomes"}) {
                QVERIFY(s->contains(name, Tag::COMPOUND));
                auto* c = static_cast<TagCompound*>(s->lastFound);
                QVERIFY(c->contains("palette", Tag::LIST));
                QCOMPARE(static_cast<TagList*>(c->lastFound)->childCount, 0);
            }
        }
        TagCompound* root = chunk.tag();
        QVERIFY(root->contains("yPos", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(root->lastFound)->value, 0);
        QVERIFY(root->contains("xPos", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(root->lastFound)->value, 4);
        QVERIFY(root->contains("Status", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(root->lastFound)->value, QByteArray("minecraft:full"));
        QVERIFY(root->contains("block_ticks", Tag::LIST));
        QVERIFY(root->contains("fluid_ticks", Tag::LIST));
        QVERIFY(!root->contains("Level"));
        QCOMPARE(chunk.Heightmaps->childCount, 4);
        // 256 columns of 9 bits, 7 per long, take ceil(256 / 7) = 37 longs.
        QCOMPARE(chunk.OCEAN_FLOOR->data.size(), 37 * 8);
        // Empty sections read as none until a block is set.
        QVERIFY(!chunk.blockAt(0, 0, -64));

        // A set block's section holds air wherever nothing was set, written as
        // a lower-case palette and 256 longs of data.
        chunk.setBlock(1, 2, -60, BlockState::fromNameStates("minecraft:deepslate", "axis=y"));
        // Setting air adds nothing to the palette, which holds air and deepslate only.
        chunk.setBlock(1, 2, -59, BlockState::airNameStates);
        const QByteArray bytes = chunk.serialize();
        // y -60 is section -4, which is record 252 as an unsigned byte.
        const ChunkJavaV2844::Section& s = chunk.sections[252];
        QCOMPARE(s.blockPalette->childCount, 2);
        // Two entries would need one bit, yet 256 longs means block data is written at least 4
        // bits wide.
        QCOMPARE(s.blockData->data.size(), 256 * 8);
        // serialize clears the changed flag of the section it wrote.
        QVERIFY(!s.changed);
        std::unique_ptr<Chunk> again(createChunk(4, -2, 0, 0, bytes));
        QCOMPARE(int(again->format), 2);
        std::unique_ptr<BlockState> b(again->blockAt(1, 2, -60));
        QCOMPARE(b->fullName(), QByteArray("minecraft:deepslate"));
        QCOMPARE(b->data, QByteArray("axis=y"));
        b.reset(again->blockAt(1, 2, -59));
        QVERIFY(b->isAir);
        // 15, 15, -49 is the last position of section -4; it was never set, so it is air.
        b.reset(again->blockAt(15, 15, -49));
        QVERIFY(b && b->isAir);
        QVERIFY(!again->blockAt(0, 0, -48)); // section -3 still has no palette
    }

    // Sections that setBlock creates carry biomes and block_states.
    void setBlockCreatesSection()
    {
        ChunkJavaV2844 chunk(0, 0, 0);
        // There is no store here, so no section list exists until setBlock makes one.
        add(chunk.root, new TagInt("DataVersion", 3700));
        // y 400 is section 25, above the 24 sections that store would make.
        chunk.setBlock(0, 0, 400, BlockState::fromNameStates("minecraft:glass", ""));
        chunk.setBlock(0, 0, 400, BlockState(20, 0)); // not NAME_STATES: ignored
        const QByteArray bytes = chunk.serialize();
        QVERIFY(chunk.sectionList);
        QCOMPARE(chunk.sectionList->childCount, 1);
        auto* s = static_cast<TagCompound*>(chunk.sectionList->child(0));
        QVERIFY(s->contains("biomes", Tag::COMPOUND));
        QVERIFY(s->contains("block_states", Tag::COMPOUND));
        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, bytes));
        std::unique_ptr<BlockState> b(again->blockAt(0, 0, 400));
        QVERIFY(b);
        // name comes back without the minecraft: prefix that fullName adds.
        QCOMPARE(b->name, QByteArray("glass"));
        // The rest of the new section stays air.
        std::unique_ptr<BlockState> unset(again->blockAt(1, 2, 403));
        QVERIFY(!unset || unset->isAir);
    }

    // A section read with one state keeps no index array; a block set into
    // it later changes that position only, and the section writes back
    // whole.
    void oneStateSectionTakesABlock()
    {
        ChunkJavaV2844 chunk(0, 0, 0);
        // Section 1 holds y 16 to 31; with one entry and no data, every position is stone_0.
        chunk.setTag(tree2844(1, 1, {}, false));
        chunk.parse();
        QVERIFY(!chunk.sections[1].indices);
        // This position lies inside section 1, so setBlock has to build an index array there.
        chunk.setBlock(3, 4, 21, BlockState::fromNameStates("minecraft:glass", ""));
        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, chunk.serialize()));
        QVERIFY(again);
        // All 4096 positions are read, so any entry that moved while the array was built shows.
        for (int i = 0; i < 4096; ++i) {
            const int x = i & 15, z = (i >> 4) & 15, y = 16 + (i >> 8);
            std::unique_ptr<BlockState> b(again->blockAt(x, z, y));
            QVERIFY(b);
            const bool isSet = x == 3 && z == 4 && y == 21;
            QCOMPARE(b->name, isSet ? QByteArray("glass") : QByteArray("stone_0"));
        }
    }

    void packHeightmap()
    {
        qint16 zeros[256] = {};
        // With minimum section -4, zero heights store 64: each value is the height minus -4 * 16.
        QVector<quint64> longs = longsOf(ChunkJavaV2844::packHeightmap(zeros, -4));
        QCOMPARE(longs.size(), 37);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(field(longs, i, 9), quint64(64));
        // 7 fields per long, the top bit of each long unused.
        QCOMPARE(longs.at(0) >> 63, quint64(0));
        // The last long holds the 4 remaining fields only.
        QCOMPARE(longs.at(36) >> 36, quint64(0));

        // Column arrays are indexed x*16 + z; packed entries z*16 + x.
        qint16 heights[256] = {};
        heights[16] = 100;  // x 1, z 0
        heights[1] = -30;   // x 0, z 1
        heights[255] = 255; // x 15, z 15
        longs = longsOf(ChunkJavaV2844::packHeightmap(heights, -4));
        // Entry 1 is x 1, z 0: 100 + 64 = 164. Entry 16 gets -30 + 64 = 34, and entry 255 gets 255
        // + 64 = 319.
        QCOMPARE(field(longs, 1, 9), quint64(164));
        QCOMPARE(field(longs, 16, 9), quint64(34));
        QCOMPARE(field(longs, 255, 9), quint64(319));
        // x 1, z 1 was left at height 0, so it stores 64.
        QCOMPARE(field(longs, 17, 9), quint64(64));
        // With minimum section 0, heights are stored unshifted.
        longs = longsOf(ChunkJavaV2844::packHeightmap(heights, 0));
        QCOMPARE(field(longs, 1, 9), quint64(100));
    }

    void packBiomes_data()
    {
        QTest::addColumn<int>("paletteSize");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("longs");
        // bits is the smallest width that holds paletteSize - 1, never below 1, and longs is
        // ceil(64 / (64 / bits)). For example, 8 entries take 3 bits, 21 per long, so 4 longs.
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("2") << 2 << 1 << 1;
        QTest::newRow("3") << 3 << 2 << 2;
        QTest::newRow("8") << 8 << 3 << 4;
        QTest::newRow("9") << 9 << 4 << 4;
        QTest::newRow("17") << 17 << 5 << 6;
        QTest::newRow("64") << 64 << 6 << 7;
    }
    void packBiomes()
    {
        QFETCH(int, paletteSize);
        QFETCH(int, bits);
        QFETCH(int, longs);
        quint16 cells[64];
        for (int i = 0; i < 64; ++i)
            cells[i] = quint16((i * 5 + 1) % paletteSize);
        const QVector<quint64> packed = longsOf(ChunkJavaV2844::packBiomes(cells, paletteSize));
        QCOMPARE(packed.size(), longs);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(field(packed, i, bits), quint64(cells[i]));
    }

    void packBlockStates2844()
    {
        quint16 indices[4096];
        for (int i = 0; i < 4096; ++i)
            indices[i] = quint16(i % 17);
        // 17 entries take 5 bits, 12 per long, so 342 padded longs.
        const QByteArray packed = ChunkJavaV2844::packBlockStates2844(indices, 17);
        QCOMPARE(packed.size(), 342 * 8);
        // The padded V1451 packer yields the same bytes, so the two share one layout.
        QCOMPARE(packed, ChunkJavaV1451::packBlockStates(true, indices, 17));
        // disk entry 1 is x 1, z 0, y 0: memory index 256
        QCOMPARE(ChunkJavaV1451::readPackedValue(packed, 5, 1, true), quint16(256 % 17));
    }

    // Damaged block data: long arrays of any length and content, palettes
    // cut short. Every block reads as an entry of its own palette or none,
    // and nothing reads outside an array (the sanitizer build checks).
    void damagedBlockData()
    {
        // source holds the undamaged chunk; each round damages a clone of its tree.
        ChunkJavaV2844 source(0, 0, 0);
        source.versionInfo = versionInfoFromNumber(0, 3700);
        source.store();
        QSet<QByteArray> names;
        for (int i = 0; i < 300; ++i) {
            const QByteArray name = "minecraft:b" + QByteArray::number(i);
            names.insert(name);
            names.insert("minecraft:air"); // the new sections' unset positions
            // (i*7) % 48 keeps every block in y -64 to -17, which is sections -4 to -2, the first
            // three children of the section list.
            source.setBlock(i % 16, i / 16 % 16, -64 + (i * 7) % 48, BlockState::fromNameStates(name, ""));
        }
        // Called before source.root is cloned, so the clones carry the blocks just set.
        source.tag();
        // A fixed seed makes every round repeatable.
        QRandomGenerator rng(7);
        for (int round = 0; round < 200; ++round) {
            auto* root = static_cast<TagCompound*>(source.root->clone());
            ChunkJavaV2844 chunk(0, 0, 0);
            chunk.setTag(root);
            auto* sections = static_cast<TagList*>(Chunk::findTag(root, "sections", Tag::LIST));
            QVERIFY(sections);
            for (int k = 0; k < 3; ++k) {
                // The same section may be picked more than once in a round.
                auto* section = static_cast<TagCompound*>(sections->child(int(rng.bounded(3))));
                QVERIFY(section->contains("block_states", Tag::COMPOUND));
                auto* states = static_cast<TagCompound*>(section->lastFound);
                if (states->contains("data", Tag::LONG_ARRAY)) {
                    auto* data = static_cast<TagLongArray*>(states->lastFound);
                    // Every fourth round gives data a random length of 0 to 899 longs; other
                    // rounds keep the length and only overwrite bytes.
                    const int longs = round % 4 == 0 ? int(rng.bounded(900)) : data->data.size() / 8;
                    data->data.resize(longs * 8);
                    for (int b = 0; b < data->data.size(); b += 1 + int(rng.bounded(40)))
                        data->data[b] = char(rng.bounded(256));
                }
                if (round % 3 == 0 && states->contains("palette", Tag::LIST)) {
                    auto* palette = static_cast<TagList*>(states->lastFound);
                    // Every third round cuts the palette to 1 + round % 20 entries, so indices can
                    // point past its end.
                    while (palette->childCount > 1 + round % 20)
                        palette->removeChild(palette->childCount - 1);
                }
            }
            for (int y = -64; y < -16; ++y) {
                for (int k = 0; k < 16; ++k) {
                    // z varies with y, so different columns of each section are read.
                    std::unique_ptr<BlockState> b(chunk.blockAt(k, (k * 5 + y) & 15, y));
                    if (b)
                        QVERIFY2(names.contains(b->fullName()), b->fullName().constData());
                }
            }
        }
    }

    // Damaged stored bytes: whatever the parser still accepts can be read,
    // changed and written again.
    void damagedBytes()
    {
        ChunkJavaV2844 chunk(0, 0, 0);
        chunk.versionInfo = versionInfoFromNumber(0, 3700);
        chunk.store();
        // 40 blocks climb 7 apart, from y -64 to 209, across many sections.
        for (int i = 0; i < 40; ++i)
            chunk.setBlock(i % 16, i / 3 % 16, -64 + i * 7, BlockState::fromNameStates("minecraft:b" + QByteArray::number(i), "p=1"));
        const QByteArray bytes = chunk.serialize();
        QRandomGenerator rng(11);
        int accepted = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = bytes;
            // Each round changes 1 to 8 random bytes, and every tenth round also truncates.
            for (int k = 0, n = 1 + round % 8; k < n; ++k)
                damaged[int(rng.bounded(damaged.size()))] = char(rng.bounded(256));
            if (round % 10 == 0)
                damaged.truncate(int(rng.bounded(damaged.size())));
            std::unique_ptr<Chunk> c(createChunk(0, 0, 0, 0, damaged));
            // Bytes the parser refuses are skipped; only accepted chunks must pass the rest.
            if (!c)
                continue;
            ++accepted;
            int found = 0;
            for (int y = -64; y < 320; y += 3)
                for (int k = 0; k < 16; ++k) {
                    std::unique_ptr<BlockState> b(c->blockAt(k, 15 - k, y));
                    found += b ? 1 : 0;
                }
            // A named block, then a numeric one: the rewritten chunk must still parse and hold a
            // block at 1, 1, 1.
            c->setBlock(1, 1, 1, BlockState::fromNameStates("minecraft:stone", ""));
            c->setBlock(1, 1, 1, BlockState(1, 0));
            std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 0, c->serialize()));
            QVERIFY(again);
            std::unique_ptr<BlockState> b(again->blockAt(1, 1, 1));
            QVERIFY(b);
        }
        // More than a third of the 300 rounds must parse, so the later checks run often.
        QVERIFY(accepted > 100);
    }

    // No Level here: a tree without "sections" is parsed and empty.
    void emptyTree()
    {
        ChunkJavaV2844 chunk(0, 0, 0);
        // A chunk with no tag set reads as empty and counts as parsed afterwards.
        QVERIFY(!chunk.blockAt(0, 0, 0));
        QVERIFY(chunk.parsed);
        // With no DataVersion, the version falls back to 3463.
        QCOMPARE(chunk.version(), 3463);
        QCOMPARE(chunk.versionInfo.version, 3463);
    }
};

} // namespace tst_chunkjavav2844

// Expands to the test main for this class; the moc include below supplies its Q_OBJECT code.
VXL_TEST_MAIN(tst_chunkjavav2844::TestChunkJavaV2844)
#include "tst_chunkjavav2844.moc"
