#include "world/consolecodec.h"
#include "world/lzxdecoder.h"
#include "world/xmemcodecloader.h"
#include "lzxtestdata.h"
#include "testsupport.h"

#include <QDir>

#include <atomic>
#include <thread>
#include <vector>

// Pulls real chunks out of a region file of a test world (python3, so the
// test needs no archive code of ours).
static const char kChunkExtractor[] = R"PY(
import os, struct, sys, zipfile, zlib

# Writes the first chunks of a region file of a world archive, inflated, as
# chunk<N>.bin; prints the count, their total size and the total size of
# their zlib level-6 compression.
archive, region, outdir, limit = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
data = zipfile.ZipFile(archive).read(region)
count = raw_total = zlib_total = 0
for i in range(1024):
    loc = struct.unpack('>I', data[4 * i:4 * i + 4])[0]
    offset, sectors = loc >> 8, loc & 0xFF
    if offset == 0 or sectors == 0:
        continue
    start = offset * 4096
    length, kind = struct.unpack('>IB', data[start:start + 5])
    if kind != 2:
        continue
    chunk = zlib.decompress(data[start + 5:start + 4 + length])
    with open(os.path.join(outdir, 'chunk%d.bin' % count), 'wb') as f:
        f.write(chunk)
    count += 1; raw_total += len(chunk); zlib_total += len(zlib.compress(chunk, 6))
    if count == limit:
        break
print(count, raw_total, zlib_total)
)PY";

namespace {

quint32 be32(const QByteArray& d, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(d.constData()) + at;
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

qint64 declaredSize(const QByteArray& stream)
{
    return LzxDecoder::declaredSize(reinterpret_cast<const uint8_t*>(stream.constData()),
                                    stream.size());
}

void addSizeRows()
{
    QTest::addColumn<QByteArray>("input");
    const int sizes[] = {0, 1, 32767, 32768, 32769, 0x20001, 1 << 20};
    for (int size : sizes) {
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(size)))
            << lzxtest::randomBytes(size, quint32(size) + 3);
        QTest::newRow(qPrintable(QStringLiteral("repetitive %1").arg(size)))
            << lzxtest::repetitiveBytes(size, quint32(size) + 3);
    }
    QTest::newRow("lone escapes 70000") << lzxtest::loneEscapes(70000, 8);
}

} // namespace

