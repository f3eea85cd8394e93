#include "world/zlibcompressor.h"
#include "pyoracle.h"
#include "samplebytes.h"
#include "testsupport.h"

#include <QFile>

#include <memory>
#include <string>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_zlibcompressor {

namespace {

enum class Kind { Raw, Zlib };

std::unique_ptr<leveldb::ZlibCompressorBase> makeCompressor(Kind kind)
{
    if (kind == Kind::Raw)
        return std::make_unique<leveldb::ZlibCompressorRaw>();
    return std::make_unique<leveldb::ZlibCompressor>();
}

using samplebytes::noise;
using samplebytes::text;

QByteArray fromStd(const std::string& s) { return QByteArray(s.data(), int(s.size())); }

// Python's zlib module: an inflater/deflater that is not ours.
const char* const kOracle = R"PY(
import sys, zlib
kind, src, ours, theirs = sys.argv[1:5]
data = open(src, 'rb').read()
comp = open(ours, 'rb').read()
wbits = -15 if kind == 'raw' else 15
if zlib.decompress(comp, wbits) != data:
    sys.exit('inflated bytes differ from the input')
if kind == 'zlib':
    if comp[-4:] != zlib.adler32(data).to_bytes(4, 'big'):
        sys.exit('trailer is not the Adler-32 of the input')
else:
    try:
        zlib.decompress(comp, 15)
        sys.exit('raw stream parsed as a zlib-wrapped stream')
    except zlib.error:
        pass
co = zlib.compressobj(6, zlib.DEFLATED, wbits)
open(theirs, 'wb').write(co.compress(data) + co.flush())
print('OK')
)PY";

} // namespace

