// The Bedrock chunk: record bundles in and out, sub-chunk and block-storage
// layouts (checked once against an independent python decoder), versions,
// heights, entities, and damaged input.

#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkbedrock {

namespace {

// ---- A builder of bundles of our own, written from the layout ----

QByteArray le32(quint32 v)
{
    // Writes v as 4 bytes, least significant first: 0x12345678 gives 78 56 34 12.
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Bundle key lengths are 16-bit and big-endian, the opposite byte order to the words inside
// values.
QByteArray be16(quint16 v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }
QByteArray be32(quint32 v)
{
    // Big-endian 32-bit length, used for record values.
    return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF);
}

QByteArray record(const QByteArray& key, const QByteArray& value)
{
    // One bundle record: a 16-bit key length, the key, a 32-bit value length, then the value.
    // keysAndBundleLayout checks this layout at the start of a written bundle.
    return be16(quint16(key.size())) + key + be32(quint32(value.size())) + value;
}

QByteArray prefixOf(int x, int z, int dim)
{
    // The chunk key prefix is x and z as little-endian 32-bit words, then a dimension word only
    // when the dimension is not 0; the overworld has an 8-byte prefix and other dimensions a
    // 12-byte one.
    return le32(quint32(x)) + le32(quint32(z)) + (dim ? le32(quint32(dim)) : QByteArray());
}

// A whole-chunk record key: the prefix followed by one byte that names the kind of record.
QByteArray chunkKey(int x, int z, int dim, quint8 tag) { return prefixOf(x, z, dim) + char(tag); }

// Sub-chunk key: the prefix, byte 0x2F, then y as a signed byte, so y -4 is stored as 0xFC.
QByteArray subChunkKey(int x, int z, int dim, qint8 y) { return prefixOf(x, z, dim) + char(0x2F) + char(y); }

// The records of a bundle, in bundle order; stops at a damaged tail.
QList<QPair<QByteArray, QByteArray>> splitBundle(const QByteArray& b)
{
    QList<QPair<QByteArray, QByteArray>> out;
    int pos = 0;
    // Two bytes must be left for a key length; a single stray byte at the end ends the split.
    while (pos + 2 <= b.size()) {
        const int kl = (quint8(b[pos]) << 8) | quint8(b[pos + 1]);
        pos += 2;
        // The key and the 4-byte value length must both fit, or the tail is treated as damaged.
        if (pos + kl + 4 > b.size())
            break;
        const QByteArray key = b.mid(pos, kl);
        pos += kl;
        const quint32 vl = (quint32(quint8(b[pos])) << 24) | (quint32(quint8(b[pos + 1])) << 16) |
                           (quint32(quint8(b[pos + 2])) << 8) | quint32(quint8(b[pos + 3]));
        pos += 4;
        // Checked in 64 bits, so that a stated length near 0xFFFFFFFF cannot wrap past the check.
        if (quint64(pos) + vl > quint64(b.size()))
            break;
        out.append({key, b.mid(pos, int(vl))});
        pos += int(vl);
    }
    return out;
}

QMap<QByteArray, QByteArray> recordMap(const QByteArray& bundle)
{
    QMap<QByteArray, QByteArray> m;
    // With duplicate keys, QMap::insert keeps the value of the last record, so two equal records
    // count once.
    for (const auto& r : splitBundle(bundle))
        m.insert(r.first, r.second);
    return m;
}

// A palette entry as the game writes it: name, states, version.
QByteArray paletteEntry(const QByteArray& name, const QList<QPair<QByteArray, int>>& intStates = {})
{
    // The child order (name, states, version) is the order of the fields in the serialized entry.
    TagCompound entry;
    entry.appendNew(QSharedPointer<Tag>(new TagString("name", name)));
    auto* states = new TagCompound("states");
    for (const auto& s : intStates)
        states->appendNew(QSharedPointer<Tag>(new TagInt(s.first, s.second)));
    entry.appendNew(QSharedPointer<Tag>(states));
    entry.appendNew(QSharedPointer<Tag>(new TagInt("version", 18100737)));
    // NBTParser(true) is the writer used for every Bedrock value in these tests; the entries are
    // concatenated into the palette without padding.
    return NBTParser(true).serialize(&entry);
}

// A palette entry of the 1.12 to 1.14 worlds: name and numeric "val".
QByteArray valEntry(const QByteArray& name, qint16 val)
{
    TagCompound entry;
    entry.appendNew(QSharedPointer<Tag>(new TagString("name", name)));
    entry.appendNew(QSharedPointer<Tag>(new TagShort("val", val)));
    return NBTParser(true).serialize(&entry);
}

// Packs 4096 indices of `bits` each, k = 32 / bits per word, low bits first.
QByteArray packWords(const QVector<int>& indices, int bits)
{
    // Indices never span two words; the bits left at the top of each word go unused. For 3 bits, k
    // = 10 and 2 bits per word are wasted.
    const int k = 32 / bits;
    // Rounded up: 3 bits give (4096 + 9) / 10 = 410 words, and 5 bits give (4096 + 5) / 6 = 683,
    // as storageWidths expects from the reader.
    const int words = (4096 + k - 1) / k;
    QByteArray out;
    for (int w = 0; w < words; ++w) {
        quint32 word = 0;
        for (int j = 0; j < k; ++j) {
            const int i = w * k + j;
            // The last word may be partly filled; the positions after 4095 stay zero.
            if (i < 4096)
                word |= quint32(indices[i]) << (j * bits);
        }
        out += le32(word);
    }
    return out;
}

// One storage: header, words, count, palette.
QByteArray storage(int bits, const QVector<int>& indices, const QList<QByteArray>& palette)
{
    // The header byte is twice the width, leaving its low bit clear.
    QByteArray out(1, char(bits * 2));
    out += packWords(indices, bits);
    // The palette count follows straight after the last word.
    out += le32(quint32(palette.size()));
    for (const QByteArray& e : palette)
        out += e;
    return out;
}

QVector<int> pattern(int paletteSize)
{
    // A fixed and uneven spread over the palette, so that every entry is used and neighbours
    // differ. For size 11 and i = 300: (2100 + 1) % 11 = 0.
    QVector<int> v(4096);
    for (int i = 0; i < 4096; ++i)
        v[i] = (i * 7 + i / 256) % paletteSize;
    return v;
}

QList<QByteArray> namedPalette(int n)
{
    QList<QByteArray> p;
    // Each entry has its own name and an "age" equal to its index, so a misread index shows in
    // both the name and the data.
    for (int i = 0; i < n; ++i)
        p << paletteEntry("minecraft:block_" + QByteArray::number(i), {{"age", i}});
    return p;
}

std::unique_ptr<ChunkBedrock> load(const QByteArray& bundle, int x = 0, int z = 0, int dim = 0)
{
    // Platform 1 makes the factory read the bundle as Bedrock; the result is null when the factory
    // gives nothing or a chunk of another type.
    Chunk* c = createChunk(x, z, quint8(dim), 1, bundle);
    return std::unique_ptr<ChunkBedrock>(dynamic_cast<ChunkBedrock*>(c));
}

// Finds a child tag of the given name and type; these helpers expect the tag to be there and do
// not check the result.
TagCompound* levelOf(Chunk* c) { return static_cast<TagCompound*>(Chunk::findTag(c->root, "Level", Tag::COMPOUND)); }

TagList* sectionsOf(Chunk* c) { return static_cast<TagList*>(Chunk::findTag(levelOf(c), "Sections", Tag::LIST)); }

TagCompound* sectionAt(Chunk* c, int i) { return static_cast<TagCompound*>(sectionsOf(c)->child(i)); }

// Runs the python decoder over sub-chunk values.
QJsonArray oracle(const QList<QByteArray>& values, QString& error)
{
    // Values go to a file as a 4-byte little-endian length followed by the value, one after
    // another, for the python script to split.
    const QString dir = vxltest::makeTempDir(QStringLiteral("oracle"));
    QByteArray file;
    for (const QByteArray& v : values)
        file += le32(quint32(v.size())) + v;
    vxltest::writeFile(dir + "/values.bin", file);
    QProcess py;
    py.start(vxltest::python3(), {QFINDTESTDATA("bedrockoracle.py"), dir + "/values.bin"});
    // On a timeout of 120 s or a nonzero exit, the script's stderr goes to error and an empty
    // array is returned, so callers check the size of the result before reading it.
    if (!py.waitForFinished(120000) || py.exitCode() != 0) {
        error = QString::fromUtf8(py.readAllStandardError());
        return {};
    }
    // One JSON object per value, in the order given.
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

} // namespace

class TestChunkBedrock : public QObject
{
    Q_OBJECT
private slots:
    void versions_data()
    {
        QTest::addColumn<QByteArray>("bundle");
        QTest::addColumn<int>("version");
        // Key kind 0x2C holds the one-byte chunk version; 0x76 is the legacy key read in its
        // place.
        const QByteArray k = chunkKey(0, 0, 0, 0x2C);
        const QByteArray legacy = chunkKey(0, 0, 0, 0x76);
        const QByteArray resolved = "VXL_METADATA_KEY_RESOLVED";
        // Each row pairs a chunk version byte with the game version the chunk must report.
        QTest::newRow("0x28") << record(k, "\x28") << 20080000;
        QTest::newRow("0x27") << record(k, "\x27") << 18000002;
        QTest::newRow("0x16") << record(k, "\x16") << 17041001;
        QTest::newRow("0x15") << record(k, "\x15") << 16100004;
        // 0x80 and 0xff are expected to map to the same game version.
        QTest::newRow("0x80") << record(k, "\x80") << 7001000;
        QTest::newRow("0xff") << record(k, "\xff") << 7001000;
        QTest::newRow("legacy 0x0a") << record(legacy, "\x0a") << 9000015;
        // With no version record the version is 0; the only record here is the 0x36 record with
        // value 2.
        QTest::newRow("none") << record(chunkKey(0, 0, 0, 0x36), le32(2)) << 0;
        // A 4-byte value under the metadata key overrides the chunk version: 0x16 alone gives
        // 17041001 in versionMaps, but here the chunk reports 20080000.
        QTest::newRow("resolved") << record(k, "\x16") + record(resolved, QByteArray::fromHex("01326580"))
                                  << 20080000;
        // An all-zero or a 2-byte metadata value is ignored, and the version comes from the chunk
        // version byte.
        QTest::newRow("resolved zero") << record(k, "\x27") + record(resolved, QByteArray(4, 0)) << 18000002;
        QTest::newRow("resolved short") << record(k, "\x27") + record(resolved, QByteArray(2, 1)) << 18000002;
    }
    void versions()
    {
        QFETCH(QByteArray, bundle);
        QFETCH(int, version);
        auto c = load(bundle);
        QVERIFY(c);
        QCOMPARE(int(c->format), int(BEDROCK));
        QCOMPARE(c->platform, 1);
        // The version is known before parse() is called; gameVersion is set only once the chunk is
        // parsed.
        QVERIFY(!c->parsed);
        QCOMPARE(c->version(), version);
        QCOMPARE(c->versionInfo.version, version);
        c->parse();
        QCOMPARE(c->gameVersion, version);
    }

