/*
 * Checks the LZX encoder three ways: round trips through the project's own decoder, an independent
 * strict Python reader run as a child process, and byte checks on the framing. encodeWith feeds
 * input to an encoder in optional pieces and then finishes the stream, encode does the same with a
 * fresh encoder, and decodesTo decodes into a buffer of exactly the expected size. Beyond
 * correctness, the tests pin down size bounds, that splitting the input or reusing an encoder
 * after reset gives byte-identical streams, and the frame headers: two bytes for full 32768-byte
 * frames and five bytes starting with 0xFF for the short last one.
 */
#include "world/lzxdecoder.h"
#include "world/lzxencoder.h"
#include "lzxtestdata.h"
#include "testsupport.h"

#include <QCryptographicHash>

// A strict reader of the stream, independent of ours (python3): it takes
// only complete prefix codes, no length run past its tree, no match past its
// frame or block, and wants every frame's bits used up to the word boundary.
static const char kStrictReader[] = R"PY(
import hashlib, sys

# Strict reader of framed LZX streams, for checking the encoder's output:
# every prefix code complete, no run past its tree, no match past its frame
# or block, every frame's bits used up to the word boundary, padding zero.

class Fail(Exception):
    pass

def need(cond, what):
    if not cond:
        raise Fail(what)

BASE, EXTRA, b = [], [], 0
for i in range(34):
    e = 0 if i < 4 else min(i // 2 - 1, 17)
    BASE.append(b); EXTRA.append(e); b += 1 << e

class Reader:
    def __init__(self, data):
        self.d = data; self.bit = 0; self.byte_mode = False
    def bits(self, n):
        v = 0
        for _ in range(n):
            w = self.bit // 16
            need(2 * w + 1 < len(self.d), 'read past the frame')
            word = self.d[2 * w] | self.d[2 * w + 1] << 8
            v = (v << 1) | ((word >> (15 - self.bit % 16)) & 1)
            self.bit += 1
        return v

def code_table(lens, allow_empty=False):
    if not any(lens):
        need(allow_empty, 'empty code')
        return None
    need(sum(2.0 ** -l for l in lens if l) == 1.0, 'incomplete or over-full code')
    table = {}; code = 0
    for l in range(1, 17):
        for s, sl in enumerate(lens):
            if sl == l:
                table[(l, code)] = s; code += 1
        code <<= 1
    return table

def sym(r, table):
    need(table is not None, 'symbol from an empty code')
    code = 0
    for l in range(1, 17):
        code = (code << 1) | r.bits(1)
        if (l, code) in table:
            return table[(l, code)]
    raise Fail('no such code')

def read_tree(r, lens, lo, hi):
    pre = [r.bits(4) for _ in range(20)]
    pt = code_table(pre)
    x = lo
    while x < hi:
        z = sym(r, pt)
        if z == 17:
            n = 4 + r.bits(4); need(x + n <= hi, 'run past the tree'); lens[x:x + n] = [0] * n; x += n
        elif z == 18:
            n = 20 + r.bits(5); need(x + n <= hi, 'run past the tree'); lens[x:x + n] = [0] * n; x += n
        elif z == 19:
            n = 4 + r.bits(1); need(x + n <= hi, 'run past the tree')
            d = sym(r, pt); need(d <= 16, 'bad delta')
            v = (lens[x] - d) % 17; lens[x:x + n] = [v] * n; x += n
        else:
            lens[x] = (lens[x] - z) % 17; x += 1

def decode(stream):
    out = bytearray(); R = [1, 1, 1]; main = [0] * 528; length = [0] * 249
    btype = 0; remaining = 0; blen = 0; header = False; pos = 0
    while pos < len(stream):
        if stream[pos] == 0xFF:
            need(pos + 5 <= len(stream), 'frame header'); size = stream[pos + 1] << 8 | stream[pos + 2]
            csize = stream[pos + 3] << 8 | stream[pos + 4]; pos += 5
        else:
            need(pos + 2 <= len(stream), 'frame header'); size = 32768
            csize = stream[pos] << 8 | stream[pos + 1]; pos += 2
        if size == 0 or csize == 0:
            break
        need(size <= 32768 and pos + csize <= len(stream), 'frame size')
        chunk = stream[pos:pos + csize]; pos += csize
        need(csize % 2 == 0, 'odd frame')
        r = Reader(chunk); end = len(out) + size; bytepos = None
        if not header:
            need(r.bits(1) == 0, 'E8 bit'); header = True
        while len(out) < end:
            if remaining == 0:
                if bytepos is not None:
                    r.bit = bytepos * 8; bytepos = None
                btype = r.bits(3); remaining = blen = r.bits(24); need(blen > 0, 'empty block')
                if btype == 2:
                    al = [r.bits(3) for _ in range(8)]; atab = code_table(al)
                if btype in (1, 2):
                    read_tree(r, main, 0, 256); read_tree(r, main, 256, 528)
                    mtab = code_table(main); read_tree(r, length, 0, 249)
                    ltab = code_table(length, allow_empty=True)
                elif btype == 3:
                    pad = 16 - r.bit % 16
                    need(r.bits(pad) == 0, 'nonzero padding')
                    bytepos = r.bit // 8
                    R = [int.from_bytes(chunk[bytepos + 4 * i:bytepos + 4 * i + 4], 'little') for i in range(3)]
                    bytepos += 12
                else:
                    raise Fail('block type')
            run = min(remaining, end - len(out))
            if btype == 3:
                need(bytepos + run <= len(chunk), 'raw bytes past the frame')
                out += chunk[bytepos:bytepos + run]; bytepos += run; remaining -= run
                if remaining == 0 and blen % 2:
                    need(bytepos < len(chunk) and chunk[bytepos] == 0, 'pad byte'); bytepos += 1
                continue
            stop = len(out) + run
            while len(out) < stop:
                s = sym(r, mtab)
                if s < 256:
                    out.append(s); continue
                s -= 256; slot = s >> 3; n = (s & 7) + 2
                if s & 7 == 7:
                    n += sym(r, ltab)
                if slot < 3:
                    off = R[slot]; R[0], R[slot] = R[slot], R[0]
                else:
                    e = EXTRA[slot]
                    if btype == 2 and e >= 3:
                        f = BASE[slot] + (r.bits(e - 3) << 3) + sym(r, atab)
                    else:
                        f = BASE[slot] + r.bits(e)
                    off = f - 2; R = [off, R[0], R[1]]
                need(len(out) + n <= stop, 'match past its frame or block')
                need(0 < off <= len(out) and off <= 131069, 'offset')
                for _ in range(n):
                    out.append(out[-off])
            remaining -= run
        if bytepos is not None:
            need(bytepos == len(chunk), 'unused bytes in an uncompressed frame')
        else:
            rest = len(chunk) * 8 - r.bit
            need(rest < 16 and r.bits(rest) == 0, 'unused bits at the frame end')
    return bytes(out)

for path in sys.argv[1:]:
    try:
        out = decode(open(path, 'rb').read())
        print(len(out), hashlib.md5(out).hexdigest())
    except Fail as e:
        print('FAIL', e)
)PY";

