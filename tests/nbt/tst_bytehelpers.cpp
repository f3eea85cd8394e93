/*
 * Checks the byte-order read and write helpers and the gzip wrappers `gCompress` and `gUncompress`
 * against fixed hex bytes, against zlib's own inflater, and against Python's gzip module run in a
 * child process. Round trips cover sizes either side of 1024 and 1 MiB, mixing random and
 * repetitive data. Bad input must come back as an empty array: truncated, random or corrupted
 * input. Only the bare truncated header may log, and it logs exactly one warning line.
 */
#include "nbt/bytehelpers.h"
#include "nbt/compression.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <zlib.h>

namespace {

// Inflates with zlib directly and insists on a complete stream.
bool inflatesCompletely(const QByteArray& gz, int windowBits, QByteArray* payload)
{
    z_stream s{};
    if (inflateInit2(&s, windowBits) != Z_OK)
        return false;
    // The output buffer is fixed at eight times the input plus 64 bytes. A payload that inflates
    // to more than that stops short of `Z_STREAM_END`, so the helper then returns false.
    QByteArray out(int(gz.size()) * 8 + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    s.avail_in = uInt(gz.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    // A single `Z_FINISH` call must inflate everything, so success needs the whole stream to fit
    // the buffer at once.
    const int rc = inflate(&s, Z_FINISH);
    out.resize(int(s.total_out));
    // Input left over means bytes followed the end of the stream, and that counts as a failure
    // here.
    const bool consumedAll = s.avail_in == 0;
    inflateEnd(&s);
    *payload = out;
    return rc == Z_STREAM_END && consumedAll;
}

QByteArray randomBytes(int n, quint32 seed)
{
    // Seeding with a fixed value makes each row's data the same on every run.
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

} // namespace

class TestByteHelpers : public QObject
{
    Q_OBJECT
private slots:
    void writersByOrder()
    {
        // With the flag false the helpers write big-endian; with it true, or in the `LE` variants,
        // they write little-endian.
        QCOMPARE(uint32ToBytes(0x01020304, false), QByteArray::fromHex("01020304"));
        QCOMPARE(uint32ToBytes(0x01020304, true), QByteArray::fromHex("04030201"));
        QCOMPARE(uint32ToBytesLE(0x01020304), QByteArray::fromHex("04030201"));
        QCOMPARE(uint64ToBytes(1, false), QByteArray::fromHex("0000000000000001"));
        QCOMPARE(uint64ToBytes(0x0102030405060708ull, true), QByteArray::fromHex("0807060504030201"));
        QCOMPARE(uint16ToBytes(0xABCD, false), QByteArray::fromHex("ABCD"));
        QCOMPARE(uint16ToBytes(0xABCD, true), QByteArray::fromHex("CDAB"));
        QCOMPARE(uint16ToBytesLE(0xABCD), QByteArray::fromHex("CDAB"));
        // A single byte has no order, so both flags give FF.
        QCOMPARE(int8ToBytes(-1, false), QByteArray::fromHex("FF"));
        QCOMPARE(int8ToBytes(-1, true), QByteArray::fromHex("FF"));
        QCOMPARE(uint8ToBytes(0x80), QByteArray::fromHex("80"));
        // Called without a flag, `int64ToBytes` writes little-endian, and -2 becomes FE followed
        // by seven FF bytes.
        QCOMPARE(int64ToBytes(1), QByteArray::fromHex("0100000000000000"));
        QCOMPARE(int64ToBytes(-2), QByteArray::fromHex("FEFFFFFFFFFFFFFF"));
    }

    void readersByOrder()
    {
        // Layout: bytes 0–1 hold 1234, bytes 2–5 hold FFFEFDFC and bytes 6–13 hold 01..08.
        const QByteArray b = QByteArray::fromHex("1234" "FFFEFDFC" "0102030405060708");
        QCOMPARE(readUInt16(b, 0, false), quint16(0x1234));
        QCOMPARE(readUInt16(b, 0, true), quint16(0x3412));
        QCOMPARE(readUInt16LE(b, 2), qint16(-257)); // FE FF little-endian
        QCOMPARE(readUInt32(b, 2, false), 0xFFFEFDFCu);
        QCOMPARE(readUInt32LE(b, 2), 0xFCFDFEFFu);
        QCOMPARE(readInt32(b, 2, false), qint32(0xFFFEFDFC));
        // Read little-endian, bytes FF FE FD FC give 0xFCFDFEFF, which is 4244504319 minus 2^32,
        // so -50462977 as a signed value.
        QCOMPARE(readInt32(b, 2, true), -50462977);
        QCOMPARE(readInt64(b, 6, false), 0x0102030405060708ll);
        QCOMPARE(readInt64(b, 6, true), 0x0807060504030201ll);
        QCOMPARE(readUInt64LE(b, 6), 0x0807060504030201ull);
        QCOMPARE(readUInt8(b, 2), quint8(0xFF));
        // Writers and readers agree at an odd (unaligned) offset.
        const QByteArray w = QByteArray("x") + uint64ToBytes(0x8877665544332211ull, false);
        QCOMPARE(quint64(readInt64(w, 1, false)), 0x8877665544332211ull);
    }

    void gCompressHasTheFixedGzipFrame()
    {
        const QByteArray gz = gCompress("abc");
        // The first ten bytes are the gzip magic, the deflate method, zero flags, a zero time and
        // fixed XFL and OS bytes, so the output does not vary between runs.
        QVERIFY(gz.startsWith(QByteArray::fromHex("1F8B08000000000000 0B").replace(' ', "")));
        // The last four bytes hold the input length 3 in little-endian order, after the four-byte
        // CRC.
        QVERIFY(gz.endsWith(QByteArray::fromHex("C241243503000000")));
        QByteArray payload;
        // Adding 16 to `MAX_WBITS` makes zlib accept only a gzip wrapper.
        QVERIFY(inflatesCompletely(gz, 16 + MAX_WBITS, &payload)); // zlib's own gzip reader checks CRC and size
        QCOMPARE(payload, QByteArray("abc"));

        // Empty input still gives a complete gzip stream.
        const QByteArray empty = gCompress(QByteArray());
        QVERIFY(empty.startsWith(QByteArray::fromHex("1F8B08")));
        QVERIFY(inflatesCompletely(empty, 16 + MAX_WBITS, &payload));
        QCOMPARE(payload, QByteArray());
    }

    void gzipOracleAgrees()
    {
        // python's gzip module reads our output, and we read its output.
        const QByteArray text = QByteArray("the quick brown fox ").repeated(50);
        QProcess py;
        py.start(vxltest::python3(),
                 {QStringLiteral("-c"),
                  QStringLiteral("import gzip,sys,binascii;d=sys.stdin.buffer.read();"
                                 "sys.stdout.write(gzip.decompress(binascii.unhexlify(d.split()[0])).hex()+' '+"
                                 "gzip.compress(binascii.unhexlify(d.split()[1])).hex())")});
        QVERIFY(py.waitForStarted());
        // The script reads two hex tokens split on whitespace: our gzip output first, then the
        // plain text for Python to compress.
        py.write(gCompress(text).toHex() + " " + text.toHex());
        py.closeWriteChannel();
        QVERIFY(py.waitForFinished(60000));
        // The script answers with its decompression of our data and its own gzip stream, as two
        // hex tokens joined by one space.
        const QList<QByteArray> parts = py.readAllStandardOutput().split(' ');
        QCOMPARE(parts.size(), 2);
        QCOMPARE(QByteArray::fromHex(parts.at(0)), text);
        QCOMPARE(gUncompress(QByteArray::fromHex(parts.at(1))), text);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("size");
        for (int n : {1, 1023, 1024, 1025, 1 << 20})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }

    void roundTrip()
    {
        QFETCH(int, size);
        // Half random, half repetitive: both stored and compressed blocks.
        QByteArray data = randomBytes(size / 2, quint32(size));
        data.append(QByteArray(size - data.size(), 'r'));
        QCOMPARE(gUncompress(gCompress(data)), data);
    }

    void gzipAndZlibInflateAlike()
    {
        const QByteArray payload = randomBytes(3000, 7) + QByteArray(5000, 'a');
        // After `qCompress`'s four-byte length, the stream starts with the zlib header, whose
        // first byte is 0x78.
        const QByteArray zlib = qCompress(payload).mid(4); // drop Qt's size prefix
        QCOMPARE(quint8(zlib.at(0)), quint8(0x78));
        // `gUncompress` also accepts a plain zlib stream, not only gzip.
        QCOMPARE(gUncompress(zlib), payload);
        QCOMPARE(gUncompress(gCompress(payload)), payload);
        // Bytes after the end of the stream are ignored.
        QCOMPARE(gUncompress(zlib + "trailing"), payload);
    }

    void badInputGivesEmpty()
    {
        vxltest::LogCapture log;
        // Only the start of a gzip header, with nothing after it.
        QCOMPARE(gUncompress(QByteArray::fromHex("1F8B0800")), QByteArray());
        QCOMPARE(log.lines(), QStringList{QStringLiteral("WARNING-gUncompress: Input data is truncated")});
        QCOMPARE(gUncompress(QByteArray()), QByteArray());
        log.clear();

        QCOMPARE(gUncompress(randomBytes(4096, 99)), QByteArray());
        const QByteArray whole = gCompress(randomBytes(20000, 5));
        // Cut anywhere, the stream is incomplete: nothing, not a part, comes back.
        for (int cut : {5, 10, 11, 100, whole.size() / 2, whole.size() - 9}) {
            QCOMPARE(gUncompress(whole.left(cut)), QByteArray());
        }
        QByteArray corrupt = whole;
        // Two adjacent bytes in the middle of the stream are flipped, so the data or its CRC no
        // longer matches.
        corrupt[whole.size() / 2] = char(corrupt[whole.size() / 2] ^ 0x55);
        corrupt[whole.size() / 2 + 1] = char(corrupt[whole.size() / 2 + 1] ^ 0x55);
        QCOMPARE(gUncompress(corrupt), QByteArray());
        QVERIFY(log.lines().isEmpty());
    }
};

VXL_TEST_MAIN(TestByteHelpers)
#include "tst_bytehelpers.moc"
