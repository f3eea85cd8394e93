#include "world/lzxdecoder.h"
#include "world/xmemcodecloader.h"
#include "lzxtestdata.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

namespace {

struct Compressed
{
    qint32 rc = -100;
    QByteArray stream;
};

// Compresses through the bridge: each piece in its own call, then the flush.
Compressed compressThroughBridge(const QByteArray& input, const QList<int>& pieces, size_t room)
{
    Compressed result;
    XMemCodecParameters params;
    XMemContext context = nullptr;
    result.rc = XMemCodecLoader::createCompressionContext(1, &params, 1, &context);
    if (result.rc != 0 || !context)
        return result;
    QByteArray buffer(int(room), Qt::Uninitialized);
    size_t used = 0;
    int pos = 0;
    QList<int> calls = pieces;
    calls << 0; // the flush
    for (int piece : calls) {
        size_t out = room - used;
        size_t in = size_t(piece);
        result.rc = XMemCodecLoader::compress(context, buffer.data() + used, &out,
                                              input.constData() + pos, &in);
        if (result.rc != 0)
            break;
        used += out;
        pos += piece;
    }
    XMemCodecLoader::destroyCompressionContext(context);
    result.stream = buffer.left(int(used));
    return result;
}

} // namespace

class TestXMemCodecLoader : public QObject
{
    Q_OBJECT
private slots:
    void init() { XMemCodecLoader::unload(); }
    void cleanupTestCase() { XMemCodecLoader::unload(); }