class TestConsoleCodec : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initConsoleRle();
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
    }
    void cleanupTestCase() { XMemCodecLoader::unload(); }

    void rleEncodeVectors_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("ten 07") << QByteArray(10, 0x07) << QByteArray::fromHex("ff0907");
        QTest::newRow("one ff") << QByteArray(1, char(0xFF)) << QByteArray::fromHex("ff00");
        QTest::newRow("three ff") << QByteArray(3, char(0xFF)) << QByteArray::fromHex("ff02");
        QTest::newRow("four ff") << QByteArray(4, char(0xFF)) << QByteArray::fromHex("ff03ff");
        QTest::newRow("three 07") << QByteArray(3, 0x07) << QByteArray::fromHex("070707");
        QTest::newRow("300 zeros") << QByteArray(300, 0) << QByteArray::fromHex("ffff00ff2b00");
        QTest::newRow("256 then 1") << QByteArray(257, 0x41) << QByteArray::fromHex("ffff4141");
        QTest::newRow("mixed") << QByteArray::fromHex("0102ff0303030303ffff")
                               << QByteArray::fromHex("0102ff00ff0403ff01");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void rleEncodeVectors()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, encoded);
        QCOMPARE(rleEncode(input).toHex(), encoded.toHex());
        QCOMPARE(rleDecode(encoded).toHex(), input.toHex());
    }

    void rleDecodeEdges_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("decoded");
        QTest::newRow("no escape") << QByteArray("plain bytes") << QByteArray("plain bytes");
        QTest::newRow("escape at the end") << QByteArray::fromHex("0102ff") << QByteArray::fromHex("0102");
        QTest::newRow("run without its byte") << QByteArray::fromHex("01ff05") << QByteArray::fromHex("01");
        QTest::newRow("short ff run at the end") << QByteArray::fromHex("01ff01") << QByteArray::fromHex("01ffff");
        QTest::newRow("count 255") << QByteArray::fromHex("ffff09") << QByteArray(256, 0x09);
    }
    void rleDecodeEdges()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, decoded);
        QCOMPARE(rleDecode(input).toHex(), decoded.toHex());
    }

    void rleRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("input");
        QByteArray ffHeavy = lzxtest::randomBytes(50000, 77);
        QRandomGenerator rng(5);
        for (int i = 0; i < ffHeavy.size(); ++i) {
            if (rng.bounded(3) == 0)
                ffHeavy[i] = char(0xFF);
        }
        QByteArray runs;
        for (int len = 1; len < 600; len += 7)
            runs.append(QByteArray(len, char(len % 3 == 0 ? 0xFF : len)));
        QTest::newRow("ff-heavy random") << ffHeavy;
        QTest::newRow("runs of every length") << runs;
        QTest::newRow("lone escapes") << lzxtest::loneEscapes(10001, 3);
        QTest::newRow("random") << lzxtest::randomBytes(10000, 4);
    }
    void rleRoundTrip()
    {
        QFETCH(QByteArray, input);
        const QByteArray encoded = rleEncode(input);
        QVERIFY(encoded.size() <= 2 * input.size());
        QVERIFY(rleDecode(encoded) == input);
    }

    void saveRoundTrip_data() { addSizeRows(); }
    void saveRoundTrip()
    {
        QFETCH(QByteArray, input);
        const QByteArray save = compressSaveXbox360(input);
        QVERIFY(save.size() >= 12);
        QCOMPARE(be32(save, 0), quint32(save.size() - 12 + 8));
        QCOMPARE(be32(save, 4), 0u);
        QCOMPARE(be32(save, 8), quint32(input.size()));
        QCOMPARE(declaredSize(save.mid(12)), qint64(input.size()));
        QVERIFY(decompressSaveXbox360(save) == input);
    }

    void chunkRoundTrip_data() { addSizeRows(); }
    void chunkRoundTrip()
    {
        QFETCH(QByteArray, input);
        for (const bool runLength : {false, true}) {
            for (const bool second : {false, true}) {
                const QByteArray payload = compressChunkXbox360(input, runLength, second);
                QVERIFY(payload.size() >= 8);
                const uchar flags = uchar(payload[0]);
                QCOMPARE(flags, uchar((runLength ? 0x80 : 0) | (second ? 0x40 : 0)));
                const quint32 streamSize = be32(payload, 0) & 0xFFFFFF;
                QCOMPARE(streamSize, quint32(payload.size() - 8));
                QCOMPARE(be32(payload, 4), quint32(input.size()));
                const qint64 inner = runLength ? rleEncode(input).size() : input.size();
                QCOMPARE(declaredSize(payload.mid(8)), inner);
                bool readRunLength = !runLength;
                QVERIFY(decompressChunkXbox360(payload, readRunLength) == input);
                QCOMPARE(readRunLength, runLength);
                QVERIFY(chunkDecompressorXbox360(payload) == input);
            }
        }
    }

    void loneEscapesDecodeBeyondTheChunkSize()
    {
        // Every lone 0xFF doubles in the run-length form, so the stream decodes
        // to more than the chunk's own size s (here 1.5 s); the reader gives it
        // room for 2 s.
        const QByteArray chunk = lzxtest::loneEscapes(4096, 12);
        const int encodedSize = chunk.size() + chunk.count(char(0xFF));
        QCOMPARE(rleEncode(chunk).size(), encodedSize);
        const QByteArray payload = compressChunkXbox360(chunk, true, false);
        QCOMPARE(be32(payload, 4), quint32(chunk.size()));
        QCOMPARE(declaredSize(payload.mid(8)), qint64(encodedSize));
        bool runLength = false;
        QVERIFY(decompressChunkXbox360(payload, runLength) == chunk);
        QVERIFY(runLength);
    }

    void compressesRepetitiveChunks()
    {
        const QByteArray chunk = lzxtest::repetitiveBytes(90000, 42);
        const QByteArray payload = compressChunkXbox360(chunk, false, false);
        QVERIFY2(payload.size() < chunk.size() / 3, qPrintable(QString::number(payload.size())));
        const QByteArray rlePayload = compressChunkXbox360(chunk, true, false);
        QVERIFY(rlePayload.size() < chunk.size() / 3);
        const QByteArray save = compressSaveXbox360(chunk.repeated(4));
        QVERIFY(save.size() < chunk.size() / 3 * 4);
    }

    void realChunksRoundTrip()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir();
        QProcess python;
        python.start(vxltest::python3(),
                     {QStringLiteral("-c"), QString::fromUtf8(kChunkExtractor),
                      data + QStringLiteral("/worlds/JAVA_1_12_2.zip"), QStringLiteral("region/r.-3.0.mca"),
                      dir, QStringLiteral("60")});
        QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
        QCOMPARE(python.exitCode(), 0);
        const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 3);
        const int count = fields[0].toInt();
        const qint64 zlibTotal = fields[2].trimmed().toLongLong();
        QCOMPARE(count, 60);

        qint64 plain = 0, packed = 0;
        QByteArray container;
        for (int i = 0; i < count; ++i) {
            QFile file(dir + QStringLiteral("/chunk%1.bin").arg(i));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray chunk = file.readAll();
            container += chunk;
            for (const bool runLength : {false, true}) {
                const QByteArray payload = compressChunkXbox360(chunk, runLength, true);
                bool read = !runLength;
                QVERIFY(decompressChunkXbox360(payload, read) == chunk);
                QCOMPARE(read, runLength);
                if (!runLength) {
                    plain += chunk.size();
                    packed += payload.size() - 8;
                }
            }
        }
        // As compact as zlib within a few per cent (tree headers per chunk).
        QVERIFY2(packed < zlibTotal * 11 / 10,
                 qPrintable(QStringLiteral("%1 bytes: LZX %2, zlib %3").arg(plain).arg(packed).arg(zlibTotal)));
        const QByteArray save = compressSaveXbox360(container);
        QVERIFY(save.size() < container.size() / 10);
        QVERIFY(decompressSaveXbox360(save) == container);
    }

    void readersTakeOnlyTheRunLengthFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("runLength");
        QTest::newRow("0x80") << 0x80 << true;
        QTest::newRow("0xC0") << 0xC0 << true;
        QTest::newRow("0x40") << 0x40 << false;
        QTest::newRow("0x00") << 0x00 << false;
        QTest::newRow("0x81") << 0x81 << false;
    }
    void readersTakeOnlyTheRunLengthFlags()
    {
        QFETCH(int, flags);
        QFETCH(bool, runLength);
        // Bytes without 0xFF read the same with and without the step.
        const QByteArray chunk = QByteArray("chunk bytes without escapes").repeated(20);
        QByteArray payload = compressChunkXbox360(chunk, false, false);
        payload[0] = char(flags);
        bool read = !runLength;
        QVERIFY(decompressChunkXbox360(payload, read) == chunk);
        QCOMPARE(read, runLength);
    }

    void damagedInputGivesEmpty_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("isSave");
        const QByteArray chunk = lzxtest::repetitiveBytes(70000, 6);
        const QByteArray payload = compressChunkXbox360(chunk, true, false);
        const QByteArray save = compressSaveXbox360(chunk);
        QTest::newRow("chunk header only") << payload.left(8) << false;
        QTest::newRow("chunk cut short") << payload.left(payload.size() - 3) << false;
        QTest::newRow("chunk shorter than a header") << payload.left(5) << false;
        QByteArray wrongSize = payload;
        wrongSize[7] = char(wrongSize[7] ^ 1);
        QTest::newRow("chunk size field off by one") << wrongSize << false;
        QByteArray bigSize = payload;
        bigSize[4] = char(0x7F);
        QTest::newRow("chunk size field huge") << bigSize << false;
        QTest::newRow("save cut short") << save.left(save.size() - 1) << true;
        QTest::newRow("save shorter than a header") << save.left(11) << true;
        QByteArray saveSize = save;
        saveSize[11] = char(saveSize[11] ^ 4);
        QTest::newRow("save size field wrong") << saveSize << true;
        // The first frame only: a whole, shorter stream.
        const int firstFrame = 2 + (uchar(save[12]) << 8 | uchar(save[13]));
        QTest::newRow("save cut at a frame boundary") << save.left(12 + firstFrame) << true;
        QTest::newRow("garbage save") << lzxtest::randomBytes(5000, 1) << true;
    }
    void damagedInputGivesEmpty()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, isSave);
        if (isSave) {
            QVERIFY(decompressSaveXbox360(payload).isEmpty());
        } else {
            bool runLength = false;
            QVERIFY(decompressChunkXbox360(payload, runLength).isEmpty());
        }
    }

    void damagedStreamsNeverCrash()
    {
        const QByteArray payload = compressChunkXbox360(lzxtest::repetitiveBytes(40000, 2), true, true);
        QRandomGenerator rng(17);
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = payload;
            damaged[8 + int(rng.bounded(damaged.size() - 8))] = char(rng.bounded(256));
            bool runLength = false;
            const QByteArray out = decompressChunkXbox360(damaged, runLength);
            QVERIFY(out.isEmpty() || out.size() == 40000);
        }
    }

    void withoutTheCodecNothingIsProduced()
    {
        const QByteArray chunk = lzxtest::repetitiveBytes(5000, 1);
        const QByteArray payload = compressChunkXbox360(chunk, true, false);
        const QByteArray save = compressSaveXbox360(chunk);
        XMemCodecLoader::unload();
        QVERIFY(compressChunkXbox360(chunk, true, false).isEmpty());
        QVERIFY(compressSaveXbox360(chunk).isEmpty());
        QVERIFY(chunkDecompressorXbox360(payload).isEmpty());
        QVERIFY(decompressSaveXbox360(save).isEmpty());
        QByteArray room(100, 'x');
        QCOMPARE(lzxCompress(room, chunk.constData(), chunk.size()), qint64(-1));
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        QVERIFY(chunkDecompressorXbox360(payload) == chunk);
    }

    void lzxCompressNeedsRoomForTheWholeStream()
    {
        const QByteArray input = lzxtest::randomBytes(1, 1);
        // 2 * n bytes cannot hold the stream of a one-byte input.
        QByteArray small(2, '\0');
        QCOMPARE(lzxCompress(small, input.constData(), input.size()), qint64(-1));
        QByteArray room(64, '\0');
        const qint64 n = lzxCompress(room, input.constData(), input.size());
        QVERIFY(n > 2);
        QCOMPARE(declaredSize(room.left(int(n))), qint64(1));
        // An empty input is a whole (empty) stream.
        QByteArray none(16, '\0');
        QCOMPARE(lzxCompress(none, nullptr, 0), qint64(0));
    }

    void bytesAfterTheSaveStreamAreIgnored()
    {
        const QByteArray container = lzxtest::repetitiveBytes(50000, 3);
        const QByteArray save = compressSaveXbox360(container);
        QVERIFY(decompressSaveXbox360(save + QByteArray("\x12\x34 trailing bytes")) == container);
        QVERIFY(decompressSaveXbox360(save + QByteArray(4096, '\0')) == container);
    }

    void codecsRunOnSeveralThreads()
    {
        QList<QByteArray> chunks;
        for (int i = 0; i < 8; ++i)
            chunks << lzxtest::repetitiveBytes(20000 + 3000 * i, quint32(i));
        std::atomic<int> good{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&chunks, &good, t] {
                for (int round = 0; round < 5; ++round) {
                    for (int i = 0; i < chunks.size(); ++i) {
                        const QByteArray& chunk = chunks[(i + t) % chunks.size()];
                        const QByteArray payload = compressChunkXbox360(chunk, (i + t) % 2 == 0, false);
                        if (chunkDecompressorXbox360(payload) == chunk)
                            ++good;
                    }
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        QCOMPARE(good.load(), 4 * 5 * 8);
    }

    void loadsSaveFiles()
    {
        const QByteArray container = lzxtest::repetitiveBytes(100000, 31);
        const QString path = vxltest::makeTempDir() + QStringLiteral("/savegame.dat");
        QVERIFY(vxltest::writeFile(path, compressSaveXbox360(container)));
        QVERIFY(loadSaveXbox360(path) == container);
        QVERIFY(loadSaveXbox360(path + QStringLiteral(".missing")).isEmpty());
    }
};

VXL_TEST_MAIN(TestConsoleCodec)
#include "tst_consolecodec.moc"
