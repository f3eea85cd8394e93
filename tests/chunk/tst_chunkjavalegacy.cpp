/*
 * Tests ChunkJavaLegacy, whose sections keep blocks in Blocks, Data and optional Add byte arrays.
 * storedChunk sets a version and calls store() to build a fresh tree. Tests then write through
 * setBlock, read through blockAt, inspect the section arrays directly, and reload serialized bytes
 * through createChunk. Other cases build trees by hand and hand them over with setTag, to check
 * damaged sections, a missing Level, reuse of existing sections, and what store() writes for
 * versions 0 and 1343.
 */
#include "chunk/blockstate.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkjavalegacy.h"
#include "chunkfixtures.h"
#include "nbt/nbtparser.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkjavalegacy {

using namespace chunkfix;

class TestChunkJavaLegacy : public QObject
{
    Q_OBJECT

    static std::unique_ptr<ChunkJavaLegacy> storedChunk(int version)
    {
        // The x 5 and z -7 come back as xPos and zPos in the store test.
        auto chunk = std::make_unique<ChunkJavaLegacy>(5, -7, 0);
        // store() builds the tree from versionInfo, so the version must be set first; version 0
        // writes no DataVersion, while 1343 writes it.
        chunk->versionInfo = versionInfoFromNumber(0, version);
        chunk->store();
        return chunk;
    }

private slots:
    // The block layout: index y*256 + z*16 + x, nibbles chosen by the index
    // parity (so by x), Add holding bits 8-11 of the id.
    void layoutOfOneBlock()
    {
        auto chunk = storedChunk(1343);
        // Arguments are (x, z, y): y 20 is section 20/16 = 1 at local y 4.
        chunk->setBlock(3, 7, 20, BlockState(300, 5));
        const ChunkJavaLegacy::Section& s = chunk->sections[1];
        QVERIFY(s.Blocks && s.Data && s.Add);
        // Index 4*256 + 7*16 + 3 = 1139; Blocks keeps the low byte of 300, and 300 & 0xFF = 44.
        QCOMPARE(quint8(s.Blocks->data.at(4 * 256 + 7 * 16 + 3)), quint8(44));
        // The nibble arrays use byte 1139/2 = 569; the odd index takes the high nibble, so Add
        // holds 300 >> 8 = 1 as 0x10 and Data holds 5 as 0x50.
        QCOMPARE(quint8(s.Add->data.at(569)), quint8(0x10));
        QCOMPARE(quint8(s.Data->data.at(569)), quint8(0x50));
        // Its even-x neighbour takes the low nibbles of the same bytes.
        chunk->setBlock(2, 7, 20, BlockState(0x2FF, 9));
        QCOMPARE(quint8(s.Add->data.at(569)), quint8(0x12));
        QCOMPARE(quint8(s.Data->data.at(569)), quint8(0x59));

        std::unique_ptr<BlockState> b(chunk->blockAt(3, 7, 20));
        QVERIFY(b);
        QCOMPARE(b->numericId(), 300);
        QCOMPARE(int(b->numericData()), 5);
        QCOMPARE(b->version, 1343);
        // Block coordinates: only the low four bits of x and z count.
        b.reset(chunk->blockAt(3 + 16 * 5, 7 - 16 * 7, 20));
        QCOMPARE(b->numericId(), 300);
        b.reset(chunk->blockAt(2, 7, 20));
        QCOMPARE(b->numericId(), 0x2FF);
        QCOMPARE(int(b->numericData()), 9);

        // A small id clears the Add nibble again.
        chunk->setBlock(3, 7, 20, BlockState(1, 0));
        b.reset(chunk->blockAt(3, 7, 20));
        QCOMPARE(b->numericId(), 1);
        QCOMPARE(int(b->numericData()), 0);
        // Only the high nibble is cleared; the 2 left in the low nibble belongs to the even-x
        // neighbour.
        QCOMPARE(quint8(s.Add->data.at(569)), quint8(0x02));

        // And the same through the stored bytes.
        const QByteArray bytes = chunk->serialize();
        // A reload through the factory with platform 0 must decode the same id and data from the
        // bytes alone.
        std::unique_ptr<Chunk> again(createChunk(5, -7, 0, 0, bytes));
        QVERIFY(again);
        b.reset(again->blockAt(2, 7, 20));
        QCOMPARE(b->numericId(), 0x2FF);
        QCOMPARE(int(b->numericData()), 9);
    }

