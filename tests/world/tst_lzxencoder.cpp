#include "world/lzxdecoder.h"
#include "world/lzxencoder.h"
#include "lzxtestdata.h"
#include "testsupport.h"

namespace {

QByteArray encode(const QByteArray& input, const QList<int>& pieces = {})
{
    LzxEncoder encoder;
    std::vector<uint8_t> out;
    int pos = 0;
    for (int piece : pieces) {
        piece = qMin(piece, input.size() - pos);
        if (!encoder.write(reinterpret_cast<const uint8_t*>(input.constData()) + pos, piece, out))
            return {};
        pos += piece;
    }
    encoder.write(reinterpret_cast<const uint8_t*>(input.constData()) + pos, input.size() - pos, out);
    encoder.finish(out);
    return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
}

bool decodesTo(const QByteArray& stream, const QByteArray& expected)
{
    QByteArray out(expected.size(), Qt::Uninitialized);
    const int64_t n = LzxDecoder::decode(reinterpret_cast<const uint8_t*>(stream.constData()),
                                         stream.size(), reinterpret_cast<uint8_t*>(out.data()),
                                         out.size());
    return n == expected.size() && out == expected;
}

} // namespace

class TestLzxEncoder : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("input");
        const int sizes[] = {0, 1, 2, 3, 32767, 32768, 32769, 0x20001, 1 << 20};
        for (int size : sizes) {
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(size)))
                << lzxtest::randomBytes(size, quint32(size));
            QTest::newRow(qPrintable(QStringLiteral("repetitive %1").arg(size)))
                << lzxtest::repetitiveBytes(size, quint32(size));
        }
        QTest::newRow("zeros 300000") << QByteArray(300000, '\0');
        // Long enough that the encoder drops input behind the window twice.
        QTest::newRow("12 MiB repeating at 100000")
            << lzxtest::randomBytes(100000, 8).repeated(126).left(12 << 20);
        QTest::newRow("period 131069")
            << lzxtest::randomBytes(131069, 7).repeated(3).left(400000);
    }
    void roundTrip()
    {
        QFETCH(QByteArray, input);
        const QByteArray stream = encode(input);
        QVERIFY(decodesTo(stream, input));
        QVERIFY(stream.size() <= LzxEncoder::worstCaseSize(input.size()));
    }

    void compressesRepetitiveData()
    {
        const QByteArray input = lzxtest::repetitiveBytes(1 << 20, 5);
        const QByteArray stream = encode(input);
        QVERIFY(decodesTo(stream, input));
        QVERIFY2(stream.size() < input.size() / 3,
                 qPrintable(QStringLiteral("%1 -> %2").arg(input.size()).arg(stream.size())));
        // Data repeating at the far end of the window is found there.
        const QByteArray far = lzxtest::randomBytes(131000, 3).repeated(2);
        const QByteArray farStream = encode(far);
        QVERIFY(decodesTo(farStream, far));
        QVERIFY(farStream.size() < 131000 + 20000);
        // Past the input the encoder has dropped, matches are still found.
        const QByteArray longRepeat = lzxtest::randomBytes(100000, 8).repeated(100);
        const QByteArray longStream = encode(longRepeat);
        QVERIFY(decodesTo(longStream, longRepeat));
        QVERIFY2(longStream.size() < 100000 + 300000,
                 qPrintable(QString::number(longStream.size())));
    }

    void randomDataGrowsOnlyByTheFrameOverhead()
    {
        const QByteArray input = lzxtest::randomBytes(5 * 32768 + 77, 11);
        const QByteArray stream = encode(input);
        QVERIFY(decodesTo(stream, input));
        QVERIFY(stream.size() <= input.size() + 6 * 22);
    }

    void piecesGiveTheSameStream_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("bytes then frames") << QList<int>{1, 2, 3, 40000, 32768, 5};
        QTest::newRow("exact frames") << QList<int>{32768, 32768, 32768};
        QTest::newRow("odd pieces") << QList<int>{32767, 2, 65535, 1};
    }
    void piecesGiveTheSameStream()
    {
        QFETCH(QList<int>, pieces);
        const QByteArray input = lzxtest::repetitiveBytes(200000, 21);
        const QByteArray whole = encode(input);
        const QByteArray pieced = encode(input, pieces);
        QVERIFY(decodesTo(pieced, input));
        QCOMPARE(pieced, whole);
    }

    void framesAreSizedAsTheFramingSays()
    {
        const QByteArray input = lzxtest::repetitiveBytes(3 * 32768 + 100, 2);
        const QByteArray stream = encode(input);
        const auto* p = reinterpret_cast<const uchar*>(stream.constData());
        int pos = 0, frames = 0;
        while (pos < stream.size()) {
            if (frames < 3) {
                QVERIFY(p[pos] != 0xFF);
                pos += 2 + (p[pos] << 8 | p[pos + 1]);
            } else {
                QCOMPARE(int(p[pos]), 0xFF);
                QCOMPARE(p[pos + 1] << 8 | p[pos + 2], 100);
                pos += 5 + (p[pos + 3] << 8 | p[pos + 4]);
            }
            ++frames;
        }
        QCOMPARE(pos, stream.size());
        QCOMPARE(frames, 4);
    }
};

VXL_TEST_MAIN(TestLzxEncoder)
#include "tst_lzxencoder.moc"
