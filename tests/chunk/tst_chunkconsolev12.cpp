#include "chunk/blockstate.h"
#include "chunk/chunkconsolecodec.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/nibblearray.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkconsolev12 {

namespace {

QByteArray be16(quint16 v) { return uint16ToBytes(v, false); }
QByteArray le16(quint16 v) { return uint16ToBytes(v, true); }
QByteArray be32(quint32 v) { return uint32ToBytes(v, false); }
QByteArray be64(quint64 v) { return uint64ToBytes(v, false); }

// One section of a hand-made block region: 64 words, the data area, zero
// bytes up to a multiple of 256.
QByteArray section(const QVector<quint16>& words, const QByteArray& area)
{
    QByteArray out;
    for (quint16 w : words)
        out += le16(w);
    out += area;
    out += QByteArray(256 - out.size() % 256, '\0');
    return out;
}

// A whole version-12 chunk: header, region (sections placed at the given
// offsets with the given length bytes), zero light, tail.
QByteArray chunkBytes(const QByteArray& region, const QVector<quint16>& offsets, const QVector<quint8>& lengths,
                      int regionLength = -1)
{
    QByteArray out = be16(12) + be32(quint32(-4)) + be32(9) + be64(5) + be64(6);
    out += le16(quint16(regionLength < 0 ? region.size() : regionLength));
    for (int s = 0; s < 16; ++s)
        out += be16(offsets.value(s));
    for (int s = 0; s < 16; ++s)
        out += char(lengths.value(s));
    out += region;
    for (int l = 0; l < 4; ++l)
        out += be32(0) + QByteArray(128, char(0x80));
    TagCompound trailing;
    trailing.appendNew(QSharedPointer<Tag>(new TagInt("T", 1)));
    out += QByteArray(256, 'h') + be16(0x07FE) + QByteArray(256, 'b') + NBTParser(false).serialize(&trailing);
    return out;
}

quint16 valueAt(const QByteArray& array, int x, int z, int y)
{
    return readUInt16(array, 2 * ((x * 16 + z) * 256 + y), true);
}

void setValue(QByteArray& array, int x, int z, int y, quint16 value)
{
    vxlbytes::store<quint16>(array.data() + 2 * ((x * 16 + z) * 256 + y), value, true);
}

// Chunk coordinates of position m of cell (i, j, k) in section s.
void cellPosition(int s, int i, int j, int k, int m, int& x, int& z, int& y)
{
    x = 4 * i + (m >> 4);
    z = 4 * j + ((m >> 2) & 3);
    y = 16 * s + 4 * k + (m & 3);
}

TagCompound* levelOf(Chunk& chunk)
{
    return static_cast<TagCompound*>(Chunk::findTag(chunk.root, "Level", Tag::COMPOUND));
}

TagByteArray* arrayOf(Chunk& chunk, const char* name)
{
    return static_cast<TagByteArray*>(Chunk::findTag(levelOf(chunk), name, Tag::BYTE_ARRAY));
}

// Section s of a serialised chunk: its start in the bytes and its length.
int sectionAt(const QByteArray& bytes, int s)
{
    return 76 + readUInt16(bytes, 28 + 2 * s, false);
}

// The independent decoder, written from the format description in python3.
// Prints JSON: header fields, D, offsets and lengths, and the arrays in x, z,
// y order (Blocks and Liquid as little-endian 16-bit values, one nibble
// value per byte for the light).
const char* const kOracle = R"PY(
import json, struct, sys
d = open(sys.argv[1], 'rb').read()
def at(x, z, y): return (x * 16 + z) * 256 + y
ver = struct.unpack('>H', d[0:2])[0]
xpos, zpos = struct.unpack('>ii', d[2:10])
last, inhabited = struct.unpack('>qq', d[10:26])
region = struct.unpack('<H', d[26:28])[0]
offsets = struct.unpack('>16H', d[28:60])
lengths = list(d[60:76])
blocks = [0] * 65536
liquid = [0] * 65536
def indices(at_, b):
    planes = [int.from_bytes(d[at_ + 8 * p:at_ + 8 * p + 8], 'big') for p in range(b)]
    return [sum(((planes[p] >> (63 - m)) & 1) << p for p in range(b)) for m in range(64)]
for s in range(16):
    if lengths[s] == 0:
        continue
    base = 76 + offsets[s]
    for i in range(4):
        for j in range(4):
            for k in range(4):
                n = i * 16 + j * 4 + k
                w = struct.unpack('<H', d[base + 2 * n:base + 2 * n + 2])[0]
                t, v = w >> 12, w & 0xFFF
                cell = base + 128 + 4 * v
                vals, liq = [0] * 64, [0] * 64
                if t == 0:
                    vals = [v] * 64
                elif 2 <= t <= 9:
                    b = t // 2
                    pal = struct.unpack('<%dH' % (1 << b), d[cell:cell + 2 * (1 << b)])
                    planes = cell + 2 * (1 << b)
                    vals = [pal[q] for q in indices(planes, b)]
                    if t % 2 == 1:
                        liq = [pal[q] for q in indices(planes + 8 * b, b)]
                elif t in (14, 15):
                    vals = list(struct.unpack('<64H', d[cell:cell + 128]))
                    if t == 15:
                        liq = list(struct.unpack('<64H', d[cell + 128:cell + 256]))
                for m in range(64):
                    x, z, y = 4 * i + m // 16, 4 * j + (m // 4) % 4, 16 * s + 4 * k + m % 4
                    blocks[at(x, z, y)] = vals[m]
                    liquid[at(x, z, y)] = liq[m]
p = 76 + region
def layers():
    global p
    arr = bytearray(65536)
    for h in range(2):
        count = struct.unpack('>I', d[p:p + 4])[0]
        index = d[p + 4:p + 132]
        for y in range(128):
            b = index[y]
            if b == 0x80 or b > 0x81:
                continue
            for m in range(256):
                if b == 0x81:
                    arr[at(m // 16, m % 16, 128 * h + y)] = 15
                else:
                    page = p + 132 + 128 * b
                    arr[at(m // 16, m % 16, 128 * h + y)] = (d[page + m // 2] >> (4 * (m % 2))) & 15
        p += 132 + 128 * count
    return arr
sky = layers()
light = layers()
print(json.dumps({'version': ver, 'xPos': xpos, 'zPos': zpos, 'lastUpdate': last, 'inhabited': inhabited,
                  'region': region, 'offsets': offsets, 'lengths': lengths,
                  'blocks': struct.pack('<65536H', *blocks).hex(), 'liquid': struct.pack('<65536H', *liquid).hex(),
                  'sky': sky.hex(), 'blockLight': light.hex(), 'heightMap': d[p:p + 256].hex(),
                  'flags': struct.unpack('>H', d[p + 256:p + 258])[0], 'biomes': d[p + 258:p + 514].hex(),
                  'nbtAt': p + 514}))
)PY";

// A stored chunk whose sections `filled` hold random cells: by number of
// distinct values 1, 2, 3-4, 5-16 or 17 and more, values of the whole
// 16-bit range (so waterlogged ones too), liquid in some cells of those
// sections. The other sections stay all zero. Light, height map and biomes
// are random.
std::unique_ptr<ChunkConsoleV12> randomChunk(quint32 seed, QVector<int> filled)
{
    QRandomGenerator rng(seed);
    auto chunk = std::make_unique<ChunkConsoleV12>(3, int(rng.bounded(100)) - 50, 1, 3);
    chunk->store();
    QByteArray& blocks = chunk->blocks->data;
    QByteArray& liquid = chunk->liquid->data;
    for (int s : filled) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) {
                    const int kind = int(rng.bounded(5));
                    int distinct = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 3 + int(rng.bounded(2))
                                 : kind == 3 ? 5 + int(rng.bounded(12)) : 17 + int(rng.bounded(48));
                    quint16 values[64];
                    for (int v = 0; v < distinct; ++v) {
                        bool fresh;
                        do {
                            // Mostly small values; some above 4095.
                            values[v] = quint16(rng.bounded(4) == 0 ? rng.bounded(65536) : rng.bounded(4096));
                            fresh = true;
                            for (int w = 0; w < v; ++w)
                                fresh = fresh && values[w] != values[v];
                        } while (!fresh);
                    }
                    const bool withLiquid = rng.bounded(3) == 0;
                    // Few liquid values, so that palette cells with liquid
                    // (types 3, 5, 7, 9) come up as well as raw ones.
                    const quint16 liquids[3] = {0x0080, 0x00A0, quint16(1 + rng.bounded(65535))};
                    for (int m = 0; m < 64; ++m) {
                        int x, z, y;
                        cellPosition(s, i, j, k, m, x, z, y);
                        setValue(blocks, x, z, y, m < distinct ? values[m] : values[rng.bounded(distinct)]);
                        if (withLiquid && rng.bounded(4) == 0)
                            setValue(liquid, x, z, y, liquids[rng.bounded(3)]);
                    }
                }
        // Liquid is only kept in sections with a block: make sure of one.
        setValue(blocks, 0, 0, 16 * s, 0x0011);
    }
    for (TagByteArray* array : {chunk->skyLight, chunk->blockLight}) {
        for (int y = 0; y < 256; ++y) {
            const int mode = int(rng.bounded(3));
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z)
                    setNibbleAt(array->data.data(), ChunkConsoleCodec::blockIndex(x, z, y),
                                                 mode == 0 ? 0 : mode == 1 ? 15 : quint8(rng.bounded(16)));
        }
    }
    for (int c = 0; c < 256; ++c) {
        chunk->heightMap->data[c] = char(rng.bounded(256));
        chunk->biomes->data[c] = char(rng.bounded(256));
    }
    chunk->inhabitedTime->value = qint64(rng.generate64());
    return chunk;
}

void compareArrays(Chunk& a, Chunk& b)
{
    for (const char* name : {"Blocks", "Liquid", "SkyLight", "BlockLight", "HeightMap", "Biomes"}) {
        TagByteArray* x = arrayOf(a, name);
        TagByteArray* y = arrayOf(b, name);
        QVERIFY2(x && y, name);
        QVERIFY2(x->data == y->data, name);
    }
}

// A stored chunk whose section 0 holds `cell` (64 block values and 64
// liquid values in position order) in cell 0 and air elsewhere.
std::unique_ptr<ChunkConsoleV12> oneCell(const QVector<quint16>& cellBlocks, const QVector<quint16>& cellLiquid)
{
    auto chunk = std::make_unique<ChunkConsoleV12>(0, 0, 0, 2);
    chunk->store();
    for (int m = 0; m < 64; ++m) {
        int x, z, y;
        cellPosition(0, 0, 0, 0, m, x, z, y);
        setValue(chunk->blocks->data, x, z, y, cellBlocks.value(m));
        setValue(chunk->liquid->data, x, z, y, cellLiquid.value(m));
    }
    return chunk;
}

} // namespace

