// Whole-buffer DEFLATE (nbt/deflate.h) in its three wrappings, checked
// against python's zlib both ways, and its refusals: damaged, truncated or
// oversized streams change nothing in the output.

#include "nbt/compression.h"
#include "nbt/deflate.h"
#include "pyoracle.h"
#include "samplebytes.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest>

#include <string>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_deflate {

using vxldeflate::Wrapper;

namespace {

using samplebytes::noise;
using samplebytes::text;

const char* wrapperName(Wrapper w)
{
    switch (w) {
    case Wrapper::Raw: return "raw";
    case Wrapper::Zlib: return "zlib";
    case Wrapper::Gzip: return "gzip";
    }
    return "?";
}

// Python's zlib: inflates our stream and checks it against the input, checks
// the wrapper's checksum by hand, then writes its own stream of the input.
const char* const kOracle = R"PY(
import sys, zlib
kind, src, ours, theirs = sys.argv[1:5]
data = open(src, 'rb').read()
comp = open(ours, 'rb').read()
wbits = {'raw': -15, 'zlib': 15, 'gzip': 31}[kind]
d = zlib.decompressobj(wbits)
if d.decompress(comp) + d.flush() != data or not d.eof or d.unused_data:
    sys.exit('inflated bytes differ from the input or the stream does not end at its last byte')
if kind == 'zlib' and comp[-4:] != zlib.adler32(data).to_bytes(4, 'big'):
    sys.exit('trailer is not the Adler-32 of the input')
if kind == 'gzip' and (comp[-8:-4] != zlib.crc32(data).to_bytes(4, 'little')
                       or comp[-4:] != (len(data) & 0xffffffff).to_bytes(4, 'little')):
    sys.exit('trailer is not the CRC-32 and size of the input')
co = zlib.compressobj(6, zlib.DEFLATED, wbits)
open(theirs, 'wb').write(co.compress(data) + co.flush())
print('OK')
)PY";

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestDeflate : public QObject
{
    Q_OBJECT
private slots:
    void agreesWithAnIndependentImplementation_data()
    {
        QTest::addColumn<int>("wrapper");
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("input");
        const struct
        {
            const char* name;
            QByteArray data;
        } inputs[] = {
            {"empty", QByteArray()},
            {"one byte", QByteArray("x")},
            {"text 300 KiB", text(300 * 1024)},
            {"noise 70 KiB", noise(70 * 1024, 5)},
            {"zeros 2 MiB", QByteArray(2 * 1024 * 1024, '\0')},
        };
        for (Wrapper w : {Wrapper::Raw, Wrapper::Zlib, Wrapper::Gzip}) {
            for (const auto& in : inputs)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(wrapperName(w), in.name)))
                    << int(w) << vxldeflate::kDefaultLevel << in.data;
            QTest::newRow(qPrintable(QStringLiteral("%1, fastest level, text").arg(wrapperName(w))))
                << int(w) << 1 << text(300 * 1024);
        }
        QTest::newRow("raw, stored (level 0), text") << int(Wrapper::Raw) << 0 << text(100 * 1024);
        QTest::newRow("zlib, level 12, text") << int(Wrapper::Zlib) << 12 << text(100 * 1024);
    }

    void agreesWithAnIndependentImplementation()
    {
        QFETCH(int, wrapper);
        QFETCH(int, level);
        QFETCH(QByteArray, input);
        const Wrapper w = Wrapper(wrapper);

        QByteArray ours("kept");
        QVERIFY(vxldeflate::compress(w, level, input.constData(), size_t(input.size()), ours));
        QVERIFY(ours.startsWith("kept"));
        ours.remove(0, 4);
        if (input.size() > 1000 && level != 0)
            QVERIFY(ours.size() < input.size() / 2 || input == noise(input.size(), 5));

        const QString dir = vxltest::makeTempDir(QStringLiteral("deflate"));
        const QString src = dir + "/input", oursPath = dir + "/ours", theirsPath = dir + "/theirs";
        QVERIFY(writeFile(src, input));
        QVERIFY(writeFile(oursPath, ours));
        const pyoracle::Result r = pyoracle::run(kOracle, {wrapperName(w), src, oursPath, theirsPath});
        QVERIFY2(r.ok, r.err.constData());

        // Python's stream inflates with ours, into a std::string behind what
        // it holds, with bytes after the stream's end ignored.
        QFile theirsFile(theirsPath);
        QVERIFY(theirsFile.open(QIODevice::ReadOnly));
        const QByteArray theirs = theirsFile.readAll() + "trailing bytes";
        std::string out = "head:";
        QVERIFY(vxldeflate::inflate(w, theirs.constData(), size_t(theirs.size()), out, size_t(1) << 30));
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("head:") + input);

        // Inflating exactly to the limit works; one byte less is refused
        // (even when a size hint says otherwise) and leaves the output alone.
        QByteArray exact("x");
        QVERIFY(vxldeflate::inflate(w, ours.constData(), size_t(ours.size()), exact, size_t(input.size())));
        QCOMPARE(exact, QByteArray("x") + input);
        if (!input.isEmpty()) {
            QByteArray limited("y");
            QVERIFY(!vxldeflate::inflate(w, ours.constData(), size_t(ours.size()), limited, size_t(input.size() - 1),
                                         size_t(input.size() + 100)));
            QCOMPARE(limited, QByteArray("y"));
        }
    }

    void refusesDamagedStreams_data()
    {
        QTest::addColumn<int>("wrapper");
        QTest::addColumn<QByteArray>("stream");
        const QByteArray input = text(64 * 1024);
        QByteArray raw, zlib, gzip;
        QVERIFY(vxldeflate::compress(Wrapper::Raw, -1, input.constData(), size_t(input.size()), raw));
        QVERIFY(vxldeflate::compress(Wrapper::Zlib, -1, input.constData(), size_t(input.size()), zlib));
        QVERIFY(vxldeflate::compress(Wrapper::Gzip, -1, input.constData(), size_t(input.size()), gzip));
        QTest::newRow("raw, empty") << int(Wrapper::Raw) << QByteArray();
        QTest::newRow("raw, first half") << int(Wrapper::Raw) << raw.left(raw.size() / 2);
        QTest::newRow("raw, last byte cut") << int(Wrapper::Raw) << raw.left(raw.size() - 1);
        QTest::newRow("raw, reserved block type") << int(Wrapper::Raw) << QByteArray(64, char(0xff));
        QTest::newRow("zlib stream to the raw inflater") << int(Wrapper::Raw) << zlib;
        QTest::newRow("raw stream to the zlib inflater") << int(Wrapper::Zlib) << raw;
        QTest::newRow("zlib, Adler-32 cut short") << int(Wrapper::Zlib) << zlib.left(zlib.size() - 2);
        QByteArray badAdler = zlib;
        badAdler[badAdler.size() - 1] = char(badAdler.at(badAdler.size() - 1) ^ 1);
        QTest::newRow("zlib, wrong Adler-32") << int(Wrapper::Zlib) << badAdler;
        // Header 78 BB: FDICT set (check bits valid), then a dictionary id.
        QTest::newRow("zlib, asks for a dictionary") << int(Wrapper::Zlib) << QByteArray::fromHex("78bb00000001") + raw;
        QByteArray badCrc = gzip;
        badCrc[badCrc.size() - 6] = char(badCrc.at(badCrc.size() - 6) ^ 1);
        QTest::newRow("gzip, wrong CRC-32") << int(Wrapper::Gzip) << badCrc;
        QByteArray badSize = gzip;
        badSize[badSize.size() - 1] = char(badSize.at(badSize.size() - 1) ^ 1);
        QTest::newRow("gzip, wrong size") << int(Wrapper::Gzip) << badSize;
        QTest::newRow("gzip, trailer cut") << int(Wrapper::Gzip) << gzip.left(gzip.size() - 4);
        QTest::newRow("gzip, zlib stream") << int(Wrapper::Gzip) << zlib;
    }

    void refusesDamagedStreams()
    {
        QFETCH(int, wrapper);
        QFETCH(QByteArray, stream);
        std::string out = "kept";
        QVERIFY(!vxldeflate::inflate(Wrapper(wrapper), stream.constData(), size_t(stream.size()), out, size_t(1) << 30));
        QCOMPARE(out, std::string("kept"));
        QByteArray q("kept");
        QVERIFY(!vxldeflate::inflate(Wrapper(wrapper), stream.constData(), size_t(stream.size()), q, size_t(1) << 30));
        QCOMPARE(q, QByteArray("kept"));
    }

    void refusesLevelsOutsideTheScale()
    {
        for (int level : {-2, 13, 42}) {
            std::string out = "kept";
            QVERIFY(!vxldeflate::compress(Wrapper::Raw, level, "data", 4, out));
            QCOMPARE(out, std::string("kept"));
        }
    }

    // The file helpers on top: gzip with the fixed header, and either
    // wrapping inflated by its header.
    void gzipFilesKeepTheirHeaderAndReadBothWrappings()
    {
        const QByteArray input = text(40 * 1024);
        const QByteArray gz = gCompress(input);
        QCOMPARE(gz.left(10), QByteArray::fromHex("1f8b08000000000000" "0b"));
        QCOMPARE(gUncompress(gz), input);
        QByteArray zlib;
        QVERIFY(vxldeflate::compress(Wrapper::Zlib, -1, input.constData(), size_t(input.size()), zlib));
        QCOMPARE(gUncompress(zlib), input);
        QVERIFY(gUncompress(gz.left(gz.size() - 3)).isEmpty());
    }

    // Streams inflated one after another on one thread without a size hint
    // get their first room from how far the streams before them expanded:
    // each must still come out whole, whether it expands far more than the
    // ones before (a first room too small), far less (too large), or is too
    // large for any learned room; and a limit still refuses a stream that
    // the learned room would hold.
    void streamsOfEveryExpansionInTurn()
    {
        const QByteArray zeros(3 * 1024 * 1024, '\0');
        const QByteArray inputs[] = {
            text(64 * 1024),
            QByteArray(256 * 1024, '\0'), // about 1000 times
            QByteArray(1024, 'a'),
            noise(50 * 1024, 7),          // no expansion after the largest
            QByteArray(200 * 1024, 'b'),
            zeros,                        // past any learned room
            text(8 * 1024),
        };
        for (Wrapper w : {Wrapper::Raw, Wrapper::Zlib}) {
            for (int round = 0; round < 2; ++round) {
                for (const QByteArray& input : inputs) {
                    QByteArray stream;
                    QVERIFY(vxldeflate::compress(w, -1, input.constData(), size_t(input.size()), stream));
                    QByteArray out("p");
                    QVERIFY(vxldeflate::inflate(w, stream.constData(), size_t(stream.size()), out, size_t(1) << 30));
                    QCOMPARE(out.size(), input.size() + 1);
                    QVERIFY(out == QByteArray("p") + input);
                }
            }
            QByteArray big;
            const QByteArray input(300 * 1024, 'c');
            QVERIFY(vxldeflate::compress(w, -1, input.constData(), size_t(input.size()), big));
            QByteArray limited("q");
            QVERIFY(!vxldeflate::inflate(w, big.constData(), size_t(big.size()), limited, size_t(input.size() - 1)));
            QCOMPARE(limited, QByteArray("q"));
        }
    }
};

} // namespace tst_deflate

VXL_QTEST_GUILESS_MAIN(tst_deflate::TestDeflate)
#include "tst_deflate.moc"
