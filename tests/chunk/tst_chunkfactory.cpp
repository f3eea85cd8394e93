/*
 * Tests the chunk factory: createChunk picks a Java chunk class from the DataVersion in
 * uncompressed NBT bytes, createChunkForSave wraps an already parsed root and picks the class used
 * for saving, and both return null for input they refuse. Each Java case builds bytes with
 * javaChunkBytes and loads them. It then parses the same bytes into a root for the save path and
 * checks that the unparsed chunk serializes back to identical bytes. A last test checks
 * ChunkInternal's defaults, root replacement through setTag, and block calls that change nothing.
 */
#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkfactory {

namespace {

// Uncompressed Java chunk bytes: a root with DataVersion (when >= 0) and an
// empty Level.
QByteArray javaChunkBytes(int dataVersion)
{
    TagCompound root;
    // A negative dataVersion leaves DataVersion out, which the factory reports as version 0 (see
    // expectVersion).
    if (dataVersion >= 0)
        root.appendNew(QSharedPointer<Tag>(new TagInt("DataVersion", dataVersion)));
    root.appendNew(QSharedPointer<Tag>(new TagCompound("Level")));
    return NBTParser(false).serialize(&root);
}

} // namespace

class TestChunkFactory : public QObject
{
    Q_OBJECT
private slots:
    // The Java class follows DataVersion; the save path never picks the
    // 2844 class.
    void javaClassByDataVersion_data()
    {
        QTest::addColumn<int>("dataVersion");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("saveFormat");
        // Boundary pairs: 1450/1451 moves from legacy to 1451, and 2843/2844 moves loading from
        // 1451 to 2844, while saving stays on 1451.
        QTest::newRow("absent") << -1 << int(JAVA_LEGACY) << int(JAVA_LEGACY);
        QTest::newRow("1343") << 1343 << int(JAVA_LEGACY) << int(JAVA_LEGACY);
        QTest::newRow("1450") << 1450 << int(JAVA_LEGACY) << int(JAVA_LEGACY);
        QTest::newRow("1451") << 1451 << int(JAVA_1451) << int(JAVA_1451);
        QTest::newRow("2843") << 2843 << int(JAVA_1451) << int(JAVA_1451);
        QTest::newRow("2844") << 2844 << int(JAVA_2844) << int(JAVA_1451);
        QTest::newRow("3700") << 3700 << int(JAVA_2844) << int(JAVA_1451);
    }
    void javaClassByDataVersion()
    {
        QFETCH(int, dataVersion);
        QFETCH(int, format);
        QFETCH(int, saveFormat);
        const QByteArray bytes = javaChunkBytes(dataVersion);
        // The "absent" row passes -1, so no DataVersion is written and version 0 is expected.
        const int expectVersion = dataVersion < 0 ? 0 : dataVersion;

        // Arguments are x 3, z -4, dimension 1 and platform 0; the checks below confirm each lands
        // in its field and that loading leaves the chunk unparsed.
        std::unique_ptr<Chunk> chunk(createChunk(3, -4, 1, 0, bytes));
        QVERIFY(chunk);
        QCOMPARE(int(chunk->format), format);
        QCOMPARE(chunk->platform, 0);
        QCOMPARE(chunk->x, 3);
        QCOMPARE(chunk->z, -4);
        QCOMPARE(int(chunk->dimension), 1);
        QVERIFY(!chunk->parsed);
        QCOMPARE(chunk->versionInfo.version, expectVersion);
        QCOMPARE(int(chunk->versionInfo.formatId), format);
        switch (format) {
        case JAVA_LEGACY: QVERIFY(dynamic_cast<ChunkJavaLegacy*>(chunk.get())); break;
        case JAVA_1451: QVERIFY(dynamic_cast<ChunkJavaV1451*>(chunk.get())); break;
        default: QVERIFY(dynamic_cast<ChunkJavaV2844*>(chunk.get())); break;
        }

        // The save chunk keeps this exact pointer, as checked below, so root is not freed here;
        // saved's unique_ptr ends up holding the tree.
        TagCompound* root = NBTParser(false).parse(bytes);
        QVERIFY(root);
        std::unique_ptr<Chunk> saved(createChunkForSave(3, -4, 1, 0, root));
        QVERIFY(saved);
        QCOMPARE(int(saved->format), saveFormat);
        QVERIFY(saved->root == root); // taken over, not copied
        QCOMPARE(saved->versionInfo.version, expectVersion);
        QVERIFY(!saved->parsed);
        // An unparsed chunk writes its tree unchanged.
        QCOMPARE(saved->serialize(), bytes);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("java empty") << 0 << QByteArray();
        QTest::newRow("java not nbt") << 0 << QByteArray("\x05garbage", 8);
        // A named INT at the root is NBT, but not a compound.
        QTest::newRow("java int root") << 0 << QByteArray("\x03\x00\x01x\x00\x00\x00\x05", 8);
        // The first 9 bytes of a valid chunk, so the tree ends mid-tag.
        QTest::newRow("java truncated") << 0 << javaChunkBytes(1451).left(9);
        // Platforms 2 to 4 go through the console path; the row names give the version each header
        // carries.
        QTest::newRow("console version 7") << 2 << QByteArray("\x00\x07\x00\x00", 4);
        QTest::newRow("console version 13") << 3 << QByteArray("\x00\x0D\x00\x00", 4);
        QTest::newRow("console one byte") << 4 << QByteArray("\x0C", 1);
        // Valid NBT for an empty compound, refused on a console platform because it has no Level.
        QTest::newRow("console nbt without Level") << 2 << NBTParser(false).serialize(std::make_unique<TagCompound>().get());
        // Platform numbers 5 and -1 are refused even with bytes that platform 0 accepts.
        QTest::newRow("platform 5") << 5 << javaChunkBytes(1451);
        QTest::newRow("platform -1") << -1 << javaChunkBytes(1451);
    }
    void refusals()
    {
        QFETCH(int, platform);
        QFETCH(QByteArray, data);
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, platform, data));
        QVERIFY(!chunk);
    }

    // A refused save leaves the root with the caller.
    void saveRefusalKeepsRoot()
    {
        std::unique_ptr<TagCompound> root(new TagCompound());
        QVERIFY(!createChunkForSave(0, 0, 0, 5, root.get()));
        QVERIFY(!createChunkForSave(0, 0, 0, 2, root.get())); // no Level/Version
        auto* level = new TagCompound("Level");
        root->appendNew(QSharedPointer<Tag>(level));
        level->appendNew(QSharedPointer<Tag>(new TagByte("Version", 7)));
        // A Level holding a Version byte of 7 is still refused on platform 3.
        QVERIFY(!createChunkForSave(0, 0, 0, 3, root.get()));
        QVERIFY(!createChunkForSave(0, 0, 0, 0, nullptr));
        // The one child is the Level added above: no refused call freed or took the root, and the
        // unique_ptr frees it at the end.
        QCOMPARE(root->childCount, 1); // still intact and ours
    }

    // setTag replaces and frees the previous root; the base class's block
    // operations are inert.
    void baseClass()
    {
        // A ChunkInternal starts with platform -1, format INTERNAL and an empty root of its own.
        ChunkInternal chunk(1, 2, 0);
        QCOMPARE(chunk.platform, -1);
        QCOMPARE(int(chunk.format), int(INTERNAL));
        QVERIFY(!chunk.parser.littleEndian);
        QVERIFY(chunk.root);
        QCOMPARE(chunk.root->childCount, 0);
        // The QPointer goes null once the first root is deleted, which shows that setTag frees it.
        QPointer<TagCompound> first(chunk.root);
        auto* second = new TagCompound();
        second->appendNew(QSharedPointer<Tag>(new TagInt("a", 7)));
        chunk.setTag(second);
        QVERIFY(first.isNull());
        QCOMPARE(chunk.tag(), second);
        QCOMPARE(chunk.version(), 0);
        // The base blockAt returns null and setBlock leaves the tree alone, so serialize still
        // equals the new root's own bytes.
        QVERIFY(!chunk.blockAt(0, 0, 0));
        chunk.setBlock(0, 0, 0, BlockState(1, 0));
        QCOMPARE(chunk.serialize(), NBTParser(false).serialize(second));
        // Every neighbour slot starts null.
        for (const ChunkInternal* n : chunk.neighbours)
            QVERIFY(!n);
    }
};

} // namespace tst_chunkfactory

VXL_TEST_MAIN(tst_chunkfactory::TestChunkFactory)
#include "tst_chunkfactory.moc"
