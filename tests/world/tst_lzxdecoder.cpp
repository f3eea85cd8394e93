/*
 * Tests the LZX stream decoder against framed streams built by an embedded python3 writer, plus
 * one fixed stream given inline as hex. initTestCase runs the writer once and fills m_vectors with
 * named pairs of compressed stream and expected output, and most later tests read their inputs
 * from that map. Every decode goes through decodeInto, which puts a guard zone past the allowed
 * capacity so that any write beyond it turns into a distinct -2 result. The tests check exact
 * output, capacity limits, the declared size, cuts at and between frames, random byte damage,
 * random bitstreams and malformed frame headers.
 */
#include "world/lzxdecoder.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

// The decoder is checked against streams built by a separate writer in
// python3 (below), which also computes the expected output by its own copy
// loop, and against the worked example published with the LZX format.
static const char kVectorWriter[] = R"PY(
import json, random

# Independent writer of framed LZX streams, for checking the decoder.
# Bitstream: 16-bit little-endian words, filled most significant bit first.

class Bits:
    def __init__(self):
        self.out = bytearray(); self.acc = 0; self.n = 0
    def put(self, v, n):
        for i in range(n - 1, -1, -1):
            self.acc = (self.acc << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 16:
                self.out += bytes([self.acc & 0xFF, self.acc >> 8])
                self.acc = 0; self.n = 0
    def count(self):
        return len(self.out) * 8 + self.n
    def align(self):
        while self.n:
            self.put(0, 1)
    def raw(self, data):
        assert self.n == 0
        self.out += data

def slot_tables():
    base, extra, b = [], [], 0
    for i in range(34):
        e = 0 if i < 4 else min(i // 2 - 1, 17)
        base.append(b); extra.append(e); b += 1 << e
    return base, extra
BASE, EXTRA = slot_tables()

def slot_of(formatted):
    s = 3
    while s + 1 < 34 and BASE[s + 1] <= formatted:
        s += 1
    return s

def complete_lengths(symbols, size, maxlen=16):
    """Lengths of a complete prefix code over the given symbols."""
    syms = sorted(set(symbols))
    if len(syms) == 1:
        extra = 0 if syms[0] != 0 else 1
        syms = sorted(syms + [extra])
    k = len(syms); d = 1
    while (1 << d) < k:
        d += 1
    short = (1 << d) - k  # symbols one shorter
    lens = [0] * size
    for i, s in enumerate(syms):
        lens[s] = d - 1 if i < short else d
    assert max(lens) <= maxlen
    return lens

def canonical(lens):
    maxl = max(lens) if lens else 0
    codes = [0] * len(lens); code = 0
    for l in range(1, maxl + 1):
        for s in range(len(lens)):
            if lens[s] == l:
                codes[s] = code; code += 1
        code <<= 1
    return codes

PRE_LENS = [4] * 12 + [5] * 8   # complete: 12/16 + 8/32
PRE_CODES = canonical(PRE_LENS)

def write_tree(bw, new, prev, lo, hi):
    def sym(z):
        bw.put(PRE_CODES[z], PRE_LENS[z])
    for l in PRE_LENS:
        bw.put(l, 4)
    x = lo
    while x < hi:
        run = 1
        while x + run < hi and new[x + run] == new[x] and prev[x + run] == prev[x]:
            run += 1
        if new[x] == 0 and run >= 20:
            r = min(run, 51); sym(18); bw.put(r - 20, 5); x += r; continue
        if new[x] == 0 and run >= 4:
            r = min(run, 19); sym(17); bw.put(r - 4, 4); x += r; continue
        if new[x] != 0 and run >= 4:
            r = min(run, 5); sym(19); bw.put(r - 4, 1); sym((prev[x] - new[x]) % 17); x += r; continue
        sym((prev[x] - new[x]) % 17); x += 1

class Stream:
    def __init__(self):
        self.frames = []; self.bw = Bits(); self.out = bytearray(); self.fstart = 0
        self.R = [1, 1, 1]; self.pmain = [0] * 528; self.plen = [0] * 249
        self.bw.put(0, 1)  # no E8 translation
    def frame_full(self):
        return len(self.out) - self.fstart == 32768
    def end_frame(self):
        self.bw.align()
        self.frames.append((len(self.out) - self.fstart, bytes(self.bw.out)))
        self.bw = Bits(); self.fstart = len(self.out)
    def finish(self):
        if len(self.out) > self.fstart or self.bw.count():
            self.end_frame()
        blob = bytearray()
        for size, data in self.frames:
            if size == 32768:
                blob += len(data).to_bytes(2, 'big')
            else:
                blob += b'\xff' + size.to_bytes(2, 'big') + len(data).to_bytes(2, 'big')
            blob += data
        return bytes(blob), bytes(self.out)

    def uncompressed(self, data, R=None, pad_in_next_frame=False):
        bw = self.bw
        bw.put(3, 3); bw.put(len(data), 24)
        bw.put(0, 16 - bw.n)  # 1..16 bits of padding
        if R is not None:
            self.R = list(R)
        for r in self.R:
            bw.raw(r.to_bytes(4, 'little'))
        for i, b in enumerate(data):
            self.bw.raw(bytes([b])); self.out.append(b)
            last = i == len(data) - 1
            if last and len(data) % 2 and not pad_in_next_frame:
                self.bw.raw(b'\0')
            if self.frame_full():
                self.end_frame()
            if last and len(data) % 2 and pad_in_next_frame:
                self.bw.raw(b'\0')

    def compressed(self, tokens, aligned=False):
        # First pass: symbols, in order, with the repeated offsets tracked.
        R = list(self.R); items = []; size = 0
        for t in tokens:
            if t[0] == 'L':
                items.append(('L', t[1])); size += 1; continue
            _, length, how = t
            if how[0] == 'R':
                slot = how[1]; off = R[slot]
                R[0], R[slot] = R[slot], R[0]
                foot = None
            else:
                off = how[1]; f = off + 2; slot = slot_of(f)
                foot = (f - BASE[slot], EXTRA[slot])
                R = [off, R[0], R[1]]
            hdr = min(length - 2, 7)
            items.append(('M', 256 + slot * 8 + hdr, length - 9 if hdr == 7 else None, foot, length, off))
            size += length
        mains = [it[1] if it[0] == 'L' else it[1] for it in items]
        lens_used = [it[2] for it in items if it[0] == 'M' and it[2] is not None]
        al_used = [it[3][0] & 7 for it in items if it[0] == 'M' and it[3] and it[3][1] >= 3]
        main_lens = complete_lengths(mains, 528)
        len_lens = complete_lengths(lens_used, 249) if lens_used else [0] * 249
        al_lens = complete_lengths(al_used, 8, 7) if (aligned and al_used) else [3] * 8
        mc, lc, ac = canonical(main_lens), canonical(len_lens), canonical(al_lens)
        bw = self.bw
        bw.put(2 if aligned else 1, 3); bw.put(size, 24)
        if aligned:
            for l in al_lens:
                bw.put(l, 3)
        write_tree(bw, main_lens, self.pmain, 0, 256)
        write_tree(bw, main_lens, self.pmain, 256, 528)
        write_tree(bw, len_lens, self.plen, 0, 249)
        self.pmain, self.plen = main_lens, len_lens
        for it in items:
            bw = self.bw
            if it[0] == 'L':
                bw.put(mc[it[1]], main_lens[it[1]]); self.out.append(it[1])
            else:
                _, ms, ls, foot, length, off = it
                bw.put(mc[ms], main_lens[ms])
                if ls is not None:
                    bw.put(lc[ls], len_lens[ls])
                if foot:
                    v, e = foot
                    if aligned and e >= 3:
                        bw.put(v >> 3, e - 3); bw.put(ac[v & 7], al_lens[v & 7])
                    else:
                        bw.put(v, e)
                assert 0 < off <= len(self.out), (off, len(self.out))
                assert len(self.out) - self.fstart + length <= 32768, 'match crosses a frame'
                for _ in range(length):
                    self.out.append(self.out[-off])
            if self.frame_full():
                self.end_frame()
        self.R = R

def lits(s):
    return [('L', c) for c in (s.encode() if isinstance(s, str) else s)]

rng = random.Random(20261212)
def rnd(n):
    return bytes(rng.randrange(256) for _ in range(n))

vectors = {}

# Uncompressed blocks: odd length (pad byte), then a verbatim block.
s = Stream(); s.uncompressed(b'odd!!'); s.compressed(lits('next'))
s.uncompressed(b'R values', R=[3, 2, 1]); s.compressed([('M', 4, ('R', 0))] + lits('.'))
vectors['uncompressed'] = s.finish()

s = Stream(); s.compressed(lits('Hello, LZX world! Literals only.'))
vectors['verbatim_literals'] = s.finish()

# Fresh offsets, then every repeated-offset slot, long lengths (length tree).
s = Stream()
s.compressed(lits('abcdefghij') + [('M', 4, ('O', 10))] + lits('XY') + [('M', 3, ('O', 5)),
             ('M', 4, ('R', 1)), ('M', 5, ('R', 2)), ('M', 3, ('R', 0)), ('M', 12, ('O', 1)),
             ('M', 9, ('R', 1)), ('M', 20, ('O', 7)), ('M', 257, ('R', 2)), ('M', 2, ('R', 1))]
             + lits('end'))
vectors['repeated_offsets'] = s.finish()

# 128 KiB of data in one uncompressed block over four frames, then matches
# that reach back across frames up to the far end of the window.
s = Stream(); s.uncompressed(rnd(131072))
s.compressed([('M', 257, ('O', 131069)), ('M', 100, ('O', 100000)), ('M', 50, ('O', 40000))]
             + lits('mid') + [('M', 30, ('R', 2)), ('M', 8, ('O', 32769))])
vectors['window_across_frames'] = s.finish()

# Aligned-offset block: footers below, at and above three bits.
s = Stream(); s.uncompressed(rnd(70000))
s.compressed(lits('aligned!') + [('M', 3, ('O', 1)), ('M', 4, ('O', 5)), ('M', 5, ('O', 13)),
             ('M', 6, ('O', 20)), ('M', 7, ('O', 300)), ('M', 40, ('O', 65000)), ('M', 9, ('R', 2)),
             ('M', 10, ('O', 69999)), ('M', 11, ('O', 1234))] + lits('done'), aligned=True)
vectors['aligned_offsets'] = s.finish()

# A verbatim block spanning two frames, then an aligned block whose trees are
# coded against it.
def random_tokens(stream_out_len, total):
    toks = []; made = 0; pos = stream_out_len
    while made < total:
        room = min(32768 - pos % 32768, total - made)
        if room >= 12 and pos > 300 and rng.random() < 0.4:
            length = rng.randrange(3, min(257, room) + 1)
            toks.append(('M', length, ('O', rng.randrange(1, min(pos, 131069) + 1))))
        else:
            length = 1; toks.append(('L', rng.randrange(256)))
        made += length; pos += length
    return toks
s = Stream()
s.compressed(random_tokens(0, 40000))
s.compressed(random_tokens(40000, 3000), aligned=True)
vectors['block_spans_frames'] = s.finish()

# An uncompressed block whose header ends on a word boundary takes 16 bits of
# padding. Tune the bit count with literals of code lengths 1 and 2.
s2 = None
for extra in range(0, 40):
    t = Stream()
    toks = lits('xyz' + 'x' * extra)
    t.compressed(toks)
    if (t.bw.count() + 27) % 16 == 0:
        t.uncompressed(b'after a full pad'); s2 = t; break
assert s2 is not None
vectors['full_word_padding'] = s2.finish()

# An odd uncompressed block that ends on a frame's last byte: its pad byte in
# the same frame, or opening the next one. Both read the same.
for name, nxt in (('odd_block_pad_in_same_frame', False), ('odd_block_pad_in_next_frame', True)):
    s = Stream(); s.compressed(lits('Q'))
    s.uncompressed(bytes((i * 7) & 0xFF for i in range(32767)), pad_in_next_frame=nxt)
    s.compressed(lits('tail') + [('M', 40, ('O', 32000))])
    vectors[name] = s.finish()

print(json.dumps({k: [v[0].hex(), v[1].hex()] for k, v in vectors.items()}))
)PY";

namespace {

// One test case from the writer: the framed compressed bytes, and the output the writer produced
// with its own copy loop while it emitted the tokens.
struct Vector
{
    QByteArray stream;
    QByteArray expected;
};

// Decodes into a buffer of exactly capacity usable bytes and returns the decoder's result: a byte
// count, or -1 on failure. It returns -2 if any guard byte changed, even when the decoder reported
// success.
qint64 decodeInto(const QByteArray& stream, QByteArray& out, qint64 capacity)
{
    // A guard zone behind the capacity shows any write past it.
    out = QByteArray(int(capacity) + 64, char(0x5A));
    // The decoder sees only capacity bytes of room, so a result above capacity or a write into the
    // 64 guard bytes points to a bounds failure inside the decoder.
    const qint64 n = LzxDecoder::decode(reinterpret_cast<const uint8_t*>(stream.constData()),
                                        stream.size(), reinterpret_cast<uint8_t*>(out.data()),
                                        capacity);
    // Only the guard zone is checked; bytes between the result length and the capacity may be left
    // holding anything.
    for (int i = int(capacity); i < out.size(); ++i) {
        if (out[i] != char(0x5A))
            return -2;
    }
    // On failure the whole buffer, guard zone included, is kept as it is, so callers should look
    // only at the return value.
    if (n >= 0)
        out.truncate(int(n));
    return n;
}

// Start offsets of every frame in the stream.
QList<int> frameStarts(const QByteArray& s)
{
    // Each frame header is read as the Python writer lays it out, and no bounds are checked, so
    // the input must be a well-formed stream.
    QList<int> starts;
    int pos = 0;
    while (pos < s.size()) {
        starts << pos;
        const auto* p = reinterpret_cast<const uchar*>(s.constData()) + pos;
        // A leading 0xFF marks a 5-byte header: two big-endian bytes of output size, then two of
        // compressed size. Any other first byte begins a 2-byte big-endian compressed size for a
        // full 32768-byte frame.
        if (p[0] == 0xFF)
            pos += 5 + (p[3] << 8 | p[4]);
        else
            pos += 2 + (p[0] << 8 | p[1]);
    }
    // The end offset is appended, so size() - 1 is the frame count and each cut that lands on a
    // frame boundary shows up in the list.
    starts << s.size();
    return starts;
}

} // namespace

// Qt test suite for LzxDecoder. Every test except publishedUncompressedExample, framingErrors and
// garbageFails needs the vectors that initTestCase loads into m_vectors.
class TestLzxDecoder : public QObject
{
    Q_OBJECT

    QMap<QString, Vector> m_vectors;

private slots:
    void initTestCase()
    {
        // The writer is passed inline with -c and must print a single JSON object that maps each
        // name to [stream hex, expected hex].
        QProcess python;
        python.start(vxltest::python3(), {QStringLiteral("-c"), QString::fromUtf8(kVectorWriter)});
        // Two minutes are allowed, since the writer builds streams of up to 128 KiB bit by bit in
        // pure Python.
        QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject all = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QVERIFY(!all.isEmpty());
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonArray pair = it.value().toArray();
            m_vectors.insert(it.key(), {QByteArray::fromHex(pair.at(0).toString().toLatin1()),
                                        QByteArray::fromHex(pair.at(1).toString().toLatin1())});
        }
        // The writer builds nine vectors, so a different count means it printed something
        // unexpected or a vector went missing.
        QCOMPARE(m_vectors.size(), 9);
    }

    void publishedUncompressedExample()
    {
        // The format's published example ("abc" in one uncompressed block),
        // in a frame of 3 output bytes and 20 compressed bytes.
        const QByteArray stream = QByteArray::fromHex(
            "ff00030014" "00303000" "01000000" "01000000" "01000000" "616263" "00");
        QByteArray out;
        // The capacity is exactly the 3 output bytes, so any overrun lands in the guard zone and
        // makes decodeInto return -2.
        QCOMPARE(decodeInto(stream, out, 3), qint64(3));
        QCOMPARE(out, QByteArray("abc"));
        // declaredSize must report the same 3 bytes that a full decode produces.
        QCOMPARE(LzxDecoder::declaredSize(reinterpret_cast<const uint8_t*>(stream.constData()),
                                          stream.size()),
                 int64_t(3));
    }

    void decodesVectors_data()
    {
        // There is one row per vector name, so new vectors in the writer are picked up with no
        // change here; the truncation and damage tests reuse these rows.
        QTest::addColumn<QString>("name");
        for (const QString& name : m_vectors.keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void decodesVectors()
    {
        QFETCH(QString, name);
        const Vector& v = m_vectors[name];
        QByteArray out;
        // With capacity equal to the expected size, the output must fill the buffer exactly and
        // leave the guard zone alone.
        QCOMPARE(decodeInto(v.stream, out, v.expected.size()), qint64(v.expected.size()));
        QVERIFY(out == v.expected);
        // Room to spare changes nothing; one byte too few fails.
        QCOMPARE(decodeInto(v.stream, out, v.expected.size() + 1000), qint64(v.expected.size()));
        QVERIFY(out == v.expected);
        // One byte short, the decoder must report -1. A partial count or -2 from writing past the
        // limit both fail this check.
        QCOMPARE(decodeInto(v.stream, out, v.expected.size() - 1), qint64(-1));
        // The declared size must equal the real decoded length for every vector, including those
        // spread over several frames.
        QCOMPARE(LzxDecoder::declaredSize(reinterpret_cast<const uint8_t*>(v.stream.constData()),
                                          v.stream.size()),
                 int64_t(v.expected.size()));
    }

    void vectorsCoverTheirFeatures()
    {
        // Guards the vectors themselves: the spanning cases span frames.
        QVERIFY(frameStarts(m_vectors["window_across_frames"].stream).size() - 1 >= 5);
        // 40000 plus 3000 output bytes give 43000, which splits into a full 32768-byte frame and
        // one of 10232, so exactly two frames.
        QCOMPARE(frameStarts(m_vectors["block_spans_frames"].stream).size() - 1, 2);
    }

    void terminatorEndsTheStream()
    {
        const Vector& v = m_vectors["verbatim_literals"];
        QByteArray out;
        // The two zero bytes form a header whose compressed size is zero. The decoder must stop
        // there and ignore the trailing text rather than read it as another frame.
        QCOMPARE(decodeInto(v.stream + QByteArray(2, '\0') + QByteArray("junk after the end"), out,
                            v.expected.size()),
                 qint64(v.expected.size()));
        QVERIFY(out == v.expected);
        // An empty stream is a valid stream with no frames and decodes to zero bytes.
        QCOMPARE(decodeInto(QByteArray(), out, 10), qint64(0));
    }

    void truncatedStreamsFail_data()
    {
        decodesVectors_data();
    }
    void truncatedStreamsFail()
    {
        QFETCH(QString, name);
        const Vector& v = m_vectors[name];
        const QList<int> starts = frameStarts(v.stream);
        // Long streams are cut every 97 bytes to keep run time down, so some frame boundaries in
        // them are never tried.
        const int step = v.stream.size() > 4000 ? 97 : 1;
        for (int cut = 1; cut < v.stream.size(); cut += step) {
            QByteArray out;
            const qint64 n = decodeInto(v.stream.left(cut), out, v.expected.size());
            // A cut on a frame boundary leaves whole frames, which must decode to a prefix of the
            // expected output; the capacity is the full size, so the shorter result is not a
            // capacity failure.
            if (starts.contains(cut)) {
                // Cut between frames: a shorter, whole stream.
                QVERIFY(n >= 0 && n < v.expected.size());
                QVERIFY(v.expected.startsWith(out));
            } else {
                // Every cut inside a frame must fail cleanly with -1. A partial count, or -2 from
                // the guard check, fails the test.
                QVERIFY2(n == -1, qPrintable(QStringLiteral("cut at %1 gave %2").arg(cut).arg(n)));
            }
        }
    }

    void damagedStreamsStayInBounds_data()
    {
        decodesVectors_data();
    }
    void damagedStreamsStayInBounds()
    {
        QFETCH(QString, name);
        const Vector& v = m_vectors[name];
        // A fixed seed makes each round's damage the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator rng(1234);
        // Large vectors get fewer rounds, since each decode of them costs far more.
        const int rounds = v.stream.size() > 4000 ? 60 : 600;
        for (int round = 0; round < rounds; ++round) {
            QByteArray damaged = v.stream;
            // Each round overwrites one to four random bytes, which may hit frame headers or
            // bitstream data.
            const int flips = 1 + int(rng.bounded(4));
            for (int i = 0; i < flips; ++i)
                damaged[int(rng.bounded(damaged.size()))] = char(rng.bounded(256));
            QByteArray out;
            const qint64 n = decodeInto(damaged, out, v.expected.size());
            // Damaged input may decode to wrong bytes; only the result range is checked. A -2
            // guard hit fails, because it is below -1.
            QVERIFY(n >= -1 && n <= v.expected.size());
        }
    }

    void garbageFails()
    {
        QRandomGenerator rng(99);
        int failures = 0;
        for (int round = 0; round < 300; ++round) {
            // Sizes from 1 to 2999 bytes; each round is filled with random bytes before the header
            // is patched.
            QByteArray junk(int(rng.bounded(1, 3000)), Qt::Uninitialized);
            for (char& c : junk)
                c = char(rng.bounded(256));
            // Give it a well-formed frame header so the bitstream is reached.
            const int body = junk.size() - 2;
            // The header is a 2-byte big-endian compressed size that covers the rest of the
            // buffer. For a 3000-byte buffer the body is 2998, so the first byte is 11, well below
            // the 0xFF marker.
            junk[0] = char(body >> 8);
            junk[1] = char(body);
            QByteArray out;
            // A capacity of 40000 is more than one full frame can produce, so most failures have
            // to come from the bitstream rather than the capacity.
            const qint64 n = decodeInto(junk, out, 40000);
            QVERIFY(n >= -1 && n <= 40000);
            failures += n == -1;
        }
        // Random bits can still form a valid tiny stream now and then, so up to ten of the 300
        // rounds may succeed.
        QVERIFY(failures > 290);
    }

    void e8TranslationIsRefused()
    {
        // Header bit 1 (E8 translation) followed by an otherwise valid block.
        QByteArray stream = m_vectors["verbatim_literals"].stream;
        // verbatim_literals is a single short frame with a 5-byte header, so the bitstream begins
        // at byte 5. Its first little-endian word has its high byte at index 6, and 0x80 there
        // sets the first bit read, the E8 flag.
        stream[6] = char(uchar(stream[6]) | 0x80); // first word's top bit, little-endian
        QByteArray out;
        // The text is 32 bytes and the capacity is 100, so the -1 can only come from refusing the
        // E8 flag.
        QCOMPARE(decodeInto(stream, out, 100), qint64(-1));
    }

    void framingErrors_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("frame runs past the end") << QByteArray::fromHex("0010aabbcc");
        QTest::newRow("short 0xFF header") << QByteArray::fromHex("ff0001");
        QTest::newRow("output size above a frame") << QByteArray::fromHex("ff80010002aaaa");
        QTest::newRow("lone byte") << QByteArray::fromHex("05");
    }
    void framingErrors()
    {
        QFETCH(QByteArray, stream);
        QByteArray out;
        // The capacity of 70000 is far above any of these frames, so each -1 has to come from the
        // framing rather than the output limit.
        QCOMPARE(decodeInto(stream, out, 70000), qint64(-1));
        // declaredSize must reject the same malformed framing without decoding any of it.
        QCOMPARE(LzxDecoder::declaredSize(reinterpret_cast<const uint8_t*>(stream.constData()),
                                          stream.size()),
                 int64_t(-1));
    }
};

VXL_TEST_MAIN(TestLzxDecoder)
#include "tst_lzxdecoder.moc"
