#include "chunk/blockstate.h"
#include "chunk/chunkconsolenbt.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkconsolenbt {

namespace {

// Console NBT chunk bytes: Level with Blocks and Data of the given sizes
// (byte i of Blocks = i mod 251, of Data = i mod 253), optional SHORT
// `version`, plus a few other tags.
QByteArray nbtChunk(int blockBytes, int dataBytes, int shortVersion = -1, bool withLevel = true)
{
    TagCompound root;
    if (!withLevel) {
        root.appendNew(QSharedPointer<Tag>(new TagInt("Other", 1)));
        return NBTParser(false).serialize(&root);
    }
    auto* level = new TagCompound("Level");
    root.appendNew(QSharedPointer<Tag>(level));
    level->appendNew(QSharedPointer<Tag>(new TagInt("xPos", 4)));
    if (shortVersion >= 0)
        level->appendNew(QSharedPointer<Tag>(new TagShort("version", qint16(shortVersion))));
    auto* blocks = new TagByteArray("Blocks", blockBytes);
    for (int i = 0; i < blockBytes; ++i)
        blocks->data[i] = char(i % 251);
    level->appendNew(QSharedPointer<Tag>(blocks));
    auto* data = new TagByteArray("Data", dataBytes);
    for (int i = 0; i < dataBytes; ++i)
        data->data[i] = char(i % 253);
    level->appendNew(QSharedPointer<Tag>(data));
    level->appendNew(QSharedPointer<Tag>(new TagByteArray("Biomes", 256)));
    level->appendNew(QSharedPointer<Tag>(new TagList("TileTicks")));
    return NBTParser(false).serialize(&root);
}

TagCompound* levelOf(Chunk& chunk)
{
    return static_cast<TagCompound*>(Chunk::findTag(chunk.root, "Level", Tag::COMPOUND));
}

} // namespace