namespace {

// Writes each listed piece in order, then everything left in one last write, then finishes; the
// output vector collects all frames across calls. An empty pieces list means a single write of the
// whole input.
QByteArray encodeWith(LzxEncoder& encoder, const QByteArray& input, const QList<int>& pieces = {})
{
    std::vector<uint8_t> out;
    int pos = 0;
    for (int piece : pieces) {
        // Clips a piece to what is left of the input, so lists that add up to more than the input
        // still work; once the input is used up, later pieces become zero-length writes.
        piece = qMin(piece, input.size() - pos);
        // A failed piece write gives an empty array, which decodesTo then rejects for any
        // non-empty input.
        if (!encoder.write(reinterpret_cast<const uint8_t*>(input.constData()) + pos, piece, out))
            return {};
        pos += piece;
    }
    // Runs even when the pieces covered the whole input, and is then a zero-length write; its
    // result is not checked, so a failure here shows up only in the decode or compare that
    // follows.
    encoder.write(reinterpret_cast<const uint8_t*>(input.constData()) + pos, input.size() - pos, out);
    encoder.finish(out);
    return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
}

QByteArray encode(const QByteArray& input, const QList<int>& pieces = {})
{
    LzxEncoder encoder;
    return encodeWith(encoder, input, pieces);
}

bool decodesTo(const QByteArray& stream, const QByteArray& expected)
{
    // The buffer is exactly as long as the expected output, so the decoder has no room to produce
    // more than that.
    QByteArray out(expected.size(), Qt::Uninitialized);
    const int64_t n = LzxDecoder::decode(reinterpret_cast<const uint8_t*>(stream.constData()),
                                         stream.size(), reinterpret_cast<uint8_t*>(out.data()),
                                         out.size());
    // Both the returned count and the bytes must match; a negative count from a failed decode can
    // never equal a size.
    return n == expected.size() && out == expected;
}

} // namespace