    void versionMaps()
    {
        // Chunk versions between the listed ones are not pinned here; 0 stays 0, and 127 gives the
        // newest version tested.
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(0), 0);
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(8), 8000024);
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(13), 11000023);
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(18), 14060005);
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(20), 16040002);
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(38), 17041001);
        QCOMPARE(ChunkBedrock::bedrockVersionFromChunkVersion(127), 20080000);
        // Block-state versions map by range; 17760255 and 17760256 lie on either side of a
        // boundary.
        QCOMPARE(ChunkBedrock::bedrockVersionFromBlockVersion(17760255), 14060004);
        QCOMPARE(ChunkBedrock::bedrockVersionFromBlockVersion(17760256), 16221000);
        QCOMPARE(ChunkBedrock::bedrockVersionFromBlockVersion(18100737), 20070999);
        QCOMPARE(ChunkBedrock::bedrockVersionFromBlockVersion(18108418), 20079999);
        // One past the highest known block-state version gives 0, not the newest game version.
        QCOMPARE(ChunkBedrock::bedrockVersionFromBlockVersion(18108419), 0);
    }

    // A v9 sub-chunk with a 4-bit layer and a single-block layer: both kept,
    // every block read, and written back byte for byte.
    void v9TwoStorages()
    {
        const QList<QByteArray> palette = namedPalette(11);
        const QVector<int> idx = pattern(11);
        const QByteArray water = paletteEntry("minecraft:water", {{"liquid_depth", 0}});
        // The three header bytes are those the writer must give back unchanged.
        QByteArray value = QByteArray::fromHex("0902fc");
        value += storage(4, idx, palette);
        value += QByteArray(1, 0) + water;
        // The byte after the header is twice the 4-bit width, as storage() writes it.
        QCOMPARE(quint8(value[3]), quint8(0x08));

        // The chunk is at (5, 6), so x runs 80..95 and z 96..111; sub-chunk -4 covers y -64..-49.
        const QByteArray bundle = record(chunkKey(5, 6, 0, 0x2C), "\x28") + record(subChunkKey(5, 6, 0, -4), value);
        auto c = load(bundle, 5, 6, 0);
        QVERIFY(c);
        TagCompound* section = sectionAt(c.get(), 0);
        auto* storages = static_cast<TagList*>(Chunk::findTag(section, "BlockStorages", Tag::LIST));
        QVERIFY(storages);
        QCOMPARE(storages->childCount, 2);
        // The single-block layer is read as a palette of one entry with no index words.
        auto* second = static_cast<TagCompound*>(storages->child(1));
        QVERIFY(!Chunk::findTag(second, "BlockStates", Tag::INT_ARRAY));
        QCOMPARE(static_cast<TagList*>(Chunk::findTag(second, "Palette", Tag::LIST))->childCount, 1);

        for (int i = 0; i < 4096; i += 37) {
            // Inside a sub-chunk the index is x * 256 + z * 16 + y, so y changes fastest.
            const int x = i / 256, z = (i / 16) % 16, y = i % 16;
            std::unique_ptr<BlockState> b(c->blockAt(x + 80, z + 96, -64 + y));
            QVERIFY(b);
            QCOMPARE(b->fullName(), "minecraft:block_" + QByteArray::number(idx[i]));
            // The "age" int state comes back as "3_age=", where the prefix 3 is the int type used
            // in BlockState::statesTag.
            QCOMPARE(b->data, "3_age=" + QByteArray::number(idx[i]));
            // The entries carry 18100737, and the version reported is the game version this
            // block-state version maps to in versionMaps.
            QCOMPARE(b->version, 20070999); // lowered to the block-state version
        }
        // Sub-chunks are indexed by their y byte, so y -4 is slot 252 (256 - 4).
        QCOMPARE(c->subChunks[252].storages.size(), size_t(2));
        QCOMPARE(c->subChunks[252].storages[1]->states.size(), 1);

        // Nothing was changed, so the written value must equal the input byte for byte.
        const QMap<QByteArray, QByteArray> out = recordMap(c->serialize());
        const QByteArray written = out.value(subChunkKey(5, 6, 0, -4));
        QVERIFY(written.startsWith(QByteArray::fromHex("0902fc")));
        QCOMPARE(written, value);
    }

    // Word counts by width, read from real layouts.
    void storageWidths_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("paletteSize");
        QTest::addColumn<int>("words");
        // Each row: width, a palette size that needs it, and the word count; for 16 bits, 4096 / 2
        // = 2048 words.
        QTest::newRow("1") << 1 << 2 << 128;
        QTest::newRow("2") << 2 << 3 << 256;
        QTest::newRow("3") << 3 << 6 << 410;
        QTest::newRow("4") << 4 << 16 << 512;
        QTest::newRow("5") << 5 << 20 << 683;
        QTest::newRow("6") << 6 << 40 << 820;
        QTest::newRow("8") << 8 << 200 << 1024;
        QTest::newRow("16") << 16 << 300 << 2048;
    }
    void storageWidths()
    {
        QFETCH(int, bits);
        QFETCH(int, paletteSize);
        QFETCH(int, words);
        // wordCount must agree with packWords' ceil(4096 / (32 / bits)).
        QCOMPARE(ChunkBedrock::wordCount(bits), words);
        const QVector<int> idx = pattern(paletteSize);
        // A v8 header with one storage, followed by the storage.
        const QByteArray value = QByteArray::fromHex("0801") + storage(bits, idx, namedPalette(paletteSize));
        QCOMPARE(quint8(value[2]), quint8(bits * 2));
        auto c = load(record(chunkKey(0, 0, 0, 0x2C), "\x28") + record(subChunkKey(0, 0, 0, 1), value));
        for (int i = 0; i < 4096; ++i) {
            // Sub-chunk 1 starts at y 16.
            std::unique_ptr<BlockState> b(c->blockAt(i / 256, (i / 16) % 16, 16 + i % 16));
            QVERIFY(b);
            if (b->name != "block_" + QByteArray::number(idx[i]))
                QFAIL(qPrintable(QStringLiteral("block %1: %2").arg(i).arg(QString::fromUtf8(b->name))));
        }
        // A layer that was read and not changed is written back exactly as read.
        QCOMPARE(recordMap(c->serialize()).value(subChunkKey(0, 0, 0, 1)), value);
    }

    // Palettes written by setBlock take the width of their size. A new
    // layer starts with air at entry 0, so a section of n distinct states
    // written over every position stores n + 1 entries.
    void packingWidths_data()
    {
        QTest::addColumn<int>("paletteSize");
        QTest::addColumn<int>("bits");
        // Each row: the entries stored, counting the air at entry 0, and the smallest width that
        // holds them. 3 entries need 2 bits; 257 need more than 8, and the test expects 16.
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("3") << 3 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("9") << 9 << 4;
        QTest::newRow("33") << 33 << 6;
        QTest::newRow("64") << 64 << 6;
        QTest::newRow("65") << 65 << 8;
        QTest::newRow("256") << 256 << 8;
        QTest::newRow("257") << 257 << 16;
    }
    void packingWidths()
    {
        QFETCH(int, paletteSize);
        QFETCH(int, bits);
        // One entry of the palette is the air a new layer starts with, so the blocks use
        // paletteSize - 1 states.
        const int states = paletteSize - 1;
        ChunkBedrock c(0, 0, 0);
        c.store();
        for (int i = 0; i < 4096; ++i) {
            const int p = i % states;
            // Every position is set, so the air entry stays in the palette without being used by
            // any block.
            c.setBlock(i / 256, (i / 16) % 16, i % 16,
                       BlockState::fromNameStates("minecraft:b" + QByteArray::number(p), "3_n=" + QByteArray::number(p)));
        }
        const QByteArray value = recordMap(c.serialize()).value(subChunkKey(0, 0, 0, 0));
        // Written as version 9 with one storage, sub-chunk y 0.
        QVERIFY(value.startsWith(QByteArray::fromHex("090100")));
        QCOMPARE(quint8(value[3]), quint8(bits * 2));
        const int words = ChunkBedrock::wordCount(bits);
        // The count sits after the 3 header bytes, the width byte and 4 * words bytes of indices.
        QCOMPARE(int(readUInt32LE(value, 4 + 4 * words)), paletteSize);
        // Read back through a fresh chunk.
        auto again = load(record(chunkKey(0, 0, 0, 0x2C), "\x28") + record(subChunkKey(0, 0, 0, 0), value));
        for (int i = 0; i < 4096; i += 13) {
            std::unique_ptr<BlockState> b(again->blockAt(i / 256, (i / 16) % 16, i % 16));
            QVERIFY(b);
            QCOMPARE(b->name, "b" + QByteArray::number(i % states));
        }
    }

    // The writer's layout, decoded by a decoder that is not ours.
    void writtenSubChunkAgreesWithOracle()
    {
        // The chunk is at (3, -7); y -32..-17 lies in sub-chunk -2.
        ChunkBedrock c(3, -7, 0);
        c.store();
        QVector<QByteArray> expected(4096);
        for (int i = 0; i < 4096; ++i) {
            // 21 values, with 0 standing for air, spread unevenly over the sub-chunk.
            const int p = (i * 31 + i / 300) % 21;
            BlockState b = p == 0 ? BlockState::airNameStates
                                  : BlockState::fromNameStates("minecraft:thing" + QByteArray::number(p),
                                                               "8_color=c" + QByteArray::number(p) + ",1_open=1,3_n=" +
                                                                   QByteArray::number(-p));
            // The states mix string, byte and int types and a negative int, so the outside decoder
            // checks each typed field.
            c.setBlock(i / 256, (i / 16) % 16, -32 + i % 16, b);
            // Expected text in the decoder's "name|states" form; air has no states.
            expected[i] = p == 0 ? QByteArray("minecraft:air|")
                                 : "minecraft:thing" + QByteArray::number(p) + "|8_color=c" + QByteArray::number(p) +
                                       ",1_open=1,3_n=" + QByteArray::number(-p);
        }
        // A second sub-chunk with one block only.
        c.setBlock(0, 0, 40, BlockState::fromNameStates("minecraft:stone", QByteArray()));
        // The record keys also bear out the y of each sub-chunk: y 40 is in sub-chunk 2.
        const QMap<QByteArray, QByteArray> out = recordMap(c.serialize());
        const QByteArray lower = out.value(subChunkKey(3, -7, 0, -2));
        const QByteArray upper = out.value(subChunkKey(3, -7, 0, 2));
        QVERIFY(!lower.isEmpty() && !upper.isEmpty());

        QString error;
        const QJsonArray result = oracle({lower, upper}, error);
        QVERIFY2(result.size() == 2, qPrintable(error));
        const QJsonObject first = result.at(0).toObject();
        // The decoder reports a parse failure as an "error" field rather than failing the process.
        QVERIFY2(!first.contains("error"), qPrintable(first.value("error").toString()));
        QCOMPARE(first.value("version").toInt(), 9);
        QCOMPARE(first.value("y").toInt(), -2);
        QCOMPARE(first.value("layers").toInt(), 1);
        const QJsonArray blocks = first.value("blocks").toArray();
        QCOMPARE(blocks.size(), 4096);
        for (int i = 0; i < 4096; ++i)
            QCOMPARE(blocks.at(i).toString().toUtf8(), expected[i]);
        const QJsonArray second = result.at(1).toObject().value("blocks").toArray();
        // The one block set, at index x*256 + z*16 + (y & 15); unset positions are air.
        QCOMPARE(second.size(), 4096);
        // y 40 is local y 8 in sub-chunk 2, so the only stone is at index 0 * 256 + 0 * 16 + 8 =
        // 8.
        for (int i = 0; i < 4096; ++i)
            QCOMPARE(second.at(i).toString(), i == 8 ? QStringLiteral("minecraft:stone|") : QStringLiteral("minecraft:air|"));
    }

    // Palette entries carry val, states and version as the block-state
    // version asks.
    void paletteFields_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("fields");
        // Expected field names in written order: from 1.14.60 on "states" and "version", before
        // that "val".
        QTest::newRow("1.20.80") << 20080000 << QStringList{"states", "version", "name"};
        QTest::newRow("1.12.1") << 12001001 << QStringList{"val", "name"};
        QTest::newRow("1.11") << 11000023 << QStringList{"val", "name"};
        QTest::newRow("1.14.60") << 14060005 << QStringList{"states", "version", "name"};
        QTest::newRow("1.8") << 8000024 << QStringList{"val", "name"};
    }
    void paletteFields()
    {
        QFETCH(int, version);
        QFETCH(QStringList, fields);
        ChunkBedrock c(0, 0, 0);
        // The version is set before store(), which builds the skeleton for it.
        c.versionInfo = versionInfoFromNumber(1, version);
        c.store();
        // The form the converter gives blocks of that version.
        BlockState b = c.versionInfo.blockFormat == BlockState::NAME_DATA
            ? BlockState::fromName("minecraft:wool", 3)
            : BlockState::fromNameStates("minecraft:wool", "8_color=red");
        c.setBlock(1, 1, 1, b);
        auto* storages = static_cast<TagList*>(Chunk::findTag(sectionAt(&c, 0), "BlockStorages", Tag::LIST));
        // The changed layer is written into the tree only by tag(), so the palette is looked up
        // after it.
        c.tag();
        auto* palette = static_cast<TagList*>(
            Chunk::findTag(static_cast<TagCompound*>(storages->child(0)), "Palette", Tag::LIST));
        // Entry 0 is the new layer's air; the block set is the last entry.
        auto* entry = static_cast<TagCompound*>(palette->child(palette->childCount - 1));
        QStringList names;
        for (const auto& t : entry->children)
            names << QString::fromUtf8(t->name);
        QCOMPARE(names, fields);
    }

    // A layer read with "val" entries keeps them when a block is set and the
    // chunk written back, whatever block-state version its chunk version
    // maps to; a sub-chunk added to such a chunk writes "val" too.
    void valPalettesWrittenBack_data()
    {
        QTest::addColumn<int>("chunkVersion");
        QTest::addColumn<int>("writeVersion"); // 0: as read
        QTest::newRow("chunk version 14") << 14 << 0;
        QTest::newRow("chunk version 15") << 15 << 0;
        QTest::newRow("chunk version 18") << 18 << 0;
        QTest::newRow("chunk version 19") << 19 << 0;
        QTest::newRow("block-state version 15") << 15 << 12001001;
        QTest::newRow("block-state version 0x010F0000") << 15 << 14060005;
    }
    void valPalettesWrittenBack()
    {
        QFETCH(int, chunkVersion);
        QFETCH(int, writeVersion);
        // Numeric "val" entries, air first; indices point into this list.
        const QList<QPair<QByteArray, qint16>> entries = {
            {"minecraft:air", 0},   {"minecraft:planks", 1}, {"minecraft:chest", 3},
            {"minecraft:stone", 0}, {"minecraft:standing_banner", 7}, {"minecraft:log", 13},
        };
        QList<QByteArray> palette;
        for (const auto& e : entries)
            palette << valEntry(e.first, e.second);
        const QVector<int> indices = pattern(entries.size());
        // A v8 sub-chunk with one 3-bit storage: 6 entries need 3 bits.
        const QByteArray value = QByteArray("\x08\x01", 2) + storage(3, indices, palette);
        // The legacy version key 0x76 carries the chunk version as one byte.
        auto c = load(record(chunkKey(0, 0, 0, 0x76), QByteArray(1, char(chunkVersion))) +
                      record(subChunkKey(0, 0, 0, 2), value));
        QVERIFY(c);
        // A nonzero row replaces the version that was read before anything is written.
        if (writeVersion)
            c->versionInfo = versionInfoFromNumber(1, writeVersion);
        const auto text = [&](int e) { return entries[e].first + '|' + QByteArray::number(entries[e].second); };
        // 5 * 256 + 9 * 16 + 4 = 1428; y 36 is local y 4 in sub-chunk 2.
        const int setAt = 5 * 256 + 9 * 16 + 4; // x 5, z 9, y 36
        c->setBlock(5, 9, 36, BlockState::fromName("minecraft:planks", 2));
        // y 100 falls in sub-chunk 6, which did not exist, so it is created and written with "val"
        // entries.
        c->setBlock(2, 3, 100, BlockState::fromName("minecraft:wool", 14));
        const QMap<QByteArray, QByteArray> out = recordMap(c->serialize());
        const QByteArray written = out.value(subChunkKey(0, 0, 0, 2));
        const QByteArray added = out.value(subChunkKey(0, 0, 0, 6));

        QString error;
        const QJsonArray result = oracle({written, added}, error);
        QVERIFY2(result.size() == 2, qPrintable(error));
        const QJsonArray blocks = result.at(0).toObject().value("blocks").toArray();
        QCOMPARE(blocks.size(), 4096);
        for (int i = 0; i < 4096; ++i) {
            // Only the one position set changes; the decoder reads every other block with its
            // original entry and val.
            const QByteArray expected = i == setAt ? QByteArray("minecraft:planks|2") : text(indices[i]);
            QCOMPARE(blocks.at(i).toString().toUtf8(), expected);
        }
        const QJsonArray addedBlocks = result.at(1).toObject().value("blocks").toArray();
        QCOMPARE(addedBlocks.size(), 4096);
        // Local y of 100 is 100 - 96 = 4, so the index is 2 * 256 + 3 * 16 + 4 = 564.
        QCOMPARE(addedBlocks.at(2 * 256 + 3 * 16 + 4).toString(), QStringLiteral("minecraft:wool|14"));

        // Our own reader of what was written agrees.
        auto again = load(c->serialize());
        QVERIFY(again);
        for (int i = 0; i < 4096; i += 7) {
            std::unique_ptr<BlockState> b(again->blockAt(i / 256, (i / 16) % 16, 32 + i % 16));
            QVERIFY(b);
            const int e = indices[i];
            // Entry 0 is minecraft:air, which reads back as air; only an untouched position may
            // hold it.
            if (b->isAir) {
                QVERIFY(i != setAt && e == 0);
                continue;
            }
            QCOMPARE(b->fullName(), i == setAt ? QByteArray("minecraft:planks") : entries[e].first);
            QCOMPARE(b->data, i == setAt ? QByteArray("2") : QByteArray::number(entries[e].second));
        }
        std::unique_ptr<BlockState> wool(again->blockAt(2, 3, 100));
        QVERIFY(wool);
        QCOMPARE(wool->data, QByteArray("14"));
    }

    // Legacy sub-chunks: ids and nibbles; the light of the long form is not
    // kept; other lengths stay raw.
    void legacySubChunks_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("decoded");
        // 6145 is 1 version byte + 4096 ids + 2048 nibble bytes; 10241 adds 4096 more bytes, which
        // are dropped when written.
        QTest::newRow("6145") << 6145 << true;
        QTest::newRow("10241") << 10241 << true;
        // 4097 has no nibbles for data, so the sub-chunk is kept raw.
        QTest::newRow("4097") << 4097 << false;
    }
    void legacySubChunks()
    {
        QFETCH(int, length);
        QFETCH(bool, decoded);
        // Byte 0 is the sub-chunk version; the rest are filled with (i * 13) & 0xFF, so each byte
        // differs from its neighbours.
        QByteArray value(length, 0);
        value[0] = 2;
        for (int i = 1; i < length; ++i)
            value[i] = char((i * 13) & 0xFF);
        // Sub-chunk 3 covers y 48..63.
        auto c = load(record(chunkKey(0, 0, 0, 0x76), "\x05") + record(subChunkKey(0, 0, 0, 3), value));
        TagCompound* section = sectionAt(c.get(), 0);
        const QByteArray written = recordMap(c->serialize()).value(subChunkKey(0, 0, 0, 3));
        if (!decoded) {
            auto* raw = static_cast<TagByteArray*>(Chunk::findTag(section, "UnrecognizedChunkData", Tag::BYTE_ARRAY));
            QVERIFY(raw);
            // The raw bytes exclude the version byte: 4097 - 1 = 4096.
            QCOMPARE(raw->data.size(), 4096);
            QCOMPARE(written, value);
            // A raw sub-chunk answers no block at all.
            QVERIFY(!std::unique_ptr<BlockState>(c->blockAt(0, 0, 48)));
            return;
        }
        QVERIFY(Chunk::findTag(section, "Blocks", Tag::BYTE_ARRAY));
        QVERIFY(Chunk::findTag(section, "Data", Tag::BYTE_ARRAY));
        QCOMPARE(written.size(), 6145);
        // Only the first 6145 bytes come back; the tail of the long form is not kept.
        QCOMPARE(written, value.left(6145));
        // Named blocks cannot go into legacy ids: the sub-chunk stays as it was.
        c->setBlock(1, 1, 49, BlockState::fromNameStates("minecraft:dirt", QByteArray()));
        // A sub-chunk of this kind is written back unchanged after the refused setBlock.
        QCOMPARE(recordMap(c->serialize()).value(subChunkKey(0, 0, 0, 3)), written);
        const int cases[][3] = {{0, 0, 0}, {0, 0, 1}, {3, 9, 14}, {15, 15, 15}, {7, 2, 5}};
        for (const auto& p : cases) {
            // The same x * 256 + z * 16 + y index places the id byte, after the version byte.
            const int i = p[0] * 256 + p[1] * 16 + p[2];
            std::unique_ptr<BlockState> b(c->blockAt(p[0], p[1], 48 + p[2]));
            QVERIFY(b);
            QCOMPARE(b->blockFormat, int(BlockState::ID_DATA));
            QCOMPARE(b->numericId(), quint8(value[1 + i]));
            // Two blocks share a nibble byte: even y takes the low nibble and odd y the high one.
            // i has the parity of y, since x * 256 and z * 16 are even.
            const quint8 nib = quint8(value[1 + 4096 + i / 2]);
            QCOMPARE(int(b->numericData()), int(p[2] % 2 ? nib >> 4 : nib & 15));
            // Legacy blocks carry version 0.
            QCOMPARE(b->version, 0);
        }
    }

    void heights_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("deep");
        // Version byte 0x16 keeps blocks at 0..255; 0x27 reaches down to -64 and up past 255.
        QTest::newRow("1.17.41") << QByteArray("\x16") << false;
        QTest::newRow("1.18.0.2") << QByteArray("\x27") << true;
    }
    void heights()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, deep);
        // A header with width 0 and one palette entry: a whole sub-chunk of one block.
        const QByteArray single = QByteArray::fromHex("080100") + paletteEntry("minecraft:deepslate");
        const QByteArray top = QByteArray::fromHex("080100") + paletteEntry("minecraft:glass");
        // Sub-chunks -4, -1 and 16 lie outside 0..255, so only the deep version reads them.
        auto c = load(record(chunkKey(0, 0, 0, 0x2C), version) + record(subChunkKey(0, 0, 0, -4), single) +
                      record(subChunkKey(0, 0, 0, -1), single) + record(subChunkKey(0, 0, 0, 16), top));
        std::unique_ptr<BlockState> below(c->blockAt(0, 0, -1));
        std::unique_ptr<BlockState> above(c->blockAt(0, 0, 256));
        std::unique_ptr<BlockState> bottom(c->blockAt(0, 0, -64));
        QCOMPARE(bool(below), deep);
        QCOMPARE(bool(above), deep);
        QCOMPARE(bool(bottom), deep);
        if (deep) {
            QCOMPARE(bottom->name, QByteArray("deepslate"));
            QCOMPARE(above->name, QByteArray("glass"));
            // Slot 252 is sub-chunk -4, read into a section only in the deep case.
            QVERIFY(c->subChunks[252].section);
        }
        // These two heights, which setBlockRules also refuses, give no block in either version.
        QVERIFY(!std::unique_ptr<BlockState>(c->blockAt(0, 0, -2033)));
        QVERIFY(!std::unique_ptr<BlockState>(c->blockAt(0, 0, 2031)));
    }

    // Sub-chunks in key order: 0 ... 127, then the negatives.
    void sectionOrder()
    {
        const QByteArray single = QByteArray::fromHex("080100") + paletteEntry("minecraft:stone");
        QByteArray bundle;
        // Records come in mixed order; the sections must not keep that order.
        for (int y : {5, -1, 0, 127, -128, -4})
            bundle += record(subChunkKey(0, 0, 0, qint8(y)), single);
        auto c = load(bundle);
        TagList* sections = sectionsOf(c.get());
        QList<int> ys;
        for (int i = 0; i < sections->childCount; ++i)
            ys << static_cast<TagByte*>(Chunk::findTag(sectionAt(c.get(), i), "Y", Tag::BYTE))->value;
        // The order of the y byte read as unsigned: 0..127, then -128..-1 (128..255).
        QCOMPARE(ys, (QList<int>{0, 5, 127, -128, -4, -1}));
    }

    void keysAndBundleLayout()
    {
        // Chunk (-1, 2) in dimension 1, so keys get the 12-byte prefix; y -64 is sub-chunk -4.
        ChunkBedrock c(-1, 2, 1);
        c.store();
        c.setBlock(0, 0, -64, BlockState::fromNameStates("minecraft:stone", QByteArray()));
        const QByteArray bundle = c.serialize();
        // The same bytes subChunkKey(-1, 2, 1, -4) builds.
        const QByteArray expectedKey = QByteArray::fromHex("FFFFFFFF02000000010000002FFC");
        const QMap<QByteArray, QByteArray> records = recordMap(bundle);
        QVERIFY(records.contains(expectedKey));
        // Lengths are big-endian: the first record is FinalizedState (13-byte key, 4-byte value).
        QCOMPARE(bundle.left(2), QByteArray::fromHex("000d"));
        // The first key is the prefix plus kind byte 0x36, 13 bytes long.
        QCOMPARE(bundle.mid(2, 13), QByteArray::fromHex("FFFFFFFF020000000100000036"));
        QCOMPARE(bundle.mid(15, 4), QByteArray::fromHex("00000004"));
        // The FinalizedState value is le32(2), as the legacy row of versions_data writes it.
        QCOMPARE(bundle.mid(19, 4), QByteArray::fromHex("02000000"));
        // Overworld keys have no dimension.
        QCOMPARE(ChunkBedrock::keyPrefix(-1, 2, 0), QByteArray::fromHex("FFFFFFFF02000000"));
    }

    void storeSkeleton()
    {
        ChunkBedrock c(0, 0, 0);
        c.store();
        QStringList names;
        for (const auto& t : levelOf(&c)->children)
            names << QString::fromUtf8(t->name);
        // The skeleton's children, in the order the test expects for the newest version.
        QCOMPARE(names, (QStringList{"FinalizedState", "Data3D", "Version", "ActorsVersion", "Sections", "PendingTicks",
                                     "BlendingData"}));
        // The newest layout stores a 512-byte Data3D, which the biome tests fill, and
        // BlendingData.
        QCOMPARE(c.Data3D->data.size(), 512);
        QCOMPARE(c.BlendingData->data, QByteArray::fromHex("0004"));
        QCOMPARE(int(c.Version->value), 40);
        QVERIFY(c.parsed);
        QCOMPARE(c.gameVersion, 20080000);

        // 17041001 takes the older layout: a 768-byte Data2D and no Data3D or BlendingData, and
        // version byte 22 (0x16).
        ChunkBedrock old(0, 0, 0);
        old.versionInfo = versionInfoFromNumber(1, 17041001);
        old.store();
        QVERIFY(old.Data2D && old.Data2D->data.size() == 768);
        QVERIFY(!old.BlendingData && !old.Data3D);
        QCOMPARE(int(old.Version->value), 22);
        // A new chunk written at once: version, finalised state, ticks.
        const QMap<QByteArray, QByteArray> out = recordMap(old.serialize());
        // Version record, FinalizedState, ticks and the 768-byte Data2D are all written at once.
        QCOMPARE(out.value(chunkKey(0, 0, 0, 0x2C)), QByteArray("\x16"));
        QCOMPARE(out.value(chunkKey(0, 0, 0, 0x36)), le32(2));
        QVERIFY(out.contains(chunkKey(0, 0, 0, 0x33)));
        QCOMPARE(out.value(chunkKey(0, 0, 0, 0x2D)).size(), 768);
    }

    // From 1.18.30 an entity with a storage key is an actor record listed by
    // the chunk's digest, one without in the chunk's own entity record;
    // before, every entity is in that record (the older game reads no other).
    void entities_data()
    {
        QTest::addColumn<QList<bool>>("withKey");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("digestVersion"); // the chunk has an "ActorDigestVersion" record
        QTest::newRow("keys") << QList<bool>{true, true} << 20080000 << false;
        QTest::newRow("legacy") << QList<bool>{false, false} << 20080000 << false;
        QTest::newRow("both") << QList<bool>{true, false, true} << 20080000 << false;
        QTest::newRow("keys, 1.18.0") << QList<bool>{true, false, true} << 18000002 << false;
        QTest::newRow("keys, 1.12") << QList<bool>{true, true} << 12001001 << false;
        // A chunk of a world with actor records, edited and written back
        // under a version told by its chunk version alone, keeps them.
        QTest::newRow("keys, 1.18.0 with a digest version") << QList<bool>{true, false} << 18000002 << true;
    }
    void entities()
    {
        QFETCH(QList<bool>, withKey);
        QFETCH(int, version);
        QFETCH(bool, digestVersion);
        // Built by hand so that the save factory gets entities with and without storage keys.
        auto* root = new TagCompound();
        auto* level = new TagCompound("Level");
        root->appendNew(QSharedPointer<Tag>(level));
        auto* list = new TagList("Entities");
        level->appendNew(QSharedPointer<Tag>(list));
        if (digestVersion)
            level->appendNew(QSharedPointer<Tag>(new TagByte("ActorDigestVersion", 1)));
        QList<QByteArray> keys;
        for (int i = 0; i < withKey.size(); ++i) {
            auto* e = new TagCompound();
            e->appendNew(QSharedPointer<Tag>(new TagString("identifier", "minecraft:cow" + QByteArray::number(i))));
            if (withKey[i]) {
                // Each key is 8 bytes with the entity's index last, so each actor record can be
                // traced back to its entity.
                keys << QByteArray::fromHex("01020304050607") + char(i);
                auto* internal = new TagCompound("internalComponents");
                auto* comp = new TagCompound("EntityStorageKeyComponent");
                comp->appendNew(QSharedPointer<Tag>(new TagString("StorageKey", keys.last())));
                internal->appendNew(QSharedPointer<Tag>(comp));
                e->appendNew(QSharedPointer<Tag>(internal));
            }
            list->appendNew(QSharedPointer<Tag>(e));
        }
        // createChunkForSave takes ownership of root, which is why the test never deletes it.
        std::unique_ptr<Chunk> c(createChunkForSave(4, 5, 2, 1, root));
        QVERIFY(c && c->root == root);
        c->versionInfo = versionInfoFromNumber(1, version);
        // A version without actor records and no digest record means every entity goes into the
        // chunk's own record, so no key is expected.
        if (!c->versionInfo.hasActorsVersion && !digestVersion) {
            keys.clear();
            for (bool& k : withKey)
                k = false;
        }
        const auto records = splitBundle(c->serialize());
        int actors = 0, digests = 0, legacy = 0;
        QByteArray digest;
        for (const auto& r : records) {
            // The actor key is "actorprefix" (11 bytes) plus the storage key, in the order of the
            // entity list.
            if (r.first.startsWith("actorprefix")) {
                QCOMPARE(r.first.mid(11), keys.at(actors));
                std::unique_ptr<TagCompound> e(NBTParser(true).parse(r.second));
                QVERIFY(e);
                ++actors;
            } else if (r.first.startsWith("digp")) {
                QCOMPARE(r.first.mid(4), prefixOf(4, 5, 2));
                digest = r.second;
                ++digests;
            } else if (r.first == chunkKey(4, 5, 2, 0x32)) {
                // One compound per entity without a key, one after another.
                qint64 off = 0;
                int n = 0;
                // readTag advances off past each compound, so the loop counts back-to-back
                // compounds until the value runs out.
                while (off < r.second.size()) {
                    std::unique_ptr<Tag> t(NBTParser(true).readTag(r.second, off, Tag::UNDEFINED));
                    QVERIFY(t);
                    ++n;
                }
                // Exactly the entities without a key are in this record.
                QCOMPARE(n, int(withKey.count(false)));
                ++legacy;
            }
        }
        QCOMPARE(actors, keys.size());
        QCOMPARE(digests, keys.isEmpty() ? 0 : 1);
        // With no keys the digest stays empty and no digest record is expected.
        QCOMPARE(digest, keys.join());
        QCOMPARE(legacy, withKey.contains(false) ? 1 : 0);

        // Read back: every entity returns, the digest is not kept in the tree.
        auto again = load(c->serialize(), 4, 5, 2);
        auto* entities = static_cast<TagList*>(Chunk::findTag(levelOf(again.get()), "Entities", Tag::LIST));
        QVERIFY(entities);
        QCOMPARE(entities->childCount, withKey.size());
    }

    // Records the reader keeps as they are, and serialising twice.
    void recordsRoundTrip()
    {
        TagCompound tick;
        tick.appendNew(QSharedPointer<Tag>(new TagList("tickList")));
        tick.appendNew(QSharedPointer<Tag>(new TagInt("currentTick", 77)));
        QByteArray tickBytes = NBTParser(true).serialize(&tick);
        TagCompound te;
        te.appendNew(QSharedPointer<Tag>(new TagString("id", "Chest")));
        const QByteArray teBytes = NBTParser(true).serialize(&te);
        // Records of kinds the reader keeps as they are, plus an unknown kind 0x77, a key one byte
        // too long, a key with dimension 0 written out, and a FinalizedState record given twice.
        const QByteArray bundle =
            record(chunkKey(1, 1, 0, 0x2C), "\x28") + record(chunkKey(1, 1, 0, 0x36), le32(2)) +
            record(chunkKey(1, 1, 0, 0x2B), QByteArray(600, 'b')) + record(chunkKey(1, 1, 0, 0x3F), QByteArray(8, 'h')) +
            record(chunkKey(1, 1, 0, 0x41), "\x01") + record(chunkKey(1, 1, 0, 0x77), "unknown kind") +
            record(chunkKey(1, 1, 0, 0x2C) + "x", "longer key") +
            record(prefixOf(1, 1, 0) + QByteArray(4, 0) + char(0x2F) + char(0), "dimension 0 spelt out") +
            record(chunkKey(1, 1, 0, 0x36), le32(2)) + record(chunkKey(1, 1, 0, 0x33), tickBytes) +
            record(chunkKey(1, 1, 0, 0x31), teBytes + teBytes) + record(chunkKey(1, 1, 0, 0x3A), teBytes);
        auto c = load(bundle, 1, 1, 0);
        const QByteArray out = c->serialize();
        // Writing twice gives the same bytes, so serialize() leaves the chunk unchanged.
        QCOMPARE(out, c->serialize());
        const QMap<QByteArray, QByteArray> in = recordMap(bundle);
        const QMap<QByteArray, QByteArray> written = recordMap(out);
        // The keys match as sets; recordMap collapses the duplicate FinalizedState record.
        QCOMPARE(written.keys(), in.keys());
        for (auto it = in.cbegin(); it != in.cend(); ++it) {
            QCOMPARE(written.value(it.key()), it.value());
        }
        // An unknown kind is kept as a byte array named "0x" plus the hex of the key bytes after
        // the prefix.
        QVERIFY(Chunk::findTag(levelOf(c.get()), "0x77", Tag::BYTE_ARRAY));
        // The hex name spells every byte of the key after the 8-byte prefix: the dimension word,
        // 0x2F and the y byte.
        QVERIFY(Chunk::findTag(levelOf(c.get()), "0x000000002f00", Tag::BYTE_ARRAY));
        // The ticks are written as a compound with an empty name.
        std::unique_ptr<TagCompound> ticks(NBTParser(true).parse(written.value(chunkKey(1, 1, 0, 0x33))));
        QVERIFY(ticks && ticks->name.isEmpty());
        QCOMPARE(Chunk::intValue(ticks.get(), "currentTick", 0), 77);

        // The same after a change of blocks, and once more through a new chunk.
        c->setBlock(0, 0, 0, BlockState::fromNameStates("minecraft:dirt", QByteArray()));
        const QByteArray changed = c->serialize();
        QCOMPARE(changed, c->serialize());
        auto again = load(changed, 1, 1, 0);
        // The records of the reloaded chunk equal those written, compared as maps since recordMap
        // sorts by key.
        QCOMPARE(recordMap(again->serialize()), recordMap(changed)); // the same records, in key order
        std::unique_ptr<BlockState> b(again->blockAt(0, 0, 0));
        QVERIFY(b && b->name == "dirt");
    }

    // A "0x" name is written only when it spells whole bytes.
    void rawNamesThatSpellNothing()
    {
        auto* root = new TagCompound();
        auto* level = new TagCompound("Level");
        root->appendNew(QSharedPointer<Tag>(level));
        // Names with no hex digits, an odd digit count or letters outside hex are not written.
        for (const char* name : {"0x", "0x7", "0xzz", "0x77", "0x0000000036"}) {
            auto* a = new TagByteArray(name);
            a->data = name;
            level->appendNew(QSharedPointer<Tag>(a));
        }
        std::unique_ptr<Chunk> c(createChunkForSave(0, 0, 0, 1, root));
        const QMap<QByteArray, QByteArray> out = recordMap(c->serialize());
        // Only the two well-formed names give records; the level has nothing else to write.
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.value(chunkKey(0, 0, 0, 0x77)), QByteArray("0x77"));
        // "0x0000000036" gives 5 key bytes after the 8-byte prefix.
        QCOMPARE(out.value(prefixOf(0, 0, 0) + QByteArray::fromHex("0000000036")), QByteArray("0x0000000036"));
    }

    // Damaged sub-chunks are kept as raw bytes and written back unchanged;
    // nothing is read outside the value.
    void damagedSubChunks_data()
    {
        QTest::addColumn<QByteArray>("value");
        const QByteArray entry = paletteEntry("minecraft:stone");
        const QByteArray good = storage(4, pattern(3), namedPalette(3));
        // A width byte of 1 means width 0 with the low bit set, which is expected to be refused.
        QTest::newRow("header 1") << QByteArray::fromHex("080101") + QByteArray(600, 0);
        // Widths that storageWidths does not list are refused, even with enough bytes for any
        // width.
        for (int bits : {7, 9, 15, 17, 31}) {
            QTest::newRow(qPrintable(QStringLiteral("width %1").arg(bits)))
                << QByteArray::fromHex("0801") + char(bits * 2) + QByteArray(8200, 0) + le32(1) + entry;
        }
        // good is a 4-bit storage: 1 header byte, 512 words = 2048 bytes of indices, a count and 3
        // entries.
        QTest::newRow("truncated words") << QByteArray::fromHex("0801") + good.left(300);
        // Only 2 of the 4 count bytes remain.
        QTest::newRow("no count") << QByteArray::fromHex("0801") + good.left(1 + 2048 + 2);
        QTest::newRow("count too large") << QByteArray::fromHex("0801") + good.left(1 + 2048) + le32(0xFFFFFFFF) + entry;
        // Header 9 is width 4 with the low bit set, and the count is 0x40000000.
        QTest::newRow("runtime count too large")
            << QByteArray::fromHex("0801") + char(9) + good.mid(1, 2048) + le32(0x40000000) + le32(1);
        QTest::newRow("count zero") << QByteArray::fromHex("0801") + good.left(1 + 2048) + le32(0);
        QTest::newRow("entry not a compound")
            << QByteArray::fromHex("0801") + good.left(1 + 2048) + le32(1) + QByteArray::fromHex("0800000000");
        QTest::newRow("truncated entry") << QByteArray::fromHex("0801") + good.left(good.size() - 3);
        QTest::newRow("two storages, one given") << QByteArray::fromHex("0802") + good;
        QTest::newRow("bytes left over") << QByteArray::fromHex("0801") + good + "xx";
        // Headers cut before the storage count or the y byte.
        QTest::newRow("v8 without count") << QByteArray::fromHex("08");
        QTest::newRow("v9 without y") << QByteArray::fromHex("0901");
        QTest::newRow("v1 empty") << QByteArray::fromHex("01");
        QTest::newRow("header 0 without entry") << QByteArray::fromHex("080100");
        // Width 0 with an entry whose bytes do not read as a compound.
        QTest::newRow("header 0, not compound") << QByteArray::fromHex("0801000100000105");
        QTest::newRow("version 10") << QByteArray::fromHex("0a0102030405");
        // A legacy-length value that matches none of the lengths legacySubChunks reads.
        QTest::newRow("legacy 6144") << QByteArray(6144, 3);
    }
    void damagedSubChunks()
    {
        QFETCH(QByteArray, value);
        auto c = load(record(chunkKey(0, 0, 0, 0x2C), "\x28") + record(subChunkKey(0, 0, 0, 2), value));
        QVERIFY(c);
        TagCompound* section = sectionAt(c.get(), 0);
        auto* raw = static_cast<TagByteArray*>(Chunk::findTag(section, "UnrecognizedChunkData", Tag::BYTE_ARRAY));
        QVERIFY(raw);
        // The raw bytes lack the version byte, as in the legacy case, yet the whole value is
        // written back.
        QCOMPARE(raw->data, value.mid(1));
        QVERIFY(!Chunk::findTag(section, "BlockStorages", Tag::LIST));
        for (int i = 0; i < 4096; i += 91)
            QVERIFY(!std::unique_ptr<BlockState>(c->blockAt(i / 256, (i / 16) % 16, 32 + i % 16)));
        // A block set there is refused rather than stored beside the raw bytes.
        c->setBlock(0, 0, 32, BlockState::fromNameStates("minecraft:dirt", QByteArray()));
        // The refused setBlock leaves the written record equal to the input.
        QCOMPARE(recordMap(c->serialize()).value(subChunkKey(0, 0, 0, 2)), value);
    }

    void validSmallStorages()
    {
        // Header 0 with one palette entry is a whole storage.
        const QByteArray value = QByteArray::fromHex("01") + char(0) + paletteEntry("minecraft:bedrock");
        // A version 1 value is read like the one-storage v8 layout.
        auto c = load(record(chunkKey(0, 0, 0, 0x2C), "\x28") + record(subChunkKey(0, 0, 0, 0), value));
        std::unique_ptr<BlockState> b(c->blockAt(9, 9, 9));
        QVERIFY(b && b->name == "bedrock");
        QCOMPARE(recordMap(c->serialize()).value(subChunkKey(0, 0, 0, 0)), value);
        // Indices beyond the palette read as unknown.
        QVector<int> idx(4096, 0);
        // Index 3 fits in 2 bits but the palette has only 2 entries; only that block (x 0, z 0, y
        // 5) is unknown.
        idx[5] = 3;
        const QByteArray over = QByteArray::fromHex("0801") + storage(2, idx, namedPalette(2));
        auto d = load(record(chunkKey(0, 0, 0, 0x2C), "\x28") + record(subChunkKey(0, 0, 0, 0), over));
        QVERIFY(!std::unique_ptr<BlockState>(d->blockAt(0, 0, 5)));
        QVERIFY(std::unique_ptr<BlockState>(d->blockAt(0, 0, 4)));
    }

    // A record whose stated length runs past the end ends the reading; the
    // records before it stay.
    void damagedBundles()
    {
        const QByteArray single = QByteArray::fromHex("080100") + paletteEntry("minecraft:stone");
        const QByteArray first = record(chunkKey(0, 0, 0, 0x2C), "\x28") + record(subChunkKey(0, 0, 0, 0), single);
        // Stated value length 0x7FFFFFFF, far past the end of the bundle.
        const QByteArray valuePast = be16(10) + subChunkKey(0, 0, 0, 1) + be32(0x7FFFFFFF) + single;
        // Stated key length 0xFFFF with only 3 bytes after it.
        const QByteArray keyPast = be16(0xFFFF) + "abc";
        // The length 1 is needed, since a char literal alone stops at the zero byte and gives an
        // empty array.
        for (const QByteArray& tail : {valuePast, keyPast, QByteArray("\x00", 1)}) {
            auto c = load(first + tail);
            QVERIFY(c);
            QCOMPARE(c->version(), 20080000);
            QCOMPARE(sectionsOf(c.get())->childCount, 1);
            QVERIFY(std::unique_ptr<BlockState>(c->blockAt(0, 0, 0)));
        }
        // Entities that are not compounds are skipped; the rest stay.
        TagCompound cow;
        cow.appendNew(QSharedPointer<Tag>(new TagString("identifier", "minecraft:cow")));
        // The actor value that is not NBT is dropped; the cow, listed in the digest, stays.
        auto c = load(record("actorprefix12345678", "not nbt") + record("actorprefixABCDEFGH", NBTParser(true).serialize(&cow)) +
                      record("digp" + prefixOf(0, 0, 0), "12345678ABCDEFGH"));
        auto* entities = static_cast<TagList*>(Chunk::findTag(levelOf(c.get()), "Entities", Tag::LIST));
        QVERIFY(entities);
        QCOMPARE(entities->childCount, 1);
        // A damaged list record stays raw rather than losing its tail.
        auto d = load(record(chunkKey(0, 0, 0, 0x31), NBTParser(true).serialize(&cow) + "\x0a\x00"));
        QCOMPARE(recordMap(d->serialize()).value(chunkKey(0, 0, 0, 0x31)), NBTParser(true).serialize(&cow) + "\x0a\x00");
    }

    // Every cut and many flipped bytes of a valid bundle: no reads outside the
    // data (run under the sanitizers), and blocks stay answerable.
    void truncationsAndFlips()
    {
        // Two storages of widths 3 and 1 and an entity record, so cuts and flips hit every kind of
        // part.
        const QByteArray bundle = record(chunkKey(0, 0, 0, 0x2C), "\x28") +
                                  record(subChunkKey(0, 0, 0, 0), QByteArray::fromHex("0902") + char(0) +
                                                                      storage(3, pattern(6), namedPalette(6)) +
                                                                      storage(1, pattern(2), namedPalette(2))) +
                                  record(chunkKey(0, 0, 0, 0x31), paletteEntry("minecraft:x"));
        // Every cut up to 200 bytes, then every 17th, to keep the run short.
        for (int cut = 0; cut < bundle.size(); cut += (cut < 200 ? 1 : 17)) {
            auto c = load(bundle.left(cut));
            // Only the empty bundle gives no chunk, as factories expects from createChunk.
            if (!c) {
                QCOMPARE(cut, 0);
                continue;
            }
            std::unique_ptr<BlockState>(c->blockAt(1, 2, 3));
            c->serialize();
        }
        quint32 seed = 12345;
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = bundle;
            for (int k = 0; k < 3; ++k) {
                // A linear congruential step; bits 8 and up pick the position and the top byte
                // becomes the new value, 3 bytes per round.
                seed = seed * 1664525u + 1013904223u;
                const int at = int((seed >> 8) % quint32(damaged.size()));
                damaged[at] = char(seed >> 24);
            }
            auto c = load(damaged);
            for (int i = 0; i < 4096; i += 257)
                std::unique_ptr<BlockState>(c->blockAt(i / 256, (i / 16) % 16, i % 16));
            c->setBlock(1, 1, 1, BlockState::fromNameStates("minecraft:dirt", QByteArray()));
            const QByteArray out = c->serialize();
            // A written bundle must read back and write again to the same records.
            if (!out.isEmpty())
                QCOMPARE(recordMap(load(out)->serialize()), recordMap(out));
        }
    }

    void factories()
    {
        // An empty bundle gives no chunk.
        QVERIFY(!createChunk(0, 0, 0, 1, QByteArray()));
        auto c = load(record(chunkKey(2, 3, 0, 0x2C), "\x27"), 2, 3, 0);
        QVERIFY(c);
        QCOMPARE(c->versionInfo.version, 18000002);
        QCOMPARE(int(c->versionInfo.formatId), int(BEDROCK));

        auto* root = new TagCompound();
        auto* level = new TagCompound("Level");
        // 0x16 maps to 17041001; the chunk is left unparsed, and the version record is written
        // from the tree as it is.
        level->appendNew(QSharedPointer<Tag>(new TagByte("Version", 0x16)));
        root->appendNew(QSharedPointer<Tag>(level));
        std::unique_ptr<Chunk> saved(createChunkForSave(2, 3, 0, 1, root));
        QVERIFY(dynamic_cast<ChunkBedrock*>(saved.get()));
        QVERIFY(saved->root == root);
        QCOMPARE(saved->versionInfo.version, 17041001);
        QVERIFY(!saved->parsed);
        QCOMPARE(recordMap(saved->serialize()).value(chunkKey(2, 3, 0, 0x2C)), QByteArray("\x16"));
        // A root without Level writes nothing.
        std::unique_ptr<Chunk> empty(createChunkForSave(0, 0, 0, 1, new TagCompound()));
        // A root without Level writes no records at all.
        QVERIFY(empty->serialize().isEmpty());
    }

    // Layers changed by setBlock are written from their states, not through
    // the tag tree: the bytes are those of the tree that tag() builds
    // (written by the NBT writer), and the outside decoder reads every
    // state's fields, including the parts the tree leaves out or changes.
    void changedLayersWrittenAsTheirTree_data()
    {
        QTest::addColumn<int>("version");
        // "S" (name and states text) or "D" (name and data), the name, the
        // text; then what the decoder reads for it.
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("expected");
        // Each entry is "S" or "D", the name, then the text; "D" with empty text means data 255.
        const QStringList named = {
            "S|minecraft:wool|8_color=red,1_open=1,3_age=-5",
            "S|minecraft:stone|",
            "S|custom:thing|9_skip=1,8_=e,1_b=300,3_big=99999999999,8_a=x*,noequals",
            "S|minecraft:air|",
            "D|minecraft:planks|2",
        };
        // The "custom:thing" row shows the tree's rewriting: "9_skip" (no such type) and
        // "noequals" are dropped, 1_b=300 becomes 300 - 256 = 44, 3_big beyond int becomes 0, and
        // the star is cut. Planks keep no val.
        QTest::newRow("1.20.80: states and version")
            << 20080000 << named
            << QStringList{"minecraft:wool|8_color=red,1_open=1,3_age=-5", "minecraft:stone|",
                           "custom:thing|8_=e,1_b=44,3_big=0,8_a=x", "minecraft:air|", "minecraft:planks|"};
        // Here a state without states gets "val" 0, and numeric data is written as val: planks 2.
        QTest::newRow("1.12: states or val, no version")
            << 12001001 << named
            << QStringList{"minecraft:wool|8_color=red,1_open=1,3_age=-5", "minecraft:stone|0",
                           "custom:thing|8_=e,1_b=44,3_big=0,8_a=x", "minecraft:air|0", "minecraft:planks|2"};
        // 1.8 writes only val, so the log's states text is lost and its val is left empty.
        QTest::newRow("1.8: val only")
            << 8000024
            << QStringList{"D|minecraft:wool|-56", "D|minecraft:stone|", "S|minecraft:log|8_axis=y", "D|minecraft:air|0"}
            << QStringList{"minecraft:wool|-56", "minecraft:stone|0", "minecraft:log|", "minecraft:air|0"};
    }
    void changedLayersWrittenAsTheirTree()
    {
        QFETCH(int, version);
        QFETCH(QStringList, states);
        QFETCH(QStringList, expected);
        ChunkBedrock c(1, 2, 0);
        c.versionInfo = versionInfoFromNumber(1, version);
        c.store();
        for (int k = 0; k < states.size(); ++k) {
            const QList<QByteArray> parts = states.at(k).toUtf8().split('|');
            // "D" rows with empty text pass 255, which keeps their data empty.
            const BlockState b = parts.at(0) == "S" ? BlockState::fromNameStates(parts.at(1), parts.at(2))
                                                    : BlockState::fromName(parts.at(1), parts.at(2).isEmpty() ? 255 : quint8(parts.at(2).toInt()));
            // The same states in two sub-chunks: the second one's entries
            // come from those written for the first.
            c.setBlock(k, 0, 3, b);
            c.setBlock(k, 0, 35, b);
        }
        const QByteArray direct = c.serialize();

        // tag() puts the changed layers into the tree; a clone of that tree is loaded into a fresh
        // chunk and must write the same bytes.
        c.tag();
        ChunkBedrock viaTree(1, 2, 0);
        viaTree.versionInfo = c.versionInfo;
        viaTree.setTag(static_cast<TagCompound*>(c.root->clone()));
        QCOMPARE(direct, viaTree.serialize());

        const QMap<QByteArray, QByteArray> out = recordMap(direct);
        QString error;
        // Both sub-chunks are checked: block k is at x k, z 0, local y 3, so index k * 256 + 3.
        const QJsonArray result = oracle({out.value(subChunkKey(1, 2, 0, 0)), out.value(subChunkKey(1, 2, 0, 2))}, error);
        QVERIFY2(result.size() == 2, qPrintable(error));
        for (const QJsonValue& sub : result) {
            QVERIFY2(!sub.toObject().contains("error"), qPrintable(sub.toObject().value("error").toString()));
            const QJsonArray blocks = sub.toObject().value("blocks").toArray();
            QCOMPARE(blocks.size(), 4096);
            for (int k = 0; k < expected.size(); ++k)
                QCOMPARE(blocks.at(k * 256 + 3).toString(), expected.at(k));
        }
    }

    // A name the format cannot hold (a 16-bit length) leaves its sub-chunk
    // out, as the tree's writer does, instead of writing a wrong length; the
    // other sub-chunks are written.
    void unwritableNameLeavesItsSubChunkOut()
    {
        ChunkBedrock c(0, 0, 0);
        c.store();
        // 10 + 70000 bytes is more than a 16-bit length can hold.
        c.setBlock(0, 0, 0, BlockState::fromNameStates("minecraft:" + QByteArray(70000, 'a'), QByteArray()));
        c.setBlock(0, 0, 16, BlockState::fromNameStates("minecraft:stone", QByteArray()));
        const QMap<QByteArray, QByteArray> out = recordMap(c.serialize());
        // Only sub-chunk 0 is left out; sub-chunk 1 (y 16) is still written.
        QVERIFY(!out.contains(subChunkKey(0, 0, 0, 0)));
        QString error;
        const QJsonArray result = oracle({out.value(subChunkKey(0, 0, 0, 1))}, error);
        QVERIFY2(result.size() == 1, qPrintable(error));
        QCOMPARE(result.at(0).toObject().value("blocks").toArray().at(0).toString(), QStringLiteral("minecraft:stone|"));
    }

    // A section whose "Y" was changed in the tree after blocks were set
    // (a script's edit) is written under the new Y with those blocks.
    void changedLayerOfMovedSection()
    {
        ChunkBedrock c(0, 0, 0);
        c.store();
        c.setBlock(2, 3, 20, BlockState::fromNameStates("minecraft:stone", QByteArray()));
        // Changes Y in the tree only, after setBlock made sub-chunk 1 for y 20.
        c.subChunks[1].Y->value = 7;
        const QMap<QByteArray, QByteArray> out = recordMap(c.serialize());
        // Nothing is written under the old Y 1.
        QVERIFY(!out.contains(subChunkKey(0, 0, 0, 1)));
        QString error;
        const QJsonArray result = oracle({out.value(subChunkKey(0, 0, 0, 7))}, error);
        QVERIFY2(result.size() == 1, qPrintable(error));
        const QJsonObject sub = result.at(0).toObject();
        QVERIFY2(!sub.contains("error"), qPrintable(sub.value("error").toString()));
        QCOMPARE(sub.value("y").toInt(), 7);
        // y 20 is local y 4, so the stone is at 2 * 256 + 3 * 16 + 4 = 564.
        QCOMPARE(sub.value("blocks").toArray().at(2 * 256 + 3 * 16 + 4).toString(), QStringLiteral("minecraft:stone|"));
    }

    // setBlock: a new sub-chunk is air wherever nothing was set; equal states
    // share a palette entry; ID_DATA states and heights out of range are ignored.
    void setBlockRules()
    {
        ChunkBedrock c(0, 0, 0);
        c.store();
        const BlockState stone = BlockState::fromNameStates("minecraft:stone", "8_stone_type=granite");
        // y 70 creates sub-chunk 4, whose other positions start as air.
        c.setBlock(4, 4, 70, stone);
        std::unique_ptr<BlockState> filler(c.blockAt(0, 0, 64));
        QVERIFY(filler && filler->isAir);
        // An equal state and air reuse the stone entry and entry 0, leaving 2 entries.
        c.setBlock(5, 5, 70, BlockState::fromNameStates("minecraft:stone", "8_stone_type=granite"));
        c.setBlock(6, 6, 70, BlockState::airNameStates);
        QCOMPARE(c.subChunks[4].storages.front()->states.size(), 2);
        // airIndex records which entry is air; a new layer puts it at 0.
        QCOMPARE(int(c.subChunks[4].storages.front()->airIndex), 0);
        std::unique_ptr<BlockState> air(c.blockAt(6, 6, 70));
        QVERIFY(air && air->isAir);
        // An ID_DATA state is ignored: y 100 gets no sub-chunk 6.
        c.setBlock(0, 0, 100, BlockState(1, 0));
        QVERIFY(!c.subChunks[6].section);
        // Both heights are out of range: the chunk still has only sub-chunk 4.
        c.setBlock(0, 0, 2031, stone);
        c.setBlock(0, 0, -2033, stone);
        QCOMPARE(sectionsOf(&c)->childCount, 1);
        ChunkBedrock old(0, 0, 0);
        old.versionInfo = versionInfoFromNumber(1, 17041001);
        old.store();
        // At 17041001, y -1 and 256 are outside 0..255, so no section is created.
        old.setBlock(0, 0, -1, stone);
        old.setBlock(0, 0, 256, stone);
        QCOMPARE(sectionsOf(&old)->childCount, 0);
    }
};

} // namespace tst_chunkbedrock

VXL_TEST_MAIN(tst_chunkbedrock::TestChunkBedrock)
#include "tst_chunkbedrock.moc"