    void md5OfFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("digest");
        // Published digests (RFC 1321 test suite).
        QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("digits")
            << QByteArray("12345678901234567890123456789012345678901234567890123456789012345678901234567890")
            << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
    }
    void md5OfFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, digest);
        const QString path = vxltest::makeTempDir() + QStringLiteral("/file.bin");
        QVERIFY(vxltest::writeFile(path, content));
        char out[33];
        std::memset(out, 'x', sizeof out);
        QCOMPARE(md5HexOfFile(path, out), 0);
        QCOMPARE(QByteArray(out), digest);
    }

    void md5Errors()
    {
        char out[33];
        QCOMPARE(md5HexOfFile(QStringLiteral("/nonexistent/file"), nullptr), 160);
        QVERIFY(md5HexOfFile(vxltest::makeTempDir() + QStringLiteral("/missing"), out) != 0);
    }

    void missingLibraryGetsTheBuiltInCodec()
    {
        const QString path = vxltest::makeTempDir() + QStringLiteral("/XnaNative.dll");
        QCOMPARE(XMemCodecLoader::load(path), 0);
        QVERIFY(XMemCodecLoader::isLoaded());
        const QByteArray input = lzxtest::repetitiveBytes(50000, 1);
        const Compressed c = compressThroughBridge(input, {int(input.size())}, 100000);
        QCOMPARE(c.rc, 0);
        QVERIFY(c.stream.size() < input.size());
        XMemCodecLoader::unload();
        QVERIFY(!XMemCodecLoader::isLoaded());
    }

    void unknownBuildLeavesTheSlotsEmpty()
    {
        const QString path = vxltest::makeTempDir() + QStringLiteral("/XnaNative.dll");
        QVERIFY(vxltest::writeFile(path, QByteArray("not the library")));
        QCOMPARE(XMemCodecLoader::load(path), XMemCodecLoader::ErrorUnknownBuild);
        QVERIFY(!XMemCodecLoader::isLoaded());

        // Every forwarding operation is then a no-op that returns 0 and leaves
        // the caller's variables alone.
        XMemCodecParameters params;
        XMemContext context = reinterpret_cast<XMemContext>(quintptr(0x1234));
        QCOMPARE(XMemCodecLoader::createCompressionContext(1, &params, 1, &context), 0);
        QCOMPARE(context, reinterpret_cast<XMemContext>(quintptr(0x1234)));
        QCOMPARE(XMemCodecLoader::createDecompressionContext(1, &params, 1, &context), 0);
        QCOMPARE(context, reinterpret_cast<XMemContext>(quintptr(0x1234)));
        char dst[16] = "unchanged";
        const char src[4] = {1, 2, 3, 4};
        size_t dstSize = sizeof dst, srcSize = sizeof src;
        QCOMPARE(XMemCodecLoader::compress(context, dst, &dstSize, src, &srcSize), 0);
        QCOMPARE(XMemCodecLoader::decompress(context, dst, &dstSize, src, &srcSize), 0);
        QCOMPARE(dstSize, sizeof dst);
        QCOMPARE(srcSize, sizeof src);
        QCOMPARE(QByteArray(dst), QByteArray("unchanged"));
        XMemCodecLoader::destroyCompressionContext(context);
        QCOMPARE(XMemCodecLoader::destroyDecompressionContext(context), 0);

        // A failed load also drops a codec loaded before.
        QCOMPARE(XMemCodecLoader::load(path + QStringLiteral(".absent")), 0);
        QVERIFY(XMemCodecLoader::isLoaded());
        QCOMPARE(XMemCodecLoader::load(path), XMemCodecLoader::ErrorUnknownBuild);
        QVERIFY(!XMemCodecLoader::isLoaded());
    }

    void knownBuilds()
    {
        for (const char* md5 : {"08dde3aeaa90772e9bf841aa30ad409d", "fb193b2a3b5dc72d6f0ff6b86723c1ed",
                                "993d6b608c47e867bcf10a064ff2d61a", "cbffc669518ee511890f236fefffb4c1"})
            QVERIFY(XMemCodecLoader::isKnownBuild(md5));
        QVERIFY(!XMemCodecLoader::isKnownBuild("CBFFC669518EE511890F236FEFFFB4C1"));
        QVERIFY(!XMemCodecLoader::isKnownBuild("d41d8cd98f00b204e9800998ecf8427e"));
        QVERIFY(!XMemCodecLoader::isKnownBuild(nullptr));
    }

    void compressProtocolConcatenatesOutputs_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("empty") << 0 << QList<int>{};
        QTest::newRow("one byte") << 1 << QList<int>{1};
        QTest::newRow("one call") << 100000 << QList<int>{100000};
        QTest::newRow("three calls") << 100000 << QList<int>{10, 50000, 49990};
    }
    void compressProtocolConcatenatesOutputs()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, pieces);
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        const QByteArray input = lzxtest::repetitiveBytes(size, 9);
        const Compressed c = compressThroughBridge(input, pieces, size_t(size) + 1000);
        QCOMPARE(c.rc, 0);

        XMemCodecParameters params;
        XMemContext context = nullptr;
        QCOMPARE(XMemCodecLoader::createDecompressionContext(1, &params, 1, &context), 0);
        QVERIFY(context);
        QByteArray out(size + 10, Qt::Uninitialized);
        size_t outSize = size_t(out.size()), inSize = size_t(c.stream.size());
        QCOMPARE(XMemCodecLoader::decompress(context, out.data(), &outSize, c.stream.constData(), &inSize), 0);
        QCOMPARE(XMemCodecLoader::destroyDecompressionContext(context), 0);
        QCOMPARE(outSize, size_t(size));
        QVERIFY(out.left(size) == input);
    }

    void tooSmallDestinationFailsTheStream()
    {
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        const QByteArray input = lzxtest::randomBytes(70000, 4);
        const Compressed c = compressThroughBridge(input, {int(input.size())}, 1000);
        QCOMPARE(c.rc, qint32(XMemCodecLoader::ErrorBufferTooSmall));
    }

    void damagedStreamReportsNoOutput()
    {
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        XMemCodecParameters params;
        XMemContext context = nullptr;
        QCOMPARE(XMemCodecLoader::createDecompressionContext(1, &params, 1, &context), 0);
        const QByteArray junk = QByteArray::fromHex("0004deadbeef");
        char out[64];
        size_t outSize = sizeof out, inSize = size_t(junk.size());
        QCOMPARE(XMemCodecLoader::decompress(context, out, &outSize, junk.constData(), &inSize),
                 qint32(XMemCodecLoader::ErrorDamagedData));
        QCOMPARE(outSize, size_t(0));
        XMemCodecLoader::destroyDecompressionContext(context);
    }

    void unsupportedParametersAreRefused()
    {
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        XMemCodecParameters params;
        params.windowSize = 0x10000;
        XMemContext context = nullptr;
        QCOMPARE(XMemCodecLoader::createCompressionContext(1, &params, 1, &context),
                 qint32(XMemCodecLoader::ErrorUnsupported));
        QVERIFY(!context);
        params.windowSize = 0x20000;
        QCOMPARE(XMemCodecLoader::createDecompressionContext(2, &params, 1, &context),
                 qint32(XMemCodecLoader::ErrorUnsupported));
        QVERIFY(!context);
    }

    void findsTheModuleByNameNotPath()
    {
        QCOMPARE(findModuleBase(QCoreApplication::applicationPid()), quintptr(0));
        // Any file of that name (case ignored) mapped into the process counts.
        const QString path = vxltest::makeTempDir() + QStringLiteral("/xnanative.DLL");
        QVERIFY(vxltest::writeFile(path, QByteArray(8192, 'm')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        uchar* mapped = file.map(0, 8192);
        QVERIFY(mapped);
        QCOMPARE(findModuleBase(QCoreApplication::applicationPid()), quintptr(mapped));
        file.unmap(mapped);
    }
};

VXL_TEST_MAIN(TestXMemCodecLoader)
#include "tst_xmemcodecloader.moc"