// QTest runs each private slot as a test; a slot named with _data supplies the rows that the slot
// of the same name fetches with QFETCH.
class TestLzxEncoder : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Sizes around the 32768-byte frame (one short, exact, one over), a few tiny inputs,
        // 0x20001 and 1 MiB; the size doubles as the generator seed, so every row is reproducible.
        const int sizes[] = {0, 1, 2, 3, 32767, 32768, 32769, 0x20001, 1 << 20};
        for (int size : sizes) {
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(size)))
                << lzxtest::randomBytes(size, quint32(size));
            QTest::newRow(qPrintable(QStringLiteral("repetitive %1").arg(size)))
                << lzxtest::repetitiveBytes(size, quint32(size));
        }
        // All zeros, the most compressible input, gives long runs of matches at offset 1.
        QTest::newRow("zeros 300000") << QByteArray(300000, '\0');
        // Long enough that the encoder drops input behind the window twice.
        QTest::newRow("12 MiB repeating at 100000")
            << lzxtest::randomBytes(100000, 8).repeated(126).left(12 << 20);
        // The period equals the largest offset the strict reader accepts (131069), so matches at
        // that greatest distance get exercised.
        QTest::newRow("period 131069")
            << lzxtest::randomBytes(131069, 7).repeated(3).left(400000);
    }
    void roundTrip()
    {
        QFETCH(QByteArray, input);
        // Each row goes through a fresh encoder with one write.
        const QByteArray stream = encode(input);
        QVERIFY(decodesTo(stream, input));
        // The stream must also stay within the bound the encoder advertises for that input size.
        QVERIFY(stream.size() <= LzxEncoder::worstCaseSize(input.size()));
    }

    void strictReaderAcceptsTheStreams()
    {
        // Mixed inputs: random data (likely kept uncompressed), repetitive data, a zero run
        // crossing two frames, a single byte, exactly one frame, loneEscapes data, and a long
        // period-3 text followed by random bytes.
        const QList<QByteArray> inputs = {
            lzxtest::randomBytes(40000, 1),      lzxtest::repetitiveBytes(100000, 2),
            QByteArray(70001, '\0'),              lzxtest::randomBytes(1, 3),
            lzxtest::repetitiveBytes(32768, 4),  lzxtest::loneEscapes(50000, 5),
            QByteArray("abc").repeated(30000) + lzxtest::randomBytes(3000, 6),
        };
        // Each stream goes to its own file so the script can report one line per path, in the same
        // order as expected.
        const QString dir = vxltest::makeTempDir();
        QStringList paths, expected;
        for (int i = 0; i < inputs.size(); ++i) {
            paths << dir + QStringLiteral("/stream%1.bin").arg(i);
            QVERIFY(vxltest::writeFile(paths.last(), encode(inputs[i])));
            // The expected line matches what the script prints on success: the decoded length, a
            // space, then the lowercase hex MD5.
            expected << QStringLiteral("%1 %2").arg(inputs[i].size()).arg(QString::fromLatin1(
                            QCryptographicHash::hash(inputs[i], QCryptographicHash::Md5).toHex()));
        }
        QProcess python;
        // The script is passed as the -c program text, and the stream paths follow as its
        // sys.argv[1:].
        python.start(vxltest::python3(),
                     QStringList{QStringLiteral("-c"), QString::fromUtf8(kStrictReader)} + paths);
        // Five minutes, since the pure-Python bit reader is slow on these sizes.
        QVERIFY2(python.waitForFinished(300000), "python3 did not finish");
        // The script catches its own Fail and prints a FAIL line, so exit code 0 only means it
        // ran; the line comparison below is what catches a rejected stream.
        QCOMPARE(python.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Empty lines are dropped so the trailing newline does not add an extra element.
        QCOMPARE(lines, expected);
    }

    void compressesRepetitiveData()
    {
        // 1 MiB of repetitive data must shrink to under a third of its size.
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
        // Five full frames plus 77 bytes make six frames of random data, which cannot compress.
        const QByteArray input = lzxtest::randomBytes(5 * 32768 + 77, 11);
        const QByteArray stream = encode(input);
        QVERIFY(decodesTo(stream, input));
        // Random data may grow by at most 22 bytes per frame, six frames in all.
        QVERIFY(stream.size() <= input.size() + 6 * 22);
    }

    void piecesGiveTheSameStream_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        // Sizes that straddle frame boundaries: 1+2+3+40000+32768+5 = 72779 bytes in pieces, then
        // the remaining 127221 in the final write.
        QTest::newRow("bytes then frames") << QList<int>{1, 2, 3, 40000, 32768, 5};
        QTest::newRow("exact frames") << QList<int>{32768, 32768, 32768};
        // Odd sizes, so frame and piece boundaries never line up: 32767+2+65535+1 = 98305.
        QTest::newRow("odd pieces") << QList<int>{32767, 2, 65535, 1};
    }
    void piecesGiveTheSameStream()
    {
        QFETCH(QList<int>, pieces);
        const QByteArray input = lzxtest::repetitiveBytes(200000, 21);
        const QByteArray whole = encode(input);
        const QByteArray pieced = encode(input, pieces);
        QVERIFY(decodesTo(pieced, input));
        // Splitting must change nothing: the pieced stream has to equal the one-write stream byte
        // for byte.
        QCOMPARE(pieced, whole);
    }

    // An encoder started again after a stream writes what a fresh one
    // writes: nothing of the earlier stream (its hash chains, repeated
    // offsets, trees, header or held input) reaches the next.
    void resetEncoderWritesAFreshStream_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // The same 200000 bytes used twice, so a reused encoder that kept its hash chains or
        // repeated offsets would find matches a fresh one cannot and write a different stream.
        const QByteArray repetitive = lzxtest::repetitiveBytes(200000, 21);
        QTest::newRow("the same input again") << repetitive << repetitive;
        QTest::newRow("its start again") << repetitive << repetitive.left(40000);
        QTest::newRow("random, then repetitive")
            << lzxtest::randomBytes(40000, 1) << lzxtest::repetitiveBytes(100000, 2);
        // Past the input it keeps and past the point where it drops input.
        const QByteArray large = lzxtest::randomBytes(100000, 8).repeated(60);
        // 100000 random bytes repeated 60 times (6 MB), so the first stream runs past the input
        // the encoder keeps.
        QTest::newRow("after 6 MB") << large << large.left(150000);
        // An empty first stream checks that reset after a stream with no data still leaves nothing
        // behind.
        QTest::newRow("empty first") << QByteArray() << repetitive;
    }
    void resetEncoderWritesAFreshStream()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        LzxEncoder encoder;
        QVERIFY(decodesTo(encodeWith(encoder, first), first));
        // After reset, the second input is written in pieces of 1000 and 33000 plus the rest, and
        // must still equal a single-write fresh encode.
        encoder.reset();
        const QByteArray again = encodeWith(encoder, second, {1000, 33000});
        QCOMPARE(again, encode(second));
        // Resetting again and re-encoding the first input checks the reset in the other direction
        // too.
        encoder.reset();
        QCOMPARE(encodeWith(encoder, first), encode(first));
    }

    void framesAreSizedAsTheFramingSays()
    {
        // Three full frames and a 100-byte tail, with the four headers walked by hand.
        const QByteArray input = lzxtest::repetitiveBytes(3 * 32768 + 100, 2);
        const QByteArray stream = encode(input);
        const auto* p = reinterpret_cast<const uchar*>(stream.constData());
        int pos = 0, frames = 0;
        while (pos < stream.size()) {
            if (frames < 3) {
                // A full frame uses the two-byte header, which holds only the big-endian
                // compressed size; its first byte must not be 0xFF, or a reader would take it for
                // the longer header.
                QVERIFY(p[pos] != 0xFF);
                // Skips the two header bytes plus the compressed size they give.
                pos += 2 + (p[pos] << 8 | p[pos + 1]);
            } else {
                // The short last frame has a five-byte header: 0xFF, the big-endian uncompressed
                // size (here 100), then the big-endian compressed size.
                QCOMPARE(int(p[pos]), 0xFF);
                QCOMPARE(p[pos + 1] << 8 | p[pos + 2], 100);
                pos += 5 + (p[pos + 3] << 8 | p[pos + 4]);
            }
            ++frames;
        }
        // The walk must land exactly on the end: four frames and no trailing bytes or terminator
        // frame.
        QCOMPARE(pos, stream.size());
        QCOMPARE(frames, 4);
    }
};

VXL_TEST_MAIN(TestLzxEncoder)
#include "tst_lzxencoder.moc"