class TestChunkConsoleV12 : public QObject
{
    Q_OBJECT
private slots:
    // Short inputs and a region length past the end give an empty root.
    void shortInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = chunkBytes(QByteArray(), {}, {});
        QTest::newRow("25 bytes") << whole.left(25);
        QTest::newRow("27 bytes") << whole.left(27);
        QTest::newRow("D past the end") << chunkBytes(QByteArray(), {}, {}, 0xFFFF);
        QTest::newRow("light cut") << whole.left(76 + 100);
        QTest::newRow("biomes cut") << whole.left(76 + 4 * 132 + 300);
    }
    void shortInput()
    {
        QFETCH(QByteArray, bytes);
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 4, bytes));
        QVERIFY(chunk);
        QCOMPARE(int(chunk->format), int(CONSOLE_V12));
        QCOMPARE(chunk->root->childCount, 0);
        QVERIFY(!chunk->blockAt(0, 0, 0));
        QVERIFY(chunk->serialize().isEmpty());
    }

    // Hand-made region: D little-endian, offsets big-endian. Section 3 at
    // offset 0 has the uniform word 0x0050 in cell (1, 2, 3) and the unused
    // type 1 in cell 0; section 5 at offset 256 (bytes 01 00) holds palette
    // cells; section 6 has length 0 but points at section 3's data.
    void readRegion()
    {
        QVector<quint16> words3(64, 0);
        words3[1 * 16 + 2 * 4 + 3] = 0x0050;
        words3[0] = 0x1000;
        QVector<quint16> words5(64, 0);
        QByteArray area5;
        // Cell 0: b = 1, palette 0x10 0x20; positions 0 and 63 take index 1.
        words5[0] = 0x2000;
        area5 += le16(0x10) + le16(0x20) + QByteArray("\x80\x00\x00\x00\x00\x00\x00\x01", 8);
        // Cell 1 (y 84-87): b = 2 with liquid (type 5) at offset 12 (v 3):
        // blocks all index 0, liquid 0x80 at position 5 and 0 elsewhere.
        words5[1] = quint16(0x5000 | 3);
        area5 += le16(0x10) + le16(0x80) + le16(0) + le16(0xFFFF) + QByteArray(16, '\0');
        area5 += QByteArray("\x04\x00\x00\x00\x00\x00\x00\x00", 8) + QByteArray("\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
        // Cell 2 (y 88-91): raw with liquid (type 15) at offset 52 (v 13).
        words5[2] = quint16(0xF000 | 13);
        for (int m = 0; m < 64; ++m)
            area5 += le16(quint16(0x100 + m));
        for (int m = 0; m < 64; ++m)
            area5 += le16(quint16(m % 2 ? 0x80 : 0));
        // Cell 3 (y 92-95): b = 3 (type 6) at offset 308 (v 77): palette
        // 1..8; position m takes index m % 8: plane p has bit p of it.
        words5[3] = quint16(0x6000 | 77);
        for (int p = 0; p < 8; ++p)
            area5 += le16(quint16(1 + p));
        for (int p = 0; p < 3; ++p) {
            quint64 plane = 0;
            for (int m = 0; m < 64; ++m)
                plane |= quint64(((m % 8) >> p) & 1) << (63 - m);
            area5 += be64(plane);
        }
        const QByteArray s3 = section(words3, QByteArray());
        const QByteArray s5 = section(words5, area5);
        QCOMPARE(s3.size(), 256);
        QVector<quint16> offsets(16, 0);
        QVector<quint8> lengths(16, 0);
        offsets[5] = 256;
        lengths[3] = 1;
        lengths[5] = quint8(s5.size() / 256);
        const QByteArray bytes = chunkBytes(s3 + s5, offsets, lengths);
        QCOMPARE(s5.size(), 512);
        QCOMPARE(bytes.mid(26, 2), QByteArray("\x00\x03", 2)); // D = 768, little-endian
        QCOMPARE(bytes.mid(28 + 10, 2), QByteArray("\x01\x00", 2));

        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 2, bytes));
        QVERIFY(chunk);
        QVERIFY(levelOf(*chunk));
        const QByteArray blocks = arrayOf(*chunk, "Blocks")->data;
        const QByteArray liquid = arrayOf(*chunk, "Liquid")->data;
        QCOMPARE(blocks.size(), 131072);
        for (int m = 0; m < 64; ++m) {
            int x, z, y;
            cellPosition(3, 1, 2, 3, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16(0x50));
            cellPosition(3, 0, 0, 0, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16(0)); // type 1: unused
            cellPosition(6, 1, 2, 3, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16(0)); // length 0: empty
            cellPosition(5, 0, 0, 0, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16((m == 0 || m == 63) ? 0x20 : 0x10));
            cellPosition(5, 0, 0, 1, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16(0x10));
            QCOMPARE(valueAt(liquid, x, z, y), quint16(m == 5 ? 0x80 : 0));
            cellPosition(5, 0, 0, 2, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16(0x100 + m));
            QCOMPARE(valueAt(liquid, x, z, y), quint16(m % 2 ? 0x80 : 0));
            cellPosition(5, 0, 0, 3, m, x, z, y);
            QCOMPARE(valueAt(blocks, x, z, y), quint16(1 + m % 8));
        }
        std::unique_ptr<BlockState> state(chunk->blockAt(4, 8, 60));
        QCOMPARE(state->numericId(), 5);
        QCOMPARE(int(state->numericData()), 0);
        TagCompound* level = levelOf(*chunk);
        QCOMPARE(Chunk::intValue(level, "T", 0), 1);
        QCOMPARE(Chunk::intValue(level, "xPos", 0), -4);
        auto* inhabited = static_cast<TagLong*>(Chunk::findTag(level, "InhabitedTime", Tag::LONG));
        QVERIFY(inhabited);
        QCOMPARE(inhabited->value, qint64(6));
    }

    // The writer's cell encodings.
    void cellsWritten_data()
    {
        QTest::addColumn<QVector<quint16>>("cellBlocks");
        QTest::addColumn<QVector<quint16>>("cellLiquid");
        QTest::addColumn<quint16>("word");
        QTest::addColumn<QByteArray>("cellData");

        QVector<quint16> two(64, 0x0010);
        two[0] = two[63] = 0x0020;
        // Position 0 holds 0x20 first: palette 20 00 10 00, positions 1-62
        // take index 1: bits 0111...1110 most significant first.
        QTest::newRow("two values") << two << QVector<quint16>() << quint16(0x2000)
                                    << (le16(0x20) + le16(0x10) + QByteArray("\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 8));
        QVector<quint16> split(64, 0x0010);
        for (int m = 32; m < 64; ++m)
            split[m] = 0x0020;
        QTest::newRow("0x0010 then 0x0020") << split << QVector<quint16>() << quint16(0x2000)
                                            << QByteArray("\x10\x00\x20\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
        QTest::newRow("one waterlogged value") << QVector<quint16>(64, 0x8010) << QVector<quint16>() << quint16(0x2000)
                                               << (le16(0x8010) + le16(0) + QByteArray(8, '\0'));
        QVector<quint16> three(64, 0x0030);
        three[1] = 0x0031;
        three[2] = 0x0032;
        QByteArray threeData = le16(0x30) + le16(0x31) + le16(0x32) + le16(0xFFFF);
        threeData += QByteArray("\x40\x00\x00\x00\x00\x00\x00\x00", 8) + QByteArray("\x20\x00\x00\x00\x00\x00\x00\x00", 8);
        QTest::newRow("three values") << three << QVector<quint16>() << quint16(0x4000) << threeData;
        QVector<quint16> liquid(64, 0);
        liquid[5] = 0x0080;
        QByteArray liquidData = le16(0x10) + le16(0x80) + le16(0) + le16(0xFFFF) + QByteArray(16, '\0');
        liquidData += QByteArray("\x04\x00\x00\x00\x00\x00\x00\x00", 8) + QByteArray("\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
        QTest::newRow("liquid in one position") << QVector<quint16>(64, 0x0010) << liquid << quint16(0x5000)
                                                << liquidData;
        QVector<quint16> raw(64);
        QByteArray rawData;
        for (int m = 0; m < 64; ++m) {
            raw[m] = quint16(0x200 + m);
            rawData += le16(raw[m]);
        }
        QTest::newRow("raw") << raw << QVector<quint16>() << quint16(0xE000) << rawData;
        QTest::newRow("raw with liquid") << raw << liquid << quint16(0xF000)
                                         << (rawData + QByteArray(10, '\0') + le16(0x80) + QByteArray(116, '\0'));
    }
    void cellsWritten()
    {
        QFETCH(QVector<quint16>, cellBlocks);
        QFETCH(QVector<quint16>, cellLiquid);
        QFETCH(quint16, word);
        QFETCH(QByteArray, cellData);
        std::unique_ptr<ChunkConsoleV12> chunk = oneCell(cellBlocks, cellLiquid);
        const QByteArray bytes = chunk->serialize();
        QVERIFY(!bytes.isEmpty());
        const int s0 = sectionAt(bytes, 0);
        QCOMPARE(s0, 76);
        QCOMPARE(readUInt16(bytes, s0, true), word); // cell 0, data offset 0
        QCOMPARE(bytes.mid(s0 + 128, cellData.size()), cellData);
        for (int n = 1; n < 64; ++n)
            QCOMPARE(readUInt16(bytes, s0 + 2 * n, true), quint16(0)); // uniform air
        // Padding to a multiple of 256, at least one byte.
        const int total = 128 + cellData.size();
        const int length = total + 256 - total % 256;
        QCOMPARE(int(quint8(bytes.at(60))), length / 256);
        QCOMPARE(readUInt16(bytes, 26, true), quint16(length));
        QCOMPARE(bytes.mid(s0 + total, length - total), QByteArray(length - total, '\0'));
        for (int s = 1; s < 16; ++s) {
            QCOMPARE(int(bytes.at(60 + s)), 0);
            QCOMPARE(int(readUInt16(bytes, 28 + 2 * s, false)), length);
        }

        std::unique_ptr<Chunk> back(createChunk(0, 0, 0, 2, bytes));
        QVERIFY(levelOf(*back));
        compareArrays(*chunk, *back);
    }

    // A section whose words and data fill exactly 256 bytes gets 256 more
    // (512 in all, length byte 2); the next section's offset follows it,
    // big-endian.
    void sectionPadding()
    {
        QVector<quint16> raw(64);
        for (int m = 0; m < 64; ++m)
            raw[m] = quint16(0x300 + m);
        std::unique_ptr<ChunkConsoleV12> chunk = oneCell(raw, {});
        chunk->setBlock(0, 0, 16, BlockState(1, 0)); // section 1: one two-value cell
        const QByteArray bytes = chunk->serialize();
        QCOMPARE(int(bytes.at(60)), 2);
        QCOMPARE(bytes.mid(28 + 2, 2), QByteArray("\x02\x00", 2)); // section 1 at 512
        QCOMPARE(bytes.mid(76 + 256, 256), QByteArray(256, '\0'));
        QCOMPARE(int(bytes.at(61)), 1);
        QCOMPARE(bytes.mid(26, 2), le16(768));
    }

    // Block values: 0x8055 reads as id 5, data 5, waterlogged, and writing
    // that state back gives 0x8055 with water in Liquid; waterlogged 2 is a
    // plain block and leaves Liquid alone.
    void blockAccess()
    {
        ChunkConsoleV12 chunk(0, 0, 0, 2);
        chunk.store();
        setValue(chunk.blocks->data, 15, 15, 200, 0x8055);
        std::unique_ptr<BlockState> state(chunk.blockAt(-1, -1, 200));
        QVERIFY(state);
        QCOMPARE(state->numericId(), 5);
        QCOMPARE(int(state->numericData()), 5);
        QCOMPARE(int(state->waterlogged), 1);
        QCOMPARE(state->version, 12);
        chunk.setBlock(3, 4, 5, *state);
        QCOMPARE(valueAt(chunk.blocks->data, 3, 4, 5), quint16(0x8055));
        QCOMPARE(valueAt(chunk.liquid->data, 3, 4, 5), quint16(0x0080));

        setValue(chunk.liquid->data, 3, 4, 6, 0x1234);
        BlockState plain(300, 255);
        plain.waterlogged = 2;
        chunk.setBlock(3, 4, 6, plain);
        QCOMPARE(valueAt(chunk.blocks->data, 3, 4, 6), quint16(300 * 16));
        QCOMPARE(valueAt(chunk.liquid->data, 3, 4, 6), quint16(0x1234));
        std::unique_ptr<BlockState> big(chunk.blockAt(3, 4, 6));
        QCOMPARE(big->numericId(), 300);
        QCOMPARE(int(big->waterlogged), 0);

        QVERIFY(!chunk.blockAt(0, 0, 256));
        QVERIFY(!chunk.blockAt(0, 0, -1));
        chunk.setBlock(0, 0, 7, BlockState::fromName("stone", 0));
        QCOMPARE(valueAt(chunk.blocks->data, 0, 0, 7), quint16(0));
        chunk.liquid->data.chop(2);
        chunk.setBlock(0, 0, 7, BlockState(1, 1));
        QCOMPARE(valueAt(chunk.blocks->data, 0, 0, 7), quint16(0)); // a damaged array stops the write
    }

    // serialize refuses trees it cannot write; an empty stored chunk is 1139
    // bytes: no sections, empty light, the tail with TileTicks.
    void serializeShapes()
    {
        ChunkConsoleV12 chunk(1, 2, 0, 3);
        chunk.store();
        const QByteArray bytes = chunk.serialize();
        QCOMPARE(bytes.size(), 1139);
        QCOMPARE(readUInt16(bytes, 0, false), quint16(12));
        QCOMPARE(bytes.mid(26, 50), QByteArray(50, '\0'));
        for (int l = 0; l < 4; ++l) {
            QCOMPARE(readUInt32(bytes, 76 + 132 * l, false), quint32(0));
            QCOMPARE(bytes.mid(76 + 132 * l + 4, 128), QByteArray(128, char(0x80)));
        }
        QCOMPARE(bytes.mid(76 + 528 + 256, 2), QByteArray("\x07\xFE", 2));

        auto* version = static_cast<TagByte*>(Chunk::findTag(chunk.level, "Version", Tag::BYTE));
        version->value = 11;
        QVERIFY(chunk.serialize().isEmpty());
        version->value = 12;
        chunk.level->appendNew(QSharedPointer<Tag>(new TagByteArray("Data", 10))); // not special here
        std::unique_ptr<Chunk> back(createChunk(0, 0, 0, 3, chunk.serialize()));
        QVERIFY(Chunk::findTag(levelOf(*back), "Data", Tag::BYTE_ARRAY));
        chunk.liquid->data.chop(1);
        QVERIFY(chunk.serialize().isEmpty());
    }

    // A block region of 65536 bytes or more cannot be described by the
    // 16-bit length and offsets: serialize gives nothing rather than a chunk
    // the console cannot read.
    void regionTooLarge()
    {
        auto chunk = std::make_unique<ChunkConsoleV12>(0, 0, 0, 2);
        chunk->store();
        // Four sections of raw cells with liquid: 4 * (128 + 64 * 256 + 128)
        // = 66560 bytes. Three fit.
        for (int s = 0; s < 4; ++s)
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z)
                    for (int y = 16 * s; y < 16 * s + 16; ++y) {
                        setValue(chunk->blocks->data, x, z, y, quint16(1 + x * 16 + z + y * 256));
                        setValue(chunk->liquid->data, x, z, y, quint16(1 + y));
                    }
        QVERIFY(chunk->serialize().isEmpty());
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = 48; y < 64; ++y)
                    setValue(chunk->blocks->data, x, z, y, 0);
        const QByteArray bytes = chunk->serialize();
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(int(readUInt16(bytes, 26, true)), 3 * 16640);
        std::unique_ptr<Chunk> back(createChunk(0, 0, 0, 2, bytes));
        QCOMPARE(valueAt(arrayOf(*back, "Blocks")->data, 2, 3, 40), quint16(1 + 2 * 16 + 3 + 40 * 256));
    }

    // Property: random sections survive serialize then read.
    void roundTrip_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QVector<int>>("filled");
        QTest::newRow("low sections") << 11u << QVector<int>{0, 1, 2, 3, 4};
        QTest::newRow("scattered") << 12u << QVector<int>{1, 5, 9, 15};
        QTest::newRow("top and bottom") << 13u << QVector<int>{0, 7, 8, 15};
        QTest::newRow("middle") << 14u << QVector<int>{6, 7, 8, 9, 10, 11};
    }
    void roundTrip()
    {
        QFETCH(quint32, seed);
        QFETCH(QVector<int>, filled);
        std::unique_ptr<ChunkConsoleV12> chunk = randomChunk(seed, filled);
        const QByteArray bytes = chunk->serialize();
        QVERIFY(!bytes.isEmpty());
        std::unique_ptr<Chunk> back(createChunk(chunk->x, chunk->z, 1, 3, bytes));
        QVERIFY(back);
        QVERIFY(levelOf(*back));
        compareArrays(*chunk, *back);
        QCOMPARE(back->version(), 12);
        QCOMPARE(back->serialize(), bytes); // one trailing tag: the order cannot differ
    }

    // The layout checked by the python3 decoder.
    void independentDecoder()
    {
        std::unique_ptr<ChunkConsoleV12> chunk = randomChunk(2024, {0, 3, 4, 10, 15});
        chunk->inhabitedTime->value = 123456789012; // exact in a JSON number
        const QByteArray bytes = chunk->serialize();
        QVERIFY(!bytes.isEmpty());
        const QString path = vxltest::makeTempDir("v12oracle") + "/chunk.bin";
        QVERIFY(vxltest::writeFile(path, bytes));
        QProcess python;
        python.start(vxltest::python3(), {"-c", kOracle, path});
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(o.value("version").toInt(), 12);
        QCOMPARE(o.value("xPos").toInt(), 3);
        QCOMPARE(o.value("zPos").toInt(), chunk->z);
        QCOMPARE(o.value("flags").toInt(), 2046);
        QCOMPARE(o.value("inhabited").toDouble(), 123456789012.0);
        QCOMPARE(QByteArray::fromHex(o.value("blocks").toString().toLatin1()), chunk->blocks->data);
        QCOMPARE(QByteArray::fromHex(o.value("liquid").toString().toLatin1()), chunk->liquid->data);
        QCOMPARE(QByteArray::fromHex(o.value("heightMap").toString().toLatin1()), chunk->heightMap->data);
        QCOMPARE(QByteArray::fromHex(o.value("biomes").toString().toLatin1()), chunk->biomes->data);
        const QByteArray sky = QByteArray::fromHex(o.value("sky").toString().toLatin1());
        const QByteArray light = QByteArray::fromHex(o.value("blockLight").toString().toLatin1());
        int mismatches = 0;
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = 0; y < 256; ++y) {
                    const int i = ChunkConsoleCodec::blockIndex(x, z, y);
                    const int o3 = (x * 16 + z) * 256 + y;
                    mismatches += int(sky.at(o3)) != nibbleAt(chunk->skyLight->data.constData(), i);
                    mismatches += int(light.at(o3)) != nibbleAt(chunk->blockLight->data.constData(), i);
                }
        QCOMPARE(mismatches, 0);
        // Sections lie back to back in the region, each its length byte's
        // multiple of 256; empty ones have length 0.
        const QJsonArray offsets = o.value("offsets").toArray();
        const QJsonArray lengths = o.value("lengths").toArray();
        int end = 0;
        for (int s = 0; s < 16; ++s) {
            QCOMPARE(offsets.at(s).toInt(), end);
            end += 256 * lengths.at(s).toInt();
            QCOMPARE(lengths.at(s).toInt() != 0, (QVector<int>{0, 3, 4, 10, 15}).contains(s));
        }
        QCOMPARE(o.value("region").toInt(), end);
        std::unique_ptr<TagCompound> trailing(NBTParser(false).parse(bytes, o.value("nbtAt").toInt()));
        QVERIFY(trailing);
        QVERIFY(Chunk::findTag(trailing.get(), "TileTicks", Tag::LIST));
    }

    // Section offsets and cell offsets that reach past the chunk make the
    // read fail with an empty root.
    void damagedInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QVector<quint16> offsets(16, 0);
        QVector<quint8> lengths(16, 0);
        lengths[2] = 1;
        offsets[2] = 0xFF00;
        QTest::newRow("section past the chunk") << chunkBytes(section(QVector<quint16>(64, 0), {}), offsets, lengths);
        offsets[2] = 0;
        QVector<quint16> words(64, 0);
        words[9] = 0xEFFF; // raw at 4 * 4095
        QTest::newRow("raw cell past the chunk") << chunkBytes(section(words, {}), offsets, lengths);
        words[9] = quint16(0x9000 | 1000); // b = 4 with liquid at 4000
        QTest::newRow("palette cell past the chunk") << chunkBytes(section(words, {}), offsets, lengths);
    }
    void damagedInput()
    {
        QFETCH(QByteArray, bytes);
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 2, bytes));
        QVERIFY(chunk);
        QCOMPARE(chunk->root->childCount, 0);
        QVERIFY(!chunk->blockAt(0, 0, 0));
        QVERIFY(chunk->serialize().isEmpty());
    }

    // Every prefix of a real chunk and random byte damage: reads stay inside
    // the input (the sanitizer build watches), and cuts before the trailing
    // compound give an empty root.
    void truncatedAndDamaged()
    {
        std::unique_ptr<ChunkConsoleV12> chunk = randomChunk(555, {2, 9});
        const QByteArray bytes = chunk->serialize();
        int p = 76 + readUInt16(bytes, 26, true);
        for (int l = 0; l < 4; ++l)
            p += 132 + 128 * int(readUInt32(bytes, p, false));
        const int tailEnd = p + 514;
        for (int cut = 0; cut < bytes.size(); cut += (cut < 100 || cut > tailEnd - 40) ? 1 : 61) {
            ChunkConsoleV12 reader(0, 0, 0, 2);
            reader.readBinary(QByteArray(bytes.constData(), cut));
            if (cut < tailEnd)
                QCOMPARE(reader.root->childCount, 0);
            else
                QVERIFY(levelOf(reader));
        }
        QRandomGenerator rng(7);
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = bytes;
            const int hits = 1 + int(rng.bounded(8));
            for (int h = 0; h < hits; ++h)
                damaged[int(rng.bounded(quint32(qMin(damaged.size(), 4000))))] = char(rng.bounded(256));
            ChunkConsoleV12 reader(0, 0, 0, 2);
            reader.readBinary(damaged);
            std::unique_ptr<BlockState> state(reader.blockAt(1, 2, 3));
            reader.serialize();
        }
    }
};

} // namespace tst_chunkconsolev12

VXL_TEST_MAIN(tst_chunkconsolev12::TestChunkConsoleV12)
#include "tst_chunkconsolev12.moc"