    void outOfRangeAndWrongFormat()
    {
        auto chunk = storedChunk(1343);
        // y 256 and y -1 fall outside sections 0 to 15, so both writes are dropped and both reads
        // return null.
        chunk->setBlock(0, 0, 256, BlockState(1, 0));
        chunk->setBlock(0, 0, -1, BlockState(1, 0));
        // After a name-based state is given, position 0,0,0 still reads as air.
        chunk->setBlock(0, 0, 0, BlockState::fromNameStates("minecraft:stone", ""));
        QVERIFY(!chunk->blockAt(0, 0, 256));
        QVERIFY(!chunk->blockAt(0, 0, -1));
        std::unique_ptr<BlockState> b(chunk->blockAt(0, 0, 0));
        QVERIFY(b);
        QVERIFY(b->isAir);
    }

    // Damaged sections read as none; nothing reads past an array.
    void damagedSections_data()
    {
        QTest::addColumn<int>("blocksSize");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<int>("addSize");
        QTest::addColumn<bool>("readable");
        // An intact section has 4096 Blocks bytes and 2048 Data bytes; addSize -1 means no Add
        // array is written.
        QTest::newRow("intact") << 4096 << 2048 << -1 << true;
        QTest::newRow("blocks 4095") << 4095 << 2048 << -1 << false;
        QTest::newRow("blocks empty") << 0 << 2048 << -1 << false;
        QTest::newRow("data 2047") << 4096 << 2047 << -1 << false;
        QTest::newRow("data missing") << 4096 << -1 << -1 << false;
        // An Add array shorter than 2048 is skipped rather than failing the section, so ids stay 7
        // without its 0x100.
        QTest::newRow("short add ignored") << 4096 << 2048 << 10 << true;
    }
    void damagedSections()
    {
        QFETCH(int, blocksSize);
        QFETCH(int, dataSize);
        QFETCH(int, addSize);
        QFETCH(bool, readable);
        auto* root = new TagCompound();
        auto* level = add(root, new TagCompound("Level"));
        auto* sections = add(level, new TagList("Sections"));
        auto* s = add(sections, new TagCompound());
        add(s, new TagByte("Y", 0));
        // Every byte is 7 and every Data nibble is 3, so any position that reads at all gives id 7
        // with data 3.
        byteArray(s, "Blocks", blocksSize)->data.fill(7);
        if (dataSize >= 0)
            byteArray(s, "Data", dataSize)->data.fill(0x33);
        if (addSize >= 0)
            byteArray(s, "Add", addSize)->data.fill(0x11);
        ChunkJavaLegacy chunk(0, 0, 0);
        chunk.setTag(root);
        // Position 15,15,15 is index 4095, the last one, so a section one byte short has to be
        // refused instead of read past its end.
        std::unique_ptr<BlockState> b(chunk.blockAt(15, 15, 15));
        QCOMPARE(bool(b), readable);
        if (b) {
            QCOMPARE(b->numericId(), 7);
            QCOMPARE(int(b->numericData()), 3);
        }
        // Only the section with Y 0 was built.
        QVERIFY(!chunk.blockAt(0, 0, 16)); // no section 1
    }

    // Without Level the chunk is parsed and empty; setBlock then builds it.
    void missingLevel()
    {
        ChunkJavaLegacy chunk(0, 0, 0);
        auto* root = new TagCompound();
        add(root, new TagInt("DataVersion", 1139));
        chunk.setTag(root);
        // blockAt parses first, and the chunk counts as parsed even without a Level.
        QVERIFY(!chunk.blockAt(1, 1, 1));
        QVERIFY(chunk.parsed);
        // DataVersion is still taken from the root when Level is missing.
        QCOMPARE(chunk.dataVersion, 1139);
        QCOMPARE(chunk.version(), 1139);
        // setBlock builds Level and the full set of sections before it writes.
        chunk.setBlock(1, 1, 1, BlockState(4, 0));
        std::unique_ptr<BlockState> b(chunk.blockAt(1, 1, 1));
        QCOMPARE(b->numericId(), 4);
        QCOMPARE(chunk.Sections->childCount, 16);
    }

