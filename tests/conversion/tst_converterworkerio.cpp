// The bytes a conversion writes: region chunk records and the three level.dat
// layouts, each checked against python3's zlib/gzip/struct as an outside
// oracle, plus the record paths of every output edition.

#include "chunk/versioninfo.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/leveldatio.h"
#include "conversion/ramusage.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/tagstring.h"
#include "testsupport.h"
#include "../world/pyoracle.h"
#include "world/consolecodec.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"

#include <QtTest>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_converterworkerio {

namespace {

// A small tree: {A: int 5, LevelName: "Flat", StorageVersion: int (opt.)}.
TagCompound* smallTree(bool withStorage)
{
    // The caller owns the returned tree, so every test wraps it in a unique_ptr. The root's empty
    // name serializes as a zero-length name, which is the s(b'') the python oracles expect first.
    auto* root = new TagCompound("");
    root->addChild(new TagInt("A", 5));
    root->addChild(new TagString("LevelName", "Flat"));
    if (withStorage)
        root->addChild(new TagInt("StorageVersion", 9));
    return root;
}

// Bytes go to the python oracle as hex text because raw bytes, NUL among them, cannot travel in
// command-line arguments.
QByteArray hex(const QByteArray& b)
{
    return b.toHex();
}

} // namespace

// QtTest runs each private slot as a case, and a slot ending in _data supplies the rows that its
// namesake fetches with QFETCH.
class TestConverterWorkerIO : public QObject
{
    Q_OBJECT

private slots:
    // Edition 0 is Java, 1 is Bedrock and 2 to 4 are console rows; dimension 0, 1 and 2 select
    // overworld, nether and end; record 0 is the chunk and record 1 the entities. An empty
    // expected path means the combination has no record.
    void recordPaths_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("path");
        // Chunk 5,33 lies in region 5>>5=0, 33>>5=1, at local slot 5&31=5, 33&31=1, hence
        // r.0.1.mca and 5,1.
        QTest::newRow("java overworld") << 0 << 0 << 5 << 33 << 0 << "region/r.0.1.mca/:CHUNK/5,1";
        QTest::newRow("java nether -1,-1") << 0 << 1 << -1 << -1 << 0 << "DIM-1/region/r.-1.-1.mca/:CHUNK/31,31";
        QTest::newRow("java nether entities") << 0 << 1 << -1 << -1 << 1 << "DIM-1/entities/r.-1.-1.mca/:CHUNK/31,31";
        // Region indices floor rather than truncate: -33>>5 is -2, not -1, and -33&31 is 31.
        QTest::newRow("java end -33") << 0 << 2 << -33 << 0 << 0 << "DIM1/region/r.-2.0.mca/:CHUNK/31,0";
        // Java has only the chunk and entities records, so record 2 yields no path.
        QTest::newRow("java third record") << 0 << 0 << 0 << 0 << 2 << "";
        // Bedrock keys carry dimension, x and z unshifted, with no region file in between.
        QTest::newRow("bedrock") << 1 << 0 << -7 << 12 << 0 << ":DB/:CHUNK/0,-7,12";
        QTest::newRow("bedrock end") << 1 << 2 << 3 << 4 << 0 << ":DB/:CHUNK/2,3,4";
        // Bedrock rows give a path only for record 0.
        QTest::newRow("bedrock entities record") << 1 << 0 << 0 << 0 << 1 << "";
        QTest::newRow("console overworld") << 2 << 0 << 0 << 0 << 0 << "r.0.0.mcr/:CHUNK/0,0";
        // The console nether file name has DIM-1 prepended directly, while the end row below uses
        // a DIM1/ folder.
        QTest::newRow("console nether") << 3 << 1 << -1 << -1 << 0 << "DIM-1r.-1.-1.mcr/:CHUNK/31,31";
        QTest::newRow("console end") << 4 << 2 << -1 << -1 << 0 << "DIM1/r.-1.-1.mcr/:CHUNK/31,31";
        QTest::newRow("console second record") << 2 << 0 << 0 << 0 << 1 << "";
        // Dimension 3 is outside the three known ones, so even Java gives no path.
        QTest::newRow("unknown dimension") << 0 << 3 << 0 << 0 << 0 << "";
    }

    void recordPaths()
    {
        QFETCH(int, edition);
        QFETCH(int, dimension);
        QFETCH(int, x);
        QFETCH(int, z);
        QFETCH(int, record);
        QFETCH(QString, path);
        QCOMPARE(ChunkRecordWriter::path(edition, dimension, x, z, record), path);
    }

    // The region record layout, checked by python's zlib: length L big-endian
    // counts the compression byte, then 2, then a zlib stream of the NBT.
    void javaRecordAgainstZlib()
    {
        // The pattern repeats every 251 bytes, so the stream compresses but still spans many
        // bytes.
        QByteArray nbt;
        for (int i = 0; i < 5000; ++i)
            nbt += char(i * 7 % 251);
        const QByteArray record = ChunkRecordWriter::javaRecord(nbt);
        // More than five bytes means at least one stream byte follows the 4-byte length and the
        // compression byte.
        QVERIFY(record.size() > 5);
        // A failed python assert leaves r.ok false and puts its message in r.err, which QVERIFY2
        // then shows.
        const auto r = pyoracle::run(
            "import sys, struct, zlib\n"
            "rec = bytes.fromhex(sys.argv[1]); nbt = bytes.fromhex(sys.argv[2])\n"
            "(n,) = struct.unpack('>I', rec[:4])\n"
            "assert n == len(rec) - 4, (n, len(rec))\n"
            "assert rec[4] == 2\n"
            "assert zlib.decompress(rec[5:]) == nbt\n"
            "print('ok')\n",
            {QString::fromLatin1(hex(record)), QString::fromLatin1(hex(nbt))});
        QVERIFY2(r.ok, r.err.constData());
        QCOMPARE(r.out.trimmed(), QByteArray("ok"));
        // Empty NBT produces an empty record, not a header around an empty stream.
        QVERIFY(ChunkRecordWriter::javaRecord(QByteArray()).isEmpty());
    }

    // A written Java record reads back through the world as the same chunk.
    void javaWriteReadsBack()
    {
        const QString dir = vxltest::makeTempDir("javaout");
        std::unique_ptr<TagCompound> tree(smallTree(false));
        const QByteArray nbt = NBTParser(false).serialize(tree.get());
        {
            JavaWorld world(dir, true);
            QString error;
            // Dimension 1 at chunk -1,-1 lands in DIM-1/region/r.-1.-1.mca at local slot 31,31.
            QVERIFY2(ChunkRecordWriter::write(&world, 1, -1, -1, 0, nbt, &error), qPrintable(error));
            QVERIFY(ChunkRecordWriter::write(&world, 1, -1, -1, 1, nbt, &error));
            // A write of empty NBT fails, and its error text is expected to contain "nothing".
            QVERIFY(!ChunkRecordWriter::write(&world, 1, -1, -1, 0, QByteArray(), &error));
            QVERIFY(error.contains("nothing"));
        }
        QVERIFY(QFile::exists(dir + "/DIM-1/region/r.-1.-1.mca"));
        QVERIFY(QFile::exists(dir + "/DIM-1/entities/r.-1.-1.mca"));
        JavaWorld again(dir, false);
        const QByteArray stored = again.readFile("DIM-1/region/r.-1.-1.mca/:CHUNK/31,31");
        QVERIFY(stored.size() >= 5);
        // The length counts the compression byte too, so the zlib stream is length-1 bytes
        // starting at offset 5.
        const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(stored.constData()));
        QCOMPARE(stored.at(4), char(2));
        QByteArray stream = stored.mid(5, int(length) - 1);
        // The four zero bytes fill the size header that qUncompress reads ahead of a zlib stream.
        QCOMPARE(qUncompress(QByteArray("\0\0\0\0", 4) + stream), nbt);
    }

    // Console records go through the world's compressor, told whether the
    // record begins 00 0C; they decompress to the same bytes.
    void consoleWriteTellsCompressor()
    {
        const QString dir = vxltest::makeTempDir("ps3out");
        ConsoleWorld world(dir, WorldAccess::PS3, true);
        QVERIFY(world.chunkCompressor);
        // These are static so that the capture-free lambda below can reach them; seen is cleared
        // because a static keeps its contents between runs.
        static QList<bool> seen;
        seen.clear();
        auto real = world.chunkCompressor;
        static decltype(real) forward;
        forward = real;
        // The wrapper records each call's third flag and forwards to the real compressor. It also
        // asserts that run-length coding is requested for these writes.
        world.chunkCompressor = [](const QByteArray& chunk, bool runLength, bool second) {
            seen.append(second);
            Q_ASSERT(runLength);
            return forward(chunk, runLength, second);
        };
        // One payload begins 00 0C and the other 0A 00, so exactly one of the two writes should
        // raise the flag.
        const QByteArray versioned = QByteArray("\x00\x0C", 2) + QByteArray(300, 'v');
        const QByteArray plain = QByteArray("\x0A\x00", 2) + QByteArray(300, 'p');
        QString error;
        QVERIFY2(ChunkRecordWriter::write(&world, 1, -1, -1, 0, versioned, &error), qPrintable(error));
        QVERIFY(ChunkRecordWriter::write(&world, 2, -1, -1, 0, plain, &error));
        // The flags arrive in write order: true for the 00 0C payload, false for the other.
        QCOMPARE(seen, (QList<bool> {true, false}));
        for (const auto& pair : {qMakePair(QStringLiteral("DIM-1r.-1.-1.mcr/:CHUNK/31,31"), versioned),
                                 qMakePair(QStringLiteral("DIM1/r.-1.-1.mcr/:CHUNK/31,31"), plain)}) {
            const QByteArray stored = world.readFile(pair.first);
            QVERIFY2(!stored.isEmpty(), qPrintable(pair.first));
            // The world's decompressor must undo its compressor exactly, whichever flag was
            // passed.
            QCOMPARE(world.chunkDecompressor(stored), pair.second);
        }
    }

    // Java level.dat: gzip of big-endian NBT (python's gzip and a hand-packed
    // tree as the oracle); uncompressed files read too.
    void levelDatJava()
    {
        std::unique_ptr<TagCompound> tree(smallTree(false));
        const QByteArray file = LevelDatIO::write(tree.get(), versionInfoFromName(0, "1.20.5 (Latest)"));
        // The expected bytes are a root compound (0x0a) with an empty name, int "A"=5 (0x03),
        // string LevelName="Flat" (0x08) and an end tag. Python also prints its own gzip of those
        // bytes in hex.
        const auto r = pyoracle::run(
            "import sys, struct, gzip\n"
            "d = gzip.decompress(bytes.fromhex(sys.argv[1]))\n"
            "def s(t): return struct.pack('>H', len(t)) + t\n"
            "exp = b'\\x0a' + s(b'') + b'\\x03' + s(b'A') + struct.pack('>i', 5) + b'\\x08' + s(b'LevelName') + s(b'Flat') + b'\\x00'\n"
            "assert d == exp, d.hex()\n"
            "sys.stdout.write(gzip.compress(exp).hex())\n",
            {QString::fromLatin1(hex(file))});
        QVERIFY2(r.ok, r.err.constData());
        // python's own gzip file reads back, and so does the bare NBT.
        for (const QByteArray& input : {QByteArray::fromHex(r.out), NBTParser(false).serialize(tree.get())}) {
            std::unique_ptr<TagCompound> back(LevelDatIO::read(input, 0));
            QVERIFY(back);
            QVERIFY(back->contains("LevelName", Tag::STRING));
            // contains() leaves the matched child in lastFound, which the cast then reads.
            QCOMPARE(static_cast<TagString*>(back->lastFound)->value, QByteArray("Flat"));
        }
    }

    // Bedrock level.dat: two little-endian words (storage version, NBT
    // length), then little-endian NBT.
    void levelDatBedrock()
    {
        const VersionInfo latest = versionInfoFromName(1, "1.20.80 (Latest)");
        std::unique_ptr<TagCompound> tree(smallTree(false));
        const QByteArray file = LevelDatIO::write(tree.get(), latest);
        // The header is two signed little-endian words; the second must equal the length of
        // everything after the 8 header bytes.
        const auto r = pyoracle::run(
            "import sys, struct\n"
            "d = bytes.fromhex(sys.argv[1])\n"
            "ver, n = struct.unpack('<ii', d[:8])\n"
            "def s(t): return struct.pack('<H', len(t)) + t\n"
            "exp = b'\\x0a' + s(b'') + b'\\x03' + s(b'A') + struct.pack('<i', 5) + b'\\x08' + s(b'LevelName') + s(b'Flat') + b'\\x00'\n"
            "assert n == len(d) - 8 and d[8:] == exp, d.hex()\n"
            "print(ver)\n",
            {QString::fromLatin1(hex(file))});
        QVERIFY2(r.ok, r.err.constData());
        QCOMPARE(r.out.trimmed().toInt(), LevelDatIO::bedrockStorageVersion(latest));
        // With no StorageVersion in the tree, this version's header word is 10.
        QCOMPARE(LevelDatIO::bedrockStorageVersion(latest), 10);

        // The tree's own StorageVersion goes into the header.
        std::unique_ptr<TagCompound> withOwn(smallTree(true));
        const QByteArray own = LevelDatIO::write(withOwn.get(), latest);
        // The tree's own StorageVersion of 9 overrides the default 10 in the first header word.
        QCOMPARE(qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(own.constData())), 9);

        std::unique_ptr<TagCompound> back(LevelDatIO::read(file, 1));
        QVERIFY(back);
        QVERIFY(back->contains("A", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(back->lastFound)->value, 5);
    }

    void levelDatConsole()
    {
        std::unique_ptr<TagCompound> tree(smallTree(false));
        // For the console edition the file is exactly the bare serialization, with no header and
        // no compression.
        const QByteArray file = LevelDatIO::write(tree.get(), versionInfoFromName(2, "TU73 (Latest)"));
        QCOMPARE(file, NBTParser(false).serialize(tree.get()));
        // Reading is checked with edition 3, another console value, rather than the 2 used for
        // writing.
        std::unique_ptr<TagCompound> back(LevelDatIO::read(file, 3));
        QVERIFY(back);
    }

    // Resident memory in MiB, as the kernel reports it (kB >> 10).
    void residentMemory()
    {
        // /proc/self/status exists only on Linux, so the case needs that platform.
        QFile status("/proc/self/status");
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray text = status.readAll();
        const int at = text.indexOf("VmRSS:");
        QVERIFY(at >= 0);
        // The text between "VmRSS:" and the line end, such as "  123456 kB", becomes 123456, and
        // 123456>>10 is 120 MiB.
        const qlonglong kb = text.mid(at + 6, text.indexOf('\n', at) - at - 6).replace("kB", "").trimmed().toLongLong();
        // The -5 sentinel shows whether query() overwrote the value.
        int mb = -5;
        QVERIFY(RamUsage::query(&mb));
        // Memory can change between the two readings, so a difference of up to 2 MiB passes.
        QVERIFY2(qAbs(mb - int(kb >> 10)) <= 2, qPrintable(QString("%1 vs %2").arg(mb).arg(kb >> 10)));
        QVERIFY(mb > 0);
        // A null output pointer makes query() fail.
        QVERIFY(!RamUsage::query(nullptr));
    }

    void levelDatCorrupted_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("bytes");
        // These are the ten bytes of a gzip header: magic, deflate method, no flags, zero time,
        // extra flags, OS.
        const QByteArray gz = QByteArray::fromHex("1f8b0800000000000003");
        QTest::newRow("empty java") << 0 << QByteArray();
        QTest::newRow("broken gzip") << 0 << (gz + QByteArray("garbage that is not deflate"));
        QTest::newRow("truncated gzip") << 0 << gz;
        // Seven bytes cannot hold the 8-byte Bedrock header.
        QTest::newRow("bedrock under 8 bytes") << 1 << QByteArray("\x0a\0\0\0\x03\0\0", 7);
        // A full header with nothing after it leaves no NBT to parse.
        QTest::newRow("bedrock header only") << 1 << QByteArray(8, '\0');
        // The root here is an int tag named "A" with value 5, not a compound.
        QTest::newRow("console not a compound") << 2 << QByteArray("\x03\0\x01" "A\0\0\0\x05", 8);
        QTest::newRow("unknown edition") << 7 << QByteArray("\x0a\0\0\0", 4);
    }

    void levelDatCorrupted()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, bytes);
        std::unique_ptr<TagCompound> root(LevelDatIO::read(bytes, edition));
        // Every row must give a null tree rather than a partial one.
        QVERIFY(!root);
    }
};

} // namespace tst_converterworkerio

VXL_TEST_MAIN(tst_converterworkerio::TestConverterWorkerIO)
#include "tst_converterworkerio.moc"