class TestChunkConsoleNbt : public QObject
{
    Q_OBJECT
private slots:
    // The console branch of the factory: 0A 00 is the NBT layout (version 6
    // or the SHORT Level/version), other headers name the binary version.
    void factoryChoosesClass_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("version");
        QTest::newRow("nbt") << nbtChunk(32768, 16384) << int(CONSOLE_NBT) << 6;
        // The NBT layout with a SHORT version of a binary layout's number, or
        // of none, stays NBT through the save path too.
        QTest::newRow("nbt with version 9") << nbtChunk(32768, 16384, 9) << int(CONSOLE_NBT) << 9;
        QTest::newRow("nbt with version 12") << nbtChunk(32768, 16384, 12) << int(CONSOLE_NBT) << 12;
        QTest::newRow("nbt with version 13") << nbtChunk(32768, 16384, 13) << int(CONSOLE_NBT) << 13;
        for (int v = 8; v <= 11; ++v) {
            ChunkConsoleV8 stored(0, 0, 0, 2);
            stored.versionInfo = versionInfoFromNumber(2, v);
            stored.store();
            QTest::addRow("binary %d", v) << stored.serialize() << int(CONSOLE_V8) << v;
        }
        ChunkConsoleV12 v12(0, 0, 0, 2);
        v12.store();
        QTest::newRow("binary 12") << v12.serialize() << int(CONSOLE_V12) << 12;
    }
    void factoryChoosesClass()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, format);
        QFETCH(int, version);
        for (int platform : {2, 3, 4}) {
            std::unique_ptr<Chunk> chunk(createChunk(-2, 9, 1, platform, bytes));
            QVERIFY(chunk);
            QCOMPARE(int(chunk->format), format);
            QCOMPARE(chunk->platform, platform);
            QCOMPARE(chunk->x, -2);
            QCOMPARE(chunk->z, 9);
            QCOMPARE(int(chunk->dimension), 1);
            QVERIFY(!chunk->parsed);
            QCOMPARE(chunk->versionInfo.edition, platform);
            QCOMPARE(chunk->versionInfo.version, version);
            QCOMPARE(chunk->version(), version);
            auto* v = static_cast<TagByte*>(Chunk::findTag(levelOf(*chunk), "Version", Tag::BYTE));
            QVERIFY(v);
            QCOMPARE(int(v->value), version);

            // The save path takes the tree over and picks the same class.
            TagCompound* root = chunk->root;
            chunk->root = nullptr;
            std::unique_ptr<Chunk> saved(createChunkForSave(-2, 9, 1, platform, root));
            QVERIFY(saved);
            QVERIFY(saved->root == root);
            QCOMPARE(int(saved->format), format);
            QCOMPARE(saved->versionInfo.version, version);
            // Version 8 keeps InhabitedTime among the trailing tags, whose
            // order a read reverses; the others have one trailing tag. The
            // NBT layout writes its tree back without the added Version byte.
            const QByteArray written = saved->serialize();
            if (format == CONSOLE_V8 && version == 8)
                QCOMPARE(written.size(), bytes.size());
            else
                QCOMPARE(written, bytes);
            // What was written reads back as the same chunk.
            std::unique_ptr<Chunk> reread(createChunk(-2, 9, 1, platform, written));
            QVERIFY(reread);
            QCOMPARE(int(reread->format), format);
            QCOMPARE(reread->version(), version);
            chunk->root = new TagCompound(); // the destructor deletes a root
        }
    }

    // Headers without a chunk class, and broken NBT, give none; the save
    // path refuses a root without Level/Version or of an unknown version and
    // leaves the root to the caller.
    void factoryRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("version 7") << QByteArray("\x00\x07\x00\x00", 4);
        QTest::newRow("version 13") << QByteArray("\x00\x0D\x00\x00", 4);
        QTest::newRow("one byte") << QByteArray("\x0C", 1);
        QTest::newRow("nbt without Level") << nbtChunk(0, 0, -1, false);
        QTest::newRow("nbt cut") << nbtChunk(32768, 16384).left(100);
    }
    void factoryRefuses()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!createChunk(0, 0, 0, 3, bytes));
    }
    void saveRefuses()
    {
        for (int version : {-1, 5, 7, 13}) {
            auto root = std::make_unique<TagCompound>();
            auto* level = new TagCompound("Level");
            root->appendNew(QSharedPointer<Tag>(level));
            if (version >= 0)
                level->appendNew(QSharedPointer<Tag>(new TagByte("Version", qint8(version))));
            QVERIFY(!createChunkForSave(0, 0, 0, 2, root.get()));
        }
        auto bare = std::make_unique<TagCompound>();
        QVERIFY(!createChunkForSave(0, 0, 0, 4, bare.get()));
        QVERIFY(!createChunkForSave(0, 0, 0, 5, bare.get()));
    }

    // Block lookups in both column layouts.
    void blockLayout()
    {
        std::unique_ptr<Chunk> one(createChunk(0, 0, 0, 2, nbtChunk(32768, 16384)));
        QVERIFY(one);
        QCOMPARE(int(one->format), int(CONSOLE_NBT));
        std::unique_ptr<BlockState> state(one->blockAt(3, 5, 127));
        QVERIFY(state);
        const int top = (3 * 16 + 5) * 128 + 127;
        QCOMPARE(state->numericId(), top % 251);
        // Data byte (3 * 16 + 5) * 64 + 63, odd y: the high nibble.
        QCOMPARE(int(state->numericData()), (((3 * 16 + 5) * 64 + 63) % 253) >> 4);
        QCOMPARE(state->version, 6);
        QVERIFY(!one->blockAt(3, 5, 128));
        QVERIFY(!one->blockAt(3, 5, -1));
        // x and z wrap into the chunk: (-1, 17) is column (15, 1).
        state.reset(one->blockAt(-1, 17, 10));
        QCOMPARE(state->numericId(), ((15 * 16 + 1) * 128 + 10) % 251);
        QCOMPARE(int(state->numericData()), (((15 * 16 + 1) * 64 + 5) % 253) & 15);

        std::unique_ptr<Chunk> two(createChunk(0, 0, 0, 2, nbtChunk(65536, 32768)));
        state.reset(two->blockAt(0, 0, 200));
        QVERIFY(state);
        QCOMPARE(state->numericId(), (256 * 128 + 72) % 251);
        QCOMPARE(int(state->numericData()), ((256 * 64 + 36) % 253) & 15);
        QVERIFY(!two->blockAt(0, 0, 256));
    }

    // Arrays of other sizes, or missing ones, give none everywhere.
    void wrongSizes_data()
    {
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("dataBytes");
        QTest::newRow("half blocks, full data") << 32768 << 32768;
        QTest::newRow("full blocks, half data") << 65536 << 16384;
        QTest::newRow("odd sizes") << 40000 << 20000;
        QTest::newRow("no arrays") << 0 << 0;
    }
    void wrongSizes()
    {
        QFETCH(int, blockBytes);
        QFETCH(int, dataBytes);
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 4, nbtChunk(blockBytes, dataBytes)));
        QVERIFY(chunk);
        for (int y : {0, 64, 127, 128, 255})
            QVERIFY(!chunk->blockAt(1, 1, y));
    }

    // Loaded and saved unchanged, the chunk gives back exactly its bytes:
    // the Version byte the factory added stays in the tree (at the end of
    // Level, the same tag) but is not written.
    void serializeLeavesOutVersion()
    {
        const QByteArray bytes = nbtChunk(32768, 16384, 9);
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 3, bytes));
        TagCompound* level = levelOf(*chunk);
        Tag* version = Chunk::findTag(level, "Version", Tag::BYTE);
        QCOMPARE(chunk->serialize(), bytes);
        QCOMPARE(chunk->serialize(), bytes);
        QCOMPARE(level->children.last().data(), version);
        QCOMPARE(chunk->version(), 9);

        static_cast<TagByte*>(version)->value = -1;
        QCOMPARE(chunk->version(), -1);

        // Stored data that carries a BYTE Version of its own keeps it: only
        // the one the factory appended is left out.
        std::unique_ptr<TagCompound> withOwn(NBTParser(false).parse(bytes));
        static_cast<TagCompound*>(Chunk::findTag(withOwn.get(), "Level", Tag::COMPOUND))
            ->appendNew(QSharedPointer<Tag>(new TagByte("Version", 6)));
        const QByteArray ownBytes = NBTParser(false).serialize(withOwn.get());
        std::unique_ptr<Chunk> own(createChunk(0, 0, 0, 3, ownBytes));
        QCOMPARE(own->serialize(), ownBytes);

        // Without Level the root is written as it stands.
        ChunkConsoleNbt bare(0, 0, 0, 2);
        bare.root->appendNew(QSharedPointer<Tag>(new TagInt("A", 1)));
        QCOMPARE(bare.serialize(), NBTParser(false).serialize(bare.root));
        QCOMPARE(bare.version(), 0);
        bare.store();
        QVERIFY(!bare.parsed);
        QCOMPARE(bare.root->childCount, 1);
        QCOMPARE(bare.versionInfo.version, 6);
    }
};

} // namespace tst_chunkconsolenbt

VXL_TEST_MAIN(tst_chunkconsolenbt::TestChunkConsoleNbt)
#include "tst_chunkconsolenbt.moc"