class TestZlibCompressor : public QObject
{
    Q_OBJECT
private slots:
    void matchesAnIndependentInflater_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("input");
        const struct
        {
            const char* name;
            QByteArray data;
        } inputs[] = {
            {"empty", QByteArray()},
            {"short", QByteArray("hello, world")},
            // 300 KiB of noise: the deflate output spans several 128 KiB
            // buffers; the inflated output fits the first guess.
            {"noise 300 KiB", noise(300 * 1024, 7)},
            // 1 MiB of text: input over 128 KiB, output over the first guess.
            {"text 1 MiB", text(1024 * 1024)},
            {"one byte over 64 KiB", text(64 * 1024 + 1)},
            // A ratio near 1000: the output's room outgrows the first guess
            // many times over, and passes the largest single step.
            {"40 MiB of one byte", QByteArray(40 * 1024 * 1024, 'a')},
        };
        for (const auto& in : inputs) {
            QTest::newRow(qPrintable(QStringLiteral("raw, %1").arg(in.name))) << int(Kind::Raw) << in.data;
            QTest::newRow(qPrintable(QStringLiteral("zlib, %1").arg(in.name))) << int(Kind::Zlib) << in.data;
        }
    }

    void matchesAnIndependentInflater()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, input);
        auto compressor = makeCompressor(Kind(kind));

        std::string compressed;
        compressor->compress(input.constData(), size_t(input.size()), compressed);
        QVERIFY(!compressed.empty());
        if (Kind(kind) == Kind::Zlib) {
            // CMF 0x78: deflate with a 32 KiB window; CMF/FLG divisible by 31.
            QCOMPARE(quint8(compressed[0]), quint8(0x78));
            QCOMPARE((quint8(compressed[0]) * 256 + quint8(compressed[1])) % 31, 0);
        }

        std::string back;
        QVERIFY(compressor->decompress(compressed, back));
        QVERIFY(fromStd(back) == input);

        const QString dir = vxltest::makeTempDir(QStringLiteral("zlib"));
        QVERIFY(vxltest::writeFile(dir + "/input", input));
        QVERIFY(vxltest::writeFile(dir + "/ours", fromStd(compressed)));
        const pyoracle::Result py = pyoracle::run(
            kOracle, {Kind(kind) == Kind::Raw ? QStringLiteral("raw") : QStringLiteral("zlib"), dir + "/input",
                      dir + "/ours", dir + "/theirs"});
        QVERIFY2(py.ok && py.out.trimmed() == "OK", py.err.constData());

        // And the other way round: python's deflate stream inflates with ours.
        QFile theirsFile(dir + "/theirs");
        QVERIFY(theirsFile.open(QIODevice::ReadOnly));
        const QByteArray theirs = theirsFile.readAll();
        std::string fromTheirs;
        QVERIFY(compressor->decompress(theirs.constData(), size_t(theirs.size()), fromTheirs));
        QVERIFY(fromStd(fromTheirs) == input);
    }

    void appendsBehindWhatOutputHolds()
    {
        leveldb::ZlibCompressorRaw compressor;
        const QByteArray input = text(200 * 1024);
        std::string compressed = "head";
        compressor.compress(input.constData(), size_t(input.size()), compressed);
        QCOMPARE(compressed.substr(0, 4), std::string("head"));

        std::string out = "prefix:";
        QVERIFY(compressor.decompress(compressed.data() + 4, compressed.size() - 4, out));
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("prefix:") + input);

        // The counters add up what compress() took and gave.
        QCOMPARE(quint64(compressor.inputBytes), quint64(input.size()));
        QCOMPARE(quint64(compressor.compressedBytes), quint64(compressed.size() - 4));
        std::string second;
        compressor.compress(input.constData(), 10, second);
        QCOMPARE(quint64(compressor.inputBytes), quint64(input.size()) + 10);
        QCOMPARE(quint64(compressor.compressedBytes), quint64(compressed.size() - 4 + second.size()));
    }

    void failedCompressionLeavesOutputAlone()
    {
#ifndef NDEBUG
        QSKIP("debug builds stop at the assertion on a compression failure");
#else
        // 42 is no zlib level: deflateInit2 refuses it.
        leveldb::ZlibCompressorBase invalid(9, 42, true);
        std::string out = "kept";
        invalid.compress("some data", 9, out);
        QCOMPARE(out, std::string("kept"));
        QCOMPARE(quint64(invalid.compressedBytes), quint64(0));
#endif
    }

    void rejectsWrongDamagedOrTruncatedStreams_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("stream");

        const QByteArray input = text(100 * 1024);
        std::string rawStream, zlibStream;
        leveldb::ZlibCompressorRaw().compress(input.constData(), size_t(input.size()), rawStream);
        leveldb::ZlibCompressor().compress(input.constData(), size_t(input.size()), zlibStream);
        const QByteArray raw = fromStd(rawStream);
        const QByteArray wrapped = fromStd(zlibStream);

        QTest::newRow("raw stream to the zlib decompressor") << int(Kind::Zlib) << raw;
        QTest::newRow("zlib stream to the raw decompressor") << int(Kind::Raw) << wrapped;
        QTest::newRow("raw, truncated") << int(Kind::Raw) << raw.left(raw.size() - 10);
        QTest::newRow("raw, first half") << int(Kind::Raw) << raw.left(raw.size() / 2);
        QTest::newRow("zlib, Adler-32 cut short") << int(Kind::Zlib) << wrapped.left(wrapped.size() - 2);
        QByteArray badCheck = wrapped;
        badCheck[badCheck.size() - 1] = char(badCheck[badCheck.size() - 1] ^ 0x55);
        QTest::newRow("zlib, wrong Adler-32") << int(Kind::Zlib) << badCheck;
        // 0xff: final block of the reserved type 3.
        QTest::newRow("raw, reserved block type") << int(Kind::Raw) << QByteArray(64, char(0xff));
        QTest::newRow("zlib, garbage") << int(Kind::Zlib) << noise(4096, 3);
        QTest::newRow("raw, empty") << int(Kind::Raw) << QByteArray();
        QTest::newRow("zlib, empty") << int(Kind::Zlib) << QByteArray();
        // FLG 0x20 sets FDICT (0x7820 is divisible by 31): a preset dictionary.
        QTest::newRow("zlib, asks for a dictionary")
            << int(Kind::Zlib) << QByteArray::fromHex("782000000001") + raw.left(100);
    }

    void rejectsWrongDamagedOrTruncatedStreams()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, stream);
        // A refused stream leaves the output as it was, even after much of
        // it inflated.
        std::string out = "kept";
        QVERIFY(!makeCompressor(Kind(kind))->decompress(stream.constData(), size_t(stream.size()), out));
        QCOMPARE(out, std::string("kept"));
    }
};

} // namespace tst_zlibcompressor

VXL_TEST_MAIN(tst_zlibcompressor::TestZlibCompressor)
#include "tst_zlibcompressor.moc"
