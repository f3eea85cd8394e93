#include "chunk/blockstate.h"
#include "chunk/chunkconsolecodec.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/nibblearray.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkconsolev8 {

namespace {

// Building blocks of hand-made binary chunks, written from the layout
// description (big-endian unless named LE).
QByteArray be16(quint16 v) { return uint16ToBytes(v, false); }
QByteArray le16(quint16 v) { return uint16ToBytes(v, true); }
QByteArray be32(quint32 v) { return uint32ToBytes(v, false); }
QByteArray be64(quint64 v) { return uint64ToBytes(v, false); }

// A block storage: L, the 512 little-endian words, the data area.
QByteArray blockStorage(const QVector<quint16>& words, const QByteArray& area)
{
    QByteArray index;
    for (quint16 w : words)
        index += le16(w);
    return be32(quint32(index.size() + area.size())) + index + area;
}

QVector<quint16> uniformWords(quint8 id)
{
    return QVector<quint16>(512, quint16(0x07 | (id << 8)));
}

// A layer storage without pages: every layer zero.
QByteArray zeroLayer()
{
    return be32(0) + QByteArray(128, char(0x80));
}

// HeightMap, flags, Biomes and the trailing compound.
QByteArray tail(const TagCompound& trailing)
{
    return QByteArray(256, 'h') + be16(0x07FE) + QByteArray(256, 'b') + NBTParser(false).serialize(&trailing);
}

QByteArray emptyTail()
{
    TagCompound trailing;
    return tail(trailing);
}

// A whole chunk of header version `version` with the given block storages
// and all-zero nibble arrays.
QByteArray chunkBytes(int version, const QByteArray& half0, const QByteArray& half1, const QByteArray& rest = QByteArray())
{
    QByteArray out = be16(quint16(version)) + be32(quint32(-3)) + be32(7) + be64(0x1122334455667788ULL);
    if (version > 8)
        out += be64(99);
    out += half0 + half1;
    for (int i = 0; i < 6; ++i)
        out += zeroLayer();
    out += rest.isNull() ? emptyTail() : rest;
    return out;
}

QByteArray airStorage()
{
    return blockStorage(uniformWords(0), QByteArray());
}

int blockId(Chunk& chunk, int x, int z, int y)
{
    std::unique_ptr<BlockState> state(chunk.blockAt(x, z, y));
    return state ? state->numericId() : -1;
}

int blockData(Chunk& chunk, int x, int z, int y)
{
    std::unique_ptr<BlockState> state(chunk.blockAt(x, z, y));
    return state ? state->numericData() : -1;
}

TagCompound* levelOf(Chunk& chunk)
{
    return static_cast<TagCompound*>(Chunk::findTag(chunk.root, "Level", Tag::COMPOUND));
}

// The Data nibble of a block straight from the tree (blockAt gives air no
// data).
int dataNibble(Chunk& chunk, int x, int z, int y)
{
    auto* data = static_cast<TagByteArray*>(Chunk::findTag(levelOf(chunk), "Data", Tag::BYTE_ARRAY));
    return data ? nibbleAt(data->data.constData(), ChunkConsoleCodec::blockIndex(x, z, y)) : -1;
}

QStringList childNames(const TagCompound* compound)
{
    QStringList names;
    for (const auto& c : compound->children)
        names << QString::fromUtf8(c->name);
    return names;
}

// Where the storages and the tail of a serialised chunk start, found by
// walking the lengths the layout stores.
struct ChunkOffsets
{
    int storage[2];
    int layer[6]; // Data 0, 1, SkyLight 0, 1, BlockLight 0, 1
    int tail;
};

ChunkOffsets offsetsOf(const QByteArray& bytes)
{
    ChunkOffsets at;
    int p = readUInt16(bytes, 0, false) > 8 ? 26 : 18;
    for (int h = 0; h < 2; ++h) {
        at.storage[h] = p;
        p += 4 + int(readUInt32(bytes, p, false));
    }
    for (int l = 0; l < 6; ++l) {
        at.layer[l] = p;
        p += 4 + 128 + 128 * int(readUInt32(bytes, p, false));
    }
    at.tail = p;
    return at;
}

// The independent decoder: the binary layout as the format describes it,
// written without our code. Prints a JSON object with the header fields and
// every array as hex in x, z, y order (index (x * 16 + z) * 256 + y, one
// value per block).
const char* const kOracle = R"PY(
import json, struct, sys
d = open(sys.argv[1], 'rb').read()
def at(x, z, y): return (x * 16 + z) * 256 + y
ver = struct.unpack('>H', d[0:2])[0]
xpos, zpos = struct.unpack('>ii', d[2:10])
last = struct.unpack('>q', d[10:18])[0]
p = 18
inhabited = None
if ver > 8:
    inhabited = struct.unpack('>q', d[18:26])[0]
    p = 26
blocks = bytearray(65536)
sizes = [10, 20, 48, 64]
for h in range(2):
    length = struct.unpack('>I', d[p:p + 4])[0]
    index = d[p + 4:p + 1028]
    area = p + 1028
    for i in range(4):
        for j in range(4):
            for k in range(32):
                n = i * 128 + j * 32 + k
                w = index[2 * n] | (index[2 * n + 1] << 8)
                ids = []
                if w & 7 == 7:
                    ids = [w >> 8] * 64
                else:
                    t = w & 3
                    off = area + ((w >> 1) & 0x7FFE)
                    cell = d[off:off + sizes[t]]
                    if t == 3:
                        ids = list(cell)
                    else:
                        b = [1, 2, 4][t]
                        pal = cell[:1 << b]
                        bits = int.from_bytes(cell[1 << b:], 'little')
                        ids = [pal[(bits >> (q * b)) & ((1 << b) - 1)] for q in range(64)]
                for x in range(4):
                    for z in range(4):
                        for y in range(4):
                            blocks[at(4 * i + x, 4 * j + z, 128 * h + 4 * k + y)] = ids[x * 16 + z * 4 + y]
    p += 4 + length
def layers(light):
    global p
    arr = bytearray(65536)
    for h in range(2):
        count = struct.unpack('>I', d[p:p + 4])[0]
        index = d[p + 4:p + 132]
        for y in range(128):
            b = index[y]
            if b == 0x80:
                continue
            if light and b == 0x81:
                for m in range(256):
                    arr[at(m // 16, m % 16, 128 * h + y)] = 15
                continue
            if light and b > 0x81:
                continue
            page = d[p + 132 + 128 * b:p + 260 + 128 * b]
            for m in range(256):
                arr[at(m // 16, m % 16, 128 * h + y)] = (page[m // 2] >> (4 * (m % 2))) & 15
        p += 132 + 128 * count
    return arr
data = layers(False)
sky = layers(True)
blocklight = layers(True)
heightmap = d[p:p + 256]
flags = struct.unpack('>H', d[p + 256:p + 258])[0]
biomes = d[p + 258:p + 514]
p += 514
print(json.dumps({'version': ver, 'xPos': xpos, 'zPos': zpos, 'lastUpdate': last, 'inhabited': inhabited,
                  'blocks': blocks.hex(), 'data': data.hex(), 'sky': sky.hex(), 'blockLight': blocklight.hex(),
                  'heightMap': heightmap.hex(), 'flags': flags, 'biomes': biomes.hex(), 'nbtAt': p}))
)PY";

// Cell contents by number of distinct ids, for the property test.
enum CellKind { One, Two, UpToFour, UpToSixteen, Many };

void fillCell(QRandomGenerator& rng, char* ids, int half, int i, int j, int k, CellKind kind)
{
    const int counts[] = {1, 2, 4, 16, 64};
    int distinct = counts[kind];
    if (kind == UpToFour)
        distinct = 3 + int(rng.bounded(2));
    else if (kind == UpToSixteen)
        distinct = 5 + int(rng.bounded(12));
    else if (kind == Many)
        distinct = 17 + int(rng.bounded(48));
    quint8 values[64];
    for (int v = 0; v < distinct; ++v) {
        // Distinct ids, 0 allowed.
        quint8 candidate;
        bool fresh;
        do {
            candidate = quint8(rng.bounded(256));
            fresh = true;
            for (int w = 0; w < v; ++w)
                fresh = fresh && values[w] != candidate;
        } while (!fresh);
        values[v] = candidate;
    }
    for (int n = 0; n < 64; ++n) {
        // Each distinct id appears at least once.
        const quint8 id = n < distinct ? values[n] : values[rng.bounded(distinct)];
        const int x = 4 * i + (n >> 4), z = 4 * j + ((n >> 2) & 3), y = 128 * half + 4 * k + (n & 3);
        ids[ChunkConsoleCodec::blockIndex(x, z, y)] = char(id);
    }
}

// A stored chunk filled with random cells, nibbles, light (with whole
// layers of 0 and of 15 mixed in), height map, biomes and trailing tags.
std::unique_ptr<ChunkConsoleV8> randomChunk(quint32 seed, int version)
{
    QRandomGenerator rng(seed);
    auto chunk = std::make_unique<ChunkConsoleV8>(int(rng.bounded(2000)) - 1000, -17, 0, 2);
    chunk->versionInfo = versionInfoFromNumber(2, version);
    chunk->store();
    char* ids = chunk->blocks->data.data();
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 32; ++k)
                    fillCell(rng, ids, h, i, j, k, CellKind(rng.bounded(5)));
    for (TagByteArray* array : {chunk->dataNibbles, chunk->skyLight, chunk->blockLight}) {
        char* nibbles = array->data.data();
        for (int y = 0; y < 256; ++y) {
            const int mode = int(rng.bounded(4)); // all 0, all 15, random, random
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z)
                    setNibbleAt(nibbles, ChunkConsoleCodec::blockIndex(x, z, y),
                                                 mode == 0 ? 0 : mode == 1 ? 15 : quint8(rng.bounded(16)));
        }
    }
    for (int c = 0; c < 256; ++c) {
        chunk->heightMap->data[c] = char(rng.bounded(256));
        chunk->biomes->data[c] = char(rng.bounded(256));
    }
    chunk->inhabitedTime->value = qint64(rng.generate64());
    chunk->level->appendNew(QSharedPointer<Tag>(new TagString("Note", "kept")));
    return chunk;
}

// Every stored array of `a` equals the same array of `b`.
void compareArrays(TagCompound* a, TagCompound* b)
{
    for (const char* name : {"Blocks", "Data", "SkyLight", "BlockLight", "HeightMap", "Biomes"}) {
        auto* x = static_cast<TagByteArray*>(Chunk::findTag(a, name, Tag::BYTE_ARRAY));
        auto* y = static_cast<TagByteArray*>(Chunk::findTag(b, name, Tag::BYTE_ARRAY));
        QVERIFY2(x && y, name);
        QVERIFY2(x->data == y->data, name);
    }
}

} // namespace

class TestChunkConsoleV8 : public QObject
{
    Q_OBJECT
private slots:
    // Inputs too short for the header give an empty root; version 8 has no
    // InhabitedTime and its block storages start at offset 18.
    void header_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasInhabitedTime");
        const QByteArray v9 = chunkBytes(9, airStorage(), airStorage());
        QTest::newRow("17 bytes") << v9.left(17) << false << false;
        QTest::newRow("version 9, 18 bytes") << v9.left(18) << false << false;
        QTest::newRow("version 9, 25 bytes") << v9.left(25) << false << false;
        QTest::newRow("version 9 whole") << v9 << true << true;
        QTest::newRow("version 8 whole") << chunkBytes(8, airStorage(), airStorage()) << true << false;
    }
    void header()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(bool, hasInhabitedTime);
        ChunkConsoleV8 chunk(0, 0, 0, 2);
        chunk.readBinary(bytes);
        if (!valid) {
            QCOMPARE(chunk.root->childCount, 0);
            QVERIFY(chunk.serialize().isEmpty());
            QVERIFY(!chunk.blockAt(0, 0, 0));
            return;
        }
        TagCompound* level = levelOf(chunk);
        QVERIFY(level);
        QCOMPARE(Chunk::intValue(level, "xPos", 0), -3);
        QCOMPARE(Chunk::intValue(level, "zPos", 0), 7);
        auto* last = static_cast<TagLong*>(Chunk::findTag(level, "LastUpdate", Tag::LONG));
        QVERIFY(last);
        QCOMPARE(last->value, qint64(0x1122334455667788LL));
        auto* inhabited = static_cast<TagLong*>(Chunk::findTag(level, "InhabitedTime", Tag::LONG));
        QCOMPARE(inhabited != nullptr, hasInhabitedTime);
        if (inhabited)
            QCOMPARE(inhabited->value, qint64(99));
        auto* flags = static_cast<TagShort*>(Chunk::findTag(level, "TerrainPopulatedFlags", Tag::SHORT));
        QVERIFY(flags);
        QCOMPARE(quint16(flags->value), quint16(0x07FE));
        auto* heightMap = static_cast<TagByteArray*>(Chunk::findTag(level, "HeightMap", Tag::BYTE_ARRAY));
        QVERIFY(heightMap);
        QCOMPARE(heightMap->data, QByteArray(256, 'h'));
        QCOMPARE(blockId(chunk, 5, 5, 5), 0);
    }

    // Uniform words: 07 00 leaves a cell air, 07 05 fills it with id 5.
    // Cell (i 1, j 2, k 3) of the upper half covers x 4-7, z 8-11, y 140-143.
    void uniformCells()
    {
        QVector<quint16> words = uniformWords(0);
        words[1 * 128 + 2 * 32 + 3] = 0x0507;
        ChunkConsoleV8 chunk(0, 0, 0, 2);
        chunk.readBinary(chunkBytes(10, airStorage(), blockStorage(words, QByteArray())));
        QVERIFY(levelOf(chunk));
        for (int x = 4; x < 8; ++x)
            for (int z = 8; z < 12; ++z)
                for (int y = 140; y < 144; ++y)
                    QCOMPARE(blockId(chunk, x, z, y), 5);
        QCOMPARE(blockId(chunk, 3, 8, 140), 0);
        QCOMPARE(blockId(chunk, 4, 12, 140), 0);
        QCOMPARE(blockId(chunk, 4, 8, 139), 0);
        QCOMPARE(blockId(chunk, 4, 8, 144), 0);
        QCOMPARE(blockId(chunk, 4, 8, 12), 0); // the same cell of the lower half
        // The tree's own array: index ((1 * 16 + 4) * 16 + 8) * 128 + 12.
        auto* blocks = static_cast<TagByteArray*>(Chunk::findTag(levelOf(chunk), "Blocks", Tag::BYTE_ARRAY));
        QCOMPARE(int(blocks->data.at(((16 + 4) * 16 + 8) * 128 + 12)), 5);
    }

    // Palette cells of each type and raw cells, read from hand-made bytes.
    void paletteCellsRead()
    {
        QVector<quint16> words = uniformWords(0);
        QByteArray area;
        // Cell 0 (x 0-3, z 0-3, y 0-3): type 0 at offset 0, ids 3 at
        // positions 0 and 63, 1 elsewhere.
        words[0] = 0;
        area += QByteArray("\x03\x01\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10);
        // Cell 1 (y 4-7): type 1 at offset 10; palette 9 8 7 6; position n
        // takes index n % 4, packed as 0b11100100 = 0xE4 in every byte.
        words[1] = quint16((10 << 1) | 1);
        area += QByteArray("\x09\x08\x07\x06", 4) + QByteArray(16, char(0xE4));
        // Cell 2 (y 8-11): type 2 at offset 30; palette 20..35; position n
        // takes index n % 16: bytes 0x10, 0x32, ... (low nibble first).
        words[2] = quint16((30 << 1) | 2);
        for (int p = 0; p < 16; ++p)
            area += char(20 + p);
        for (int q = 0; q < 32; ++q)
            area += char(((2 * q + 1) % 16) << 4 | ((2 * q) % 16));
        // Cell 3 (y 12-15): raw, after two zero bytes: the word 27 rule of
        // the writer (offset 78 is 2 mod 4; the data goes to 80).
        area += QByteArray(2, '\0');
        words[3] = quint16(2 * 78 + 7); // c = 156, c mod 8 = 4: the offset bits give 80, type 3
        QCOMPARE(int(words[3] & 7), 3);
        QCOMPARE(int((words[3] >> 1) & 0x7FFE), 80);
        for (int n = 0; n < 64; ++n)
            area += char(100 + n);

        ChunkConsoleV8 chunk(0, 0, 0, 2);
        chunk.readBinary(chunkBytes(11, blockStorage(words, area), airStorage()));
        QVERIFY(levelOf(chunk));
        for (int n = 0; n < 64; ++n) {
            const int x = n >> 4, z = (n >> 2) & 3, y = n & 3;
            QCOMPARE(blockId(chunk, x, z, y), (n == 0 || n == 63) ? 3 : 1);
            QCOMPARE(blockId(chunk, x, z, 4 + y), 9 - n % 4);
            QCOMPARE(blockId(chunk, x, z, 8 + y), 20 + n % 16);
            QCOMPARE(blockId(chunk, x, z, 12 + y), 100 + n);
        }
    }

    // The writer's cell encodings, read back from the serialised bytes.
    void cellsWritten()
    {
        ChunkConsoleV8 chunk(0, 0, 0, 3);
        chunk.store();
        auto set = [&](int x, int z, int y, int id) { chunk.setBlock(x, z, y, BlockState(quint16(id), 0)); };
        // Cell 0: ids 3 at positions 0 and 63, 1 elsewhere.
        for (int n = 0; n < 64; ++n)
            set(n >> 4, (n >> 2) & 3, n & 3, (n == 0 || n == 63) ? 3 : 1);
        // Cell 1 (y 4-7): three ids; cell 2 (y 8-11): five ids.
        for (int n = 0; n < 64; ++n) {
            set(n >> 4, (n >> 2) & 3, 4 + (n & 3), 40 + n % 3);
            set(n >> 4, (n >> 2) & 3, 8 + (n & 3), 50 + n % 5);
        }
        const QByteArray bytes = chunk.serialize();
        QVERIFY(!bytes.isEmpty());
        const int index = 26 + 4;
        const int area = index + 1024;
        // Cell 0: word c = 0, type 0; palette in order of first appearance.
        QCOMPARE(readUInt16(bytes, index, true), quint16(0));
        QCOMPARE(bytes.mid(area, 10), QByteArray("\x03\x01\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10));
        // Cell 1: word c + 1 with c = 20; palette padded with FF.
        QCOMPARE(readUInt16(bytes, index + 2, true), quint16(21));
        QCOMPARE(bytes.mid(area + 10, 4), QByteArray("\x28\x29\x2A\xFF", 4));
        // Positions 0-3 take indices 0, 1, 2, 0: bits 00 01 10 00 = 0x24.
        QCOMPARE(quint8(bytes.at(area + 14)), quint8(0x24));
        // Cell 2: word c + 2 with c = 60; five ids and eleven FF.
        QCOMPARE(readUInt16(bytes, index + 4, true), quint16(62));
        QCOMPARE(bytes.mid(area + 30, 16), QByteArray("\x32\x33\x34\x35\x36", 5) + QByteArray(11, char(0xFF)));
        QCOMPARE(quint8(bytes.at(area + 46)), quint8(0x10)); // positions 0 and 1
        // Uniform air elsewhere.
        QCOMPARE(readUInt16(bytes, index + 6, true), quint16(0x0007));
        QCOMPARE(readUInt32(bytes, 26, false), quint32(1024 + 78));

        ChunkConsoleV8 back(0, 0, 0, 3);
        back.readBinary(bytes);
        QVERIFY(levelOf(back));
        compareArrays(chunk.level, levelOf(back));
    }

    // After a first two-id cell every cell is raw: the second word is 27
    // (c 20 + 7), two zero bytes stand at data offsets 10 and 11, and a
    // reader following the word lands on offset 12; the third starts at 76.
    void rawCellAlignment()
    {
        ChunkConsoleV8 chunk(0, 0, 0, 4);
        chunk.store();
        char* ids = chunk.blocks->data.data();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 32; ++k)
                    for (int n = 0; n < 64; ++n) {
                        const bool first = i == 0 && j == 0 && k == 0;
                        const int id = first ? (n < 32 ? 1 : 2) : n + k;
                        ids[ChunkConsoleCodec::blockIndex(4 * i + (n >> 4), 4 * j + ((n >> 2) & 3), 4 * k + (n & 3))] =
                            char(id);
                    }
        const QByteArray bytes = chunk.serialize();
        QVERIFY(!bytes.isEmpty());
        const int index = 30;
        const int area = index + 1024;
        QCOMPARE(readUInt16(bytes, index, true), quint16(0));
        QCOMPARE(readUInt16(bytes, index + 2, true), quint16(27));
        QCOMPARE(bytes.mid(area + 10, 2), QByteArray(2, '\0'));
        QCOMPARE(quint8(bytes.at(area + 12)), quint8(1)); // cell k 1, position 0: id 0 + 1
        QCOMPARE(quint8(bytes.at(area + 12 + 63)), quint8(64));
        QCOMPARE(readUInt16(bytes, index + 4, true), quint16(152 + 3));
        QCOMPARE(quint8(bytes.at(area + 76)), quint8(2));
        // 10 + 66 + 510 raw cells of 64 bytes.
        QCOMPARE(readUInt32(bytes, 26, false), quint32(1024 + 76 + 510 * 64));

        ChunkConsoleV8 back(0, 0, 0, 4);
        back.readBinary(bytes);
        QVERIFY(levelOf(back));
        compareArrays(chunk.level, levelOf(back));
    }

    // Sky light layers of all 15 are written as 0x81 without a page; block
    // light of all 15 needs a page; data layers of 0 are 0x80 and N counts
    // only the pages written.
    void layerStorages()
    {
        ChunkConsoleV8 chunk(0, 0, 0, 2);
        chunk.store();
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z) {
                const int i5 = ChunkConsoleCodec::blockIndex(x, z, 5);
                setNibbleAt(chunk.skyLight->data.data(), i5, 15);
                setNibbleAt(chunk.blockLight->data.data(), i5, 15);
                // One data value in layer 200 (upper half, y 72).
                if (x == 2 && z == 3)
                    setNibbleAt(chunk.dataNibbles->data.data(), ChunkConsoleCodec::blockIndex(x, z, 200), 9);
            }
        const QByteArray bytes = chunk.serialize();
        QVERIFY(!bytes.isEmpty());
        const ChunkOffsets at = offsetsOf(bytes);
        // Data, lower half: nothing.
        QCOMPARE(readUInt32(bytes, at.layer[0], false), quint32(0));
        QCOMPARE(bytes.mid(at.layer[0] + 4, 128), QByteArray(128, char(0x80)));
        // Data, upper half: one page for y 72; column 2 * 16 + 3 = 35 is the
        // high nibble of page byte 17.
        QCOMPARE(readUInt32(bytes, at.layer[1], false), quint32(1));
        QCOMPARE(quint8(bytes.at(at.layer[1] + 4 + 72)), quint8(0));
        QCOMPARE(quint8(bytes.at(at.layer[1] + 4 + 71)), quint8(0x80));
        QCOMPARE(quint8(bytes.at(at.layer[1] + 132 + 17)), quint8(0x90));
        // Sky light: 0x81 at y 5, no page.
        QCOMPARE(readUInt32(bytes, at.layer[2], false), quint32(0));
        QCOMPARE(quint8(bytes.at(at.layer[2] + 4 + 5)), quint8(0x81));
        QCOMPARE(quint8(bytes.at(at.layer[2] + 4 + 6)), quint8(0x80));
        // Block light: a page of FF at y 5.
        QCOMPARE(readUInt32(bytes, at.layer[4], false), quint32(1));
        QCOMPARE(quint8(bytes.at(at.layer[4] + 4 + 5)), quint8(0));
        QCOMPARE(bytes.mid(at.layer[4] + 132, 128), QByteArray(128, char(0xFF)));

        ChunkConsoleV8 back(0, 0, 0, 2);
        back.readBinary(bytes);
        QVERIFY(levelOf(back));
        compareArrays(chunk.level, levelOf(back));
        QCOMPARE(dataNibble(back, 2, 3, 200), 9);
    }

    // Layer index values that name no page: 0x82 and above leave a light
    // layer 0; for Data every value but 0x80 is a page, even one past N
    // (read from where it points while that is inside the chunk).
    void layerIndexValues()
    {
        ChunkConsoleV8 chunk(0, 0, 0, 2);
        QByteArray dataLayer = be32(1) + QByteArray(128, char(0x80)) + QByteArray(128, char(0x21));
        dataLayer[4 + 3] = char(0); // y 3: page 0
        dataLayer[4 + 4] = char(1); // y 4: page 1, past N: the next storage's first bytes
        QByteArray skyLayer = be32(0) + QByteArray(128, char(0x82));
        skyLayer[4 + 7] = char(0x81);
        // Build by hand: storages, Data (2), SkyLight (2), BlockLight (2).
        QByteArray bytes = be16(11) + be32(0) + be32(0) + be64(0) + be64(0) + airStorage() + airStorage();
        bytes += dataLayer + zeroLayer() + skyLayer + zeroLayer() + zeroLayer() + zeroLayer() + emptyTail();
        chunk.readBinary(bytes);
        QVERIFY(levelOf(chunk));
        QCOMPARE(dataNibble(chunk, 0, 0, 3), 1);  // low nibble of 0x21
        QCOMPARE(dataNibble(chunk, 0, 1, 3), 2);  // high nibble
        // Page 1 is the next storage: 00 00 00 00 80 80 ...: column 0 gets 0,
        // column 8 (byte 4) gets 0.
        QCOMPARE(dataNibble(chunk, 0, 0, 4), 0);
        QCOMPARE(dataNibble(chunk, 0, 9, 4), 8);  // high nibble of 0x80
        chunk.parse();
        auto* sky = static_cast<TagByteArray*>(Chunk::findTag(levelOf(chunk), "SkyLight", Tag::BYTE_ARRAY));
        QVERIFY(sky);
        QCOMPARE(int(nibbleAt(sky->data.constData(), ChunkConsoleCodec::blockIndex(4, 4, 7))), 15);
        QCOMPARE(int(nibbleAt(sky->data.constData(), ChunkConsoleCodec::blockIndex(4, 4, 8))), 0);
    }

    // Tags beyond the fixed fields travel in the trailing compound and come
    // back at the end of Level in reverse order; Version 8 sends its
    // InhabitedTime there too.
    void trailingTags()
    {
        ChunkConsoleV8 chunk(1, 2, 0, 2);
        chunk.versionInfo = versionInfoFromNumber(2, 8);
        chunk.store();
        chunk.level->appendNew(QSharedPointer<Tag>(new TagInt("A", 1)));
        chunk.level->appendNew(QSharedPointer<Tag>(new TagInt("B", 2)));
        chunk.level->appendNew(QSharedPointer<Tag>(new TagString("xPos", "not an int"))); // known name, other type
        const QByteArray bytes = chunk.serialize();
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(readUInt16(bytes, 0, false), quint16(8));

        ChunkConsoleV8 back(0, 0, 0, 2);
        back.readBinary(bytes);
        TagCompound* level = levelOf(back);
        QVERIFY(level);
        QCOMPARE(childNames(level),
                 QStringList({"Version", "xPos", "zPos", "LastUpdate", "Blocks", "Data", "SkyLight", "BlockLight",
                              "HeightMap", "TerrainPopulatedFlags", "Biomes", "xPos", "B", "A", "TileTicks",
                              "InhabitedTime"}));
        QCOMPARE(Chunk::intValue(level, "B", 0), 2);
        QCOMPARE(back.version(), 8);
    }

    // serialize refuses a tree it cannot write completely.
    void serializeRefuses_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("version 12") << "version12";
        QTest::newRow("version 7") << "version7";
        QTest::newRow("no Level") << "noLevel";
        QTest::newRow("no Blocks") << "noBlocks";
        QTest::newRow("short Blocks") << "shortBlocks";
        QTest::newRow("long Data") << "longData";
        QTest::newRow("no InhabitedTime at 9") << "noInhabited";
        QTest::newRow("HeightMap of 257") << "longHeightMap";
        QTest::newRow("later short Blocks") << "laterShortBlocks";
    }
    void serializeRefuses()
    {
        QFETCH(QString, change);
        ChunkConsoleV8 chunk(0, 0, 0, 2);
        chunk.versionInfo = versionInfoFromNumber(2, 9);
        chunk.store();
        QVERIFY(!chunk.serialize().isEmpty());
        auto remove = [&](const char* name) {
            for (int i = 0; i < chunk.level->childCount; ++i)
                if (chunk.level->children.at(i)->name == name)
                    chunk.level->removeChild(i--);
        };
        auto* version = static_cast<TagByte*>(Chunk::findTag(chunk.level, "Version", Tag::BYTE));
        if (change == "version12")
            version->value = 12;
        else if (change == "version7")
            version->value = 7;
        else if (change == "noLevel")
            chunk.root->clear();
        else if (change == "noBlocks")
            remove("Blocks");
        else if (change == "shortBlocks")
            chunk.blocks->data.chop(1);
        else if (change == "longData")
            chunk.dataNibbles->data.append('x');
        else if (change == "noInhabited")
            remove("InhabitedTime");
        else if (change == "longHeightMap")
            chunk.heightMap->data.append('x');
        else if (change == "laterShortBlocks")
            chunk.level->appendNew(QSharedPointer<Tag>(new TagByteArray("Blocks", 100)));
        QVERIFY(chunk.serialize().isEmpty());
    }

    // An empty stored chunk of version 11: 3409 bytes, every cell air, every
    // layer empty, flags 07 FE, and only the empty TileTicks list trailing.
    void storeThenSerialize()
    {
        ChunkConsoleV8 chunk(5, -6, 0, 2);
        chunk.versionInfo = versionInfoFromNumber(2, 11);
        chunk.store();
        QVERIFY(chunk.parsed);
        QCOMPARE(chunk.levelVersion, 8);
        QCOMPARE(childNames(chunk.level),
                 QStringList({"xPos", "zPos", "LastUpdate", "TerrainPopulatedFlags", "Version", "Biomes", "HeightMap",
                              "InhabitedTime", "Blocks", "Data", "SkyLight", "BlockLight", "TileTicks"}));
        const QByteArray bytes = chunk.serialize();
        QCOMPARE(bytes.size(), 3409);
        QCOMPARE(readUInt16(bytes, 0, false), quint16(11));
        QCOMPARE(readInt32(bytes, 2, false), 5);
        QCOMPARE(readInt32(bytes, 6, false), -6);
        const ChunkOffsets at = offsetsOf(bytes);
        for (int h = 0; h < 2; ++h) {
            QCOMPARE(readUInt32(bytes, at.storage[h], false), quint32(1024));
            for (int w = 0; w < 512; ++w)
                QCOMPARE(readUInt16(bytes, at.storage[h] + 4 + 2 * w, true), quint16(0x0007));
        }
        for (int l = 0; l < 6; ++l) {
            QCOMPARE(readUInt32(bytes, at.layer[l], false), quint32(0));
            QCOMPARE(bytes.mid(at.layer[l] + 4, 128), QByteArray(128, char(0x80)));
        }
        QCOMPARE(bytes.mid(at.tail + 256, 2), QByteArray("\x07\xFE", 2));
        std::unique_ptr<TagCompound> trailing(NBTParser(false).parse(bytes, at.tail + 514));
        QVERIFY(trailing);
        QCOMPARE(childNames(trailing.get()), QStringList({"TileTicks"}));
        QCOMPARE(trailing->name, QByteArray());
    }

    // Block access: column modulo 16, y within 0-255, the upper half at byte
    // 32768 + (x * 16 + z) * 128; setBlock keeps ids to 8 bits and data to
    // 4, writes data 255 as 0, and ignores states in name form.
    void blockAccess()
    {
        ChunkConsoleV8 chunk(0, 0, 0, 2);
        chunk.store();
        chunk.setBlock(-1, -1, 0, BlockState(7, 3));
        QCOMPARE(int(chunk.blocks->data.at(ChunkConsoleCodec::blockIndex(15, 15, 0))), 7);
        QCOMPARE(blockId(chunk, 15, 15, 0), 7);
        QCOMPARE(blockData(chunk, -1, -1, 0), 3);
        chunk.setBlock(2, 3, 128, BlockState(300, 6));
        QCOMPARE(quint8(chunk.blocks->data.at(32768 + (2 * 16 + 3) * 128)), quint8(300 & 0xFF));
        QCOMPARE(blockId(chunk, 2, 3, 128), 44);
        chunk.setBlock(2, 3, 129, BlockState(1, 0x1F));
        QCOMPARE(blockData(chunk, 2, 3, 129), 15);
        QCOMPARE(blockData(chunk, 2, 3, 128), 6); // the other nibble of the byte is kept
        chunk.setBlock(2, 3, 128, BlockState(1, 255));
        QCOMPARE(blockData(chunk, 2, 3, 128), 0);
        QCOMPARE(blockData(chunk, 2, 3, 129), 15);
        QVERIFY(!chunk.blockAt(0, 0, 256));
        QVERIFY(!chunk.blockAt(0, 0, -1));
        chunk.setBlock(0, 0, 256, BlockState(1, 0));
        chunk.setBlock(0, 0, 1, BlockState::fromName("stone", 0));
        QCOMPARE(blockId(chunk, 0, 0, 1), 0);
        std::unique_ptr<BlockState> state(chunk.blockAt(0, 0, 0));
        QCOMPARE(state->version, 8);
        QCOMPARE(int(state->blockFormat), int(BlockState::ID_DATA));

        // A damaged array is neither read nor written.
        chunk.blocks->data.chop(1);
        QVERIFY(!chunk.blockAt(0, 0, 0));
        chunk.setBlock(0, 0, 0, BlockState(9, 0));
        QCOMPARE(chunk.blocks->data.size(), 65535);
    }

    // setBlock on a loaded, unparsed chunk writes into its arrays instead
    // of adding a second Level.
    void setBlockOnLoadedChunk()
    {
        ChunkConsoleV8 stored(0, 0, 0, 2);
        stored.store();
        std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 2, stored.serialize()));
        QVERIFY(chunk);
        QCOMPARE(int(chunk->format), int(CONSOLE_V8));
        chunk->setBlock(1, 1, 1, BlockState(4, 2));
        QCOMPARE(chunk->root->childCount, 1);
        const QByteArray bytes = chunk->serialize();
        std::unique_ptr<Chunk> back(createChunk(0, 0, 0, 2, bytes));
        QCOMPARE(blockId(*back, 1, 1, 1), 4);
        QCOMPARE(blockData(*back, 1, 1, 1), 2);
        QCOMPARE(back->version(), 11);
        QCOMPARE(back->versionInfo.version, 11);
    }

    // Property: random cells of every kind (1, 2, 3-4, 5-16 and 17 or more
    // ids), random nibbles and light survive serialize then read, for each
    // header version.
    void roundTrip_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("version");
        for (quint32 seed : {1u, 2u, 3u})
            for (int version : {8, 9, 10, 11})
                QTest::addRow("seed %u version %d", seed, version) << seed * 7919u + quint32(version) << version;
    }
    void roundTrip()
    {
        QFETCH(quint32, seed);
        QFETCH(int, version);
        std::unique_ptr<ChunkConsoleV8> chunk = randomChunk(seed, version);
        const QByteArray bytes = chunk->serialize();
        QVERIFY(!bytes.isEmpty());
        std::unique_ptr<Chunk> back(createChunk(chunk->x, chunk->z, 0, 2, bytes));
        QVERIFY(back);
        QCOMPARE(back->version(), version);
        TagCompound* level = levelOf(*back);
        QVERIFY(level);
        compareArrays(chunk->level, level);
        QCOMPARE(Chunk::intValue(level, "xPos", 0), chunk->x);
        auto* note = static_cast<TagString*>(Chunk::findTag(level, "Note", Tag::STRING));
        QVERIFY(note);
        QCOMPARE(note->value, QByteArray("kept"));
        auto* inhabited = static_cast<TagLong*>(Chunk::findTag(level, "InhabitedTime", Tag::LONG));
        QVERIFY(inhabited);
        QCOMPARE(inhabited->value, chunk->inhabitedTime->value); // version 8 carries it in the trailing tags
        // The same bytes again: a second write of the read chunk is stable
        // apart from the order of the trailing tags.
        const QByteArray again = back->serialize();
        QCOMPARE(again.size(), bytes.size());
        const ChunkOffsets at = offsetsOf(bytes);
        QCOMPARE(again.left(at.tail + 514), bytes.left(at.tail + 514));
    }

    // The layout checked by a decoder of its own, written from the format
    // description in python3.
    void independentDecoder()
    {
        for (int version : {8, 11}) {
            std::unique_ptr<ChunkConsoleV8> chunk = randomChunk(4242u + quint32(version), version);
            chunk->level->appendNew(QSharedPointer<Tag>(new TagString("Extra", "x")));
            const QByteArray bytes = chunk->serialize();
            QVERIFY(!bytes.isEmpty());
            const QString dir = vxltest::makeTempDir("v8oracle");
            const QString path = dir + "/chunk.bin";
            QVERIFY(vxltest::writeFile(path, bytes));
            QProcess python;
            python.start(vxltest::python3(), {"-c", kOracle, path});
            QVERIFY(python.waitForFinished(120000));
            QCOMPARE(python.exitCode(), 0);
            const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
            QCOMPARE(o.value("version").toInt(), version);
            QCOMPARE(o.value("xPos").toInt(), chunk->x);
            QCOMPARE(o.value("zPos").toInt(), -17);
            QCOMPARE(o.value("lastUpdate").toDouble(), 0.0);
            QCOMPARE(o.value("inhabited").isNull(), version == 8);
            QCOMPARE(o.value("flags").toInt(), 2046);
            QCOMPARE(QByteArray::fromHex(o.value("heightMap").toString().toLatin1()), chunk->heightMap->data);
            QCOMPARE(QByteArray::fromHex(o.value("biomes").toString().toLatin1()), chunk->biomes->data);

            const QByteArray blocks = QByteArray::fromHex(o.value("blocks").toString().toLatin1());
            const QByteArray data = QByteArray::fromHex(o.value("data").toString().toLatin1());
            const QByteArray sky = QByteArray::fromHex(o.value("sky").toString().toLatin1());
            const QByteArray light = QByteArray::fromHex(o.value("blockLight").toString().toLatin1());
            QCOMPARE(blocks.size(), 65536);
            int mismatches = 0;
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z)
                    for (int y = 0; y < 256; ++y) {
                        const int o3 = (x * 16 + z) * 256 + y;
                        const int i = ChunkConsoleCodec::blockIndex(x, z, y);
                        mismatches += blocks.at(o3) != chunk->blocks->data.at(i);
                        mismatches += int(data.at(o3)) != nibbleAt(chunk->dataNibbles->data.constData(), i);
                        mismatches += int(sky.at(o3)) != nibbleAt(chunk->skyLight->data.constData(), i);
                        mismatches += int(light.at(o3)) != nibbleAt(chunk->blockLight->data.constData(), i);
                    }
            QCOMPARE(mismatches, 0);
            std::unique_ptr<TagCompound> trailing(NBTParser(false).parse(bytes, o.value("nbtAt").toInt()));
            QVERIFY(trailing);
            QVERIFY(Chunk::findTag(trailing.get(), "Extra", Tag::STRING));
            QCOMPARE(NBTParser(false).serialize(trailing.get()).size(), bytes.size() - o.value("nbtAt").toInt());
        }
    }

    // Damaged input: every length, offset and page number that reaches past
    // the chunk makes the read fail with an empty root.
    void damagedInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QVector<quint16> words = uniformWords(0);
        words[5] = quint16((4000 << 1) | 3); // raw cell at 4000, the area has 64 bytes
        QTest::newRow("cell past the chunk")
            << chunkBytes(9, blockStorage(words, QByteArray(64, 1)), airStorage(), QByteArray(514, 0));
        words[5] = quint16((0x7FFE << 1) | 2);
        QTest::newRow("cell at the largest offset") << chunkBytes(9, blockStorage(words, QByteArray()), airStorage());
        QTest::newRow("L past the chunk")
            << (be16(9) + QByteArray(24, 0) + be32(0xFFFFFFFFu) + QByteArray(1024, 7));
        QTest::newRow("L below the index")
            << chunkBytes(9, be32(1000) + QByteArray(1000, 7), airStorage());
        QByteArray bigCount = be16(9) + QByteArray(24, 0) + airStorage() + airStorage() + be32(0xFFFFFFFFu)
                              + QByteArray(128, char(0x80)) + QByteArray(4096, 0);
        QTest::newRow("page count past the chunk") << bigCount;
        QByteArray farPage = be16(9) + QByteArray(24, 0) + airStorage() + airStorage() + be32(0)
                             + QByteArray(127, char(0x80)) + QByteArray(1, char(0xFE));
        farPage += QByteArray(900, 0);
        QTest::newRow("data page number past the chunk") << farPage;
        QByteArray noTail = chunkBytes(9, airStorage(), airStorage());
        noTail.chop(noTail.size() - (26 + 2 * 1028 + 6 * 132 + 300));
        QTest::newRow("biomes cut") << noTail;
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

    // Every prefix of a real chunk is read without reaching past its end;
    // a chunk cut before its trailing compound gives an empty root, one cut in
    // its trailing compound keeps its blocks. Random byte damage never
    // crashes (the sanitizer build watches the reads).
    void truncatedAndDamaged()
    {
        std::unique_ptr<ChunkConsoleV8> chunk = randomChunk(77, 10);
        const QByteArray bytes = chunk->serialize();
        const int tailEnd = offsetsOf(bytes).tail + 514;
        for (int cut = 0; cut < bytes.size(); cut += (cut < 40 || cut > tailEnd - 40) ? 1 : 97) {
            ChunkConsoleV8 reader(0, 0, 0, 2);
            reader.readBinary(QByteArray(bytes.constData(), cut)); // a deep copy: no slack after the end
            if (cut < tailEnd)
                QCOMPARE(reader.root->childCount, 0);
            else
                QVERIFY(levelOf(reader));
        }
        QRandomGenerator rng(99);
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = bytes;
            const int hits = 1 + int(rng.bounded(8));
            for (int h = 0; h < hits; ++h)
                damaged[int(rng.bounded(quint32(qMin(damaged.size(), 6000))))] = char(rng.bounded(256));
            ChunkConsoleV8 reader(0, 0, 0, 2);
            reader.readBinary(damaged);
            std::unique_ptr<BlockState> state(reader.blockAt(1, 2, 3));
            reader.serialize();
        }
    }
};

} // namespace tst_chunkconsolev8

VXL_TEST_MAIN(tst_chunkconsolev8::TestChunkConsoleV8)
#include "tst_chunkconsolev8.moc"