    // setBlock on a tree that already has sections adds none twice.
    void setBlockKeepsExistingSections()
    {
        // The stored chunk already has 16 sections, so the reloaded chunk finds them in the tree;
        // setBlock must reuse them rather than append a second set.
        auto stored = storedChunk(1343);
        stored->setBlock(0, 0, 40, BlockState(98, 2));
        const QByteArray bytes = stored->serialize();
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 0, bytes));
        chunk->setBlock(1, 0, 40, BlockState(98, 3));
        auto* legacy = static_cast<ChunkJavaLegacy*>(chunk.get());
        QCOMPARE(legacy->Sections->childCount, 16);
        std::unique_ptr<BlockState> b(chunk->blockAt(0, 0, 40));
        // The block written before saving keeps its data 2 beside the new one.
        QCOMPARE(int(b->numericData()), 2);
    }

    void store_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("hasDataVersion");
        QTest::addColumn<bool>("hasPopulated");
        // Version 0 leaves DataVersion out; both versions write TerrainPopulated.
        QTest::newRow("0") << 0 << false << true;
        QTest::newRow("1343") << 1343 << true << true;
    }
    void store()
    {
        QFETCH(int, version);
        QFETCH(bool, hasDataVersion);
        QFETCH(bool, hasPopulated);
        auto chunk = storedChunk(version);
        TagCompound* root = chunk->tag();
        QVERIFY(chunk->parsed);
        // contains records the match in lastFound, which the next line reads.
        QCOMPARE(root->contains("DataVersion", Tag::INT), hasDataVersion);
        if (hasDataVersion)
            QCOMPARE(static_cast<TagInt*>(root->lastFound)->value, version);
        QVERIFY(root->contains("Level", Tag::COMPOUND));
        auto* level = static_cast<TagCompound*>(root->lastFound);
        // DataVersion sits on the root only, never inside Level.
        QVERIFY(!level->contains("DataVersion"));
        QVERIFY(level->contains("xPos", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(level->lastFound)->value, 5);
        QVERIFY(level->contains("zPos", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(level->lastFound)->value, -7);
        QCOMPARE(level->contains("TerrainPopulated", Tag::BYTE), hasPopulated);
        QVERIFY(level->contains("LightPopulated", Tag::BYTE));
        QVERIFY(level->contains("Biomes", Tag::BYTE_ARRAY));
        QCOMPARE(static_cast<TagByteArray*>(level->lastFound)->data.size(), 256);
        QVERIFY(level->contains("HeightMap", Tag::INT_ARRAY));
        QCOMPARE(static_cast<TagIntArray*>(level->lastFound)->data.size(), 1024);
        QVERIFY(level->contains("TileTicks", Tag::LIST));
        QVERIFY(level->contains("Sections", Tag::LIST));
        auto* sections = static_cast<TagList*>(level->lastFound);
        QCOMPARE(sections->childCount, 16);
        // The sections are written in order, each with Y equal to its position, without Add, and
        // with a SkyLight array.
        for (int i = 0; i < 16; ++i) {
            auto* s = static_cast<TagCompound*>(sections->child(i));
            QVERIFY(s->contains("Y", Tag::BYTE));
            QCOMPARE(int(static_cast<TagByte*>(s->lastFound)->value), i);
            QVERIFY(!s->contains("Add"));
            QVERIFY(s->contains("SkyLight", Tag::BYTE_ARRAY));
        }
        // y 200 falls in section 12, which a fresh store() leaves as air.
        std::unique_ptr<BlockState> b(chunk->blockAt(9, 9, 200));
        QVERIFY(b && b->isAir);
    }
};

} // namespace tst_chunkjavalegacy

VXL_TEST_MAIN(tst_chunkjavalegacy::TestChunkJavaLegacy)
#include "tst_chunkjavalegacy.moc"
