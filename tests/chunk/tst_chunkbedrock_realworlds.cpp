// The Bedrock chunk on real worlds: every chunk of the test worlds is
// gathered into a record bundle (by the bundle layout, without the world
// class), parsed and written back; a sample of sub-chunks is decoded block
// by block by an independent python decoder.

#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkfactory.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "world/zlibcompressor.h"
#include "realworldsample.h"
#include "testsupport.h"
#include "testzip.h"

#include <leveldb/db.h>
#include <leveldb/filter_policy.h>
#include <leveldb/options.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkbedrock_realworlds {

namespace {

// The chunks of a world the sanitizer build reads before only the first
// chunk of each kind (realworldsample.h) is.
constexpr int kFirstChunks = 64;

// Returns v as two bytes, high byte first, so be16(0x0102) gives 01 02; record() uses it for the
// key length.
QByteArray be16(quint16 v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }
// Returns v as four bytes, most significant first; record() uses it for the value length, so a
// 300-byte value is prefixed 00 00 01 2C.
QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char((v >> 16) & 0xFF) + char((v >> 8) & 0xFF) + char(v & 0xFF);
}
// Returns v as four bytes, low byte first, the order of the coordinates in chunk keys: le32(1)
// gives 01 00 00 00, and le32(quint32(-1)) gives FF FF FF FF.
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}
// Reads four little-endian bytes at `at` as a signed value, so FF FF FF FF reads as -1; the caller
// must ensure at + 3 is inside b, since nothing here checks it.
qint32 readLe32(const QByteArray& b, int at)
{
    return qint32(quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
                  quint32(quint8(b[at + 3])) << 24);
}

// One bundle record: a two-byte big-endian key length, the key, a four-byte big-endian value
// length, then the value; a 9-byte key with a 3-byte value takes 2 + 9 + 4 + 3 = 18 bytes.
QByteArray record(const QByteArray& key, const QByteArray& value)
{
    return be16(quint16(key.size())) + key + be32(quint32(value.size())) + value;
}

// Splits a buffer laid out by record() back into key and value pairs; n counts every record read,
// while a repeated key replaces its earlier value in the map, so a count larger than the map's
// size shows a key written twice.
QMap<QByteArray, QByteArray> recordMap(const QByteArray& b, int* count = nullptr)
{
    QMap<QByteArray, QByteArray> m;
    int pos = 0, n = 0;
    while (pos + 2 <= b.size()) {
        const int kl = (quint8(b[pos]) << 8) | quint8(b[pos + 1]);
        pos += 2;
        const QByteArray key = b.mid(pos, kl);
        pos += kl;
        const quint32 vl = (quint32(quint8(b[pos])) << 24) | (quint32(quint8(b[pos + 1])) << 16) |
                           (quint32(quint8(b[pos + 2])) << 8) | quint32(quint8(b[pos + 3]));
        pos += 4;
        m.insert(key, b.mid(pos, int(vl)));
        pos += int(vl);
        ++n;
    }
    if (count)
        *count = n;
    return m;
}

struct ChunkId
{
    qint32 x, z, dim;
    // Orders by dimension first, then x, then z, so the QMap walks all chunks of one dimension
    // before the next.
    bool operator<(const ChunkId& o) const
    {
        return std::tie(dim, x, z) < std::tie(o.dim, o.x, o.z);
    }
};

// A chunk record key: x, z, [dimension 1 or 2], tag, [y for sub-chunks].
bool chunkKeyOf(const QByteArray& key, ChunkId& id, quint8& tag)
{
    int tagAt;
    // A 9-byte key is x, z and tag; 10 bytes adds the y byte. 13 and 14 bytes carry a dimension
    // int before the tag, which moves the tag to byte 12.
    if (key.size() == 9 || key.size() == 10) {
        tagAt = 8;
        id.dim = 0;
    } else if (key.size() == 13 || key.size() == 14) {
        tagAt = 12;
        id.dim = readLe32(key, 8);
        if (id.dim != 1 && id.dim != 2)
            return false;
    } else {
        return false;
    }
    tag = quint8(key[tagAt]);
    const bool subChunk = key.size() == tagAt + 2;
    // Only tag 0x2F may carry the trailing y byte, and it must carry one: a 10-byte key with
    // another tag, or a 9-byte 0x2F key, is not taken as a chunk record.
    if (subChunk != (tag == 0x2F))
        return false;
    // Keys of a matching length whose tag byte falls outside 0x2B–0x41 and is not 0x76 are left
    // out of the chunk groups.
    if (!((tag >= 0x2B && tag <= 0x41) || tag == 0x76))
        return false;
    id.x = readLe32(key, 0);
    id.z = readLe32(key, 4);
    return true;
}

// Mirrors chunkKeyOf: the dimension int appears only when nonzero, giving an 8- or 12-byte prefix
// for both the "digp" key and the chunk-record prefix test.
QByteArray prefixOf(const ChunkId& id)
{
    return le32(quint32(id.x)) + le32(quint32(id.z)) + (id.dim ? le32(quint32(id.dim)) : QByteArray());
}

// Every record of a world, in key order.
bool readWorld(const QString& dbPath, QMap<QByteArray, QByteArray>& all, QString& error)
{
    leveldb::ZlibCompressorRaw raw;
    leveldb::ZlibCompressor zlib;
    // The filter policy must outlive the database; it is declared before `held`, so it is
    // destroyed after the database is closed.
    std::unique_ptr<const leveldb::FilterPolicy> bloom(leveldb::NewBloomFilterPolicy(10));
    leveldb::Options options;
    // A wrong path fails to open instead of creating an empty database that would read as a world
    // with no chunks.
    options.create_if_missing = false;
    options.filter_policy = bloom.get();
    options.compressors[0] = &raw;
    options.compressors[1] = &zlib;
    leveldb::DB* db = nullptr;
    const leveldb::Status s = leveldb::DB::Open(options, QFile::encodeName(dbPath).toStdString(), &db);
    if (!s.ok()) {
        error = QString::fromStdString(s.ToString());
        return false;
    }
    // Takes ownership only after a successful open, so the database is closed on every later
    // return.
    std::unique_ptr<leveldb::DB> held(db);
    leveldb::ReadOptions ro;
    // A single pass over every record: checksums are not verified, and blocks are not kept in the
    // cache.
    ro.verify_checksums = false;
    ro.fill_cache = false;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(ro));
    for (it->SeekToFirst(); it->Valid(); it->Next())
        all.insert(QByteArray(it->key().data(), int(it->key().size())),
                   QByteArray(it->value().data(), int(it->value().size())));
    // An iterator error ends the loop the same way as reaching the end, so the status is checked
    // afterwards to tell the two apart.
    if (!it->status().ok()) {
        error = QString::fromStdString(it->status().ToString());
        return false;
    }
    return true;
}

// Named tags one after another (NBT-valued records), as trees.
QVector<QSharedPointer<Tag>> tagSequence(const QByteArray& value, bool& ok)
{
    // readTag advances off past each tag it reads; an empty value yields no trees with ok true,
    // and a failed read stops with ok false, keeping the trees read before it.
    QVector<QSharedPointer<Tag>> out;
    NBTParser parser(true);
    qint64 off = 0;
    ok = true;
    while (off < value.size()) {
        Tag* t = parser.readTag(value, off, Tag::UNDEFINED);
        if (!t) {
            ok = false;
            break;
        }
        out.append(QSharedPointer<Tag>(t));
    }
    return out;
}

// Tree equality; an empty list equals an empty list of any element type.
bool sameTree(const Tag* a, const Tag* b)
{
    // Type and name are checked before the payload, so equal values under different names still
    // differ.
    if (a->type != b->type || a->name != b->name)
        return false;
    switch (a->type) {
    case Tag::BYTE: return static_cast<const TagByte*>(a)->value == static_cast<const TagByte*>(b)->value;
    case Tag::SHORT: return static_cast<const TagShort*>(a)->value == static_cast<const TagShort*>(b)->value;
    case Tag::INT: return static_cast<const TagInt*>(a)->value == static_cast<const TagInt*>(b)->value;
    case Tag::LONG: return static_cast<const TagLong*>(a)->value == static_cast<const TagLong*>(b)->value;
    case Tag::FLOAT:
        // Floats and doubles are compared by their bytes, so a NaN equals the same NaN, and 0.0
        // differs from -0.0.
        return std::memcmp(&static_cast<const TagFloat*>(a)->value, &static_cast<const TagFloat*>(b)->value, 4) == 0;
    case Tag::DOUBLE:
        return std::memcmp(&static_cast<const TagDouble*>(a)->value, &static_cast<const TagDouble*>(b)->value, 8) == 0;
    case Tag::STRING: return static_cast<const TagString*>(a)->value == static_cast<const TagString*>(b)->value;
    case Tag::BYTE_ARRAY:
    case Tag::INT_ARRAY:
    case Tag::LONG_ARRAY: return static_cast<const TagArray*>(a)->data == static_cast<const TagArray*>(b)->data;
    case Tag::LIST:
    case Tag::COMPOUND: {
        if (a->children.size() != b->children.size())
            return false;
        // The element type counts only for non-empty lists; two empty lists of different element
        // types are equal.
        if (a->type == Tag::LIST && !a->children.isEmpty() &&
            static_cast<const TagList*>(a)->listType != static_cast<const TagList*>(b)->listType)
            return false;
        for (int i = 0; i < a->children.size(); ++i) {
            if (!sameTree(a->children.at(i).data(), b->children.at(i).data()))
                return false;
        }
        return true;
    }
    // Tags of any type not listed above never compare equal.
    default: return false;
    }
}

// Both values must parse completely into the same number of trees, compared in order; a value that
// fails to parse is never equal, not even to itself.
bool sameNbtValue(const QByteArray& a, const QByteArray& b)
{
    bool okA = false, okB = false;
    const auto ta = tagSequence(a, okA);
    const auto tb = tagSequence(b, okB);
    if (!okA || !okB || ta.size() != tb.size())
        return false;
    for (int i = 0; i < ta.size(); ++i) {
        if (!sameTree(ta.at(i).data(), tb.at(i).data()))
            return false;
    }
    return true;
}

} // namespace

class TestChunkBedrockRealWorlds : public QObject
{
    Q_OBJECT
private slots:
    void everyChunk_data()
    {
        // Each row is a zipped test world under the worlds folder of the test data.
        QTest::addColumn<QString>("zip");
        QTest::newRow("1.20.80") << "BEDROCK_R20_80.zip";
        QTest::newRow("1.18.30") << "BEDROCK_R18_30.zip";
    }
    void everyChunk()
    {
        QFETCH(QString, zip);
        VXL_REQUIRE_TESTDATA(testdata);
        const QString dir = vxltest::makeTempDir(QStringLiteral("world"));
        QString error;
        QVERIFY2(vxltest::unzip(testdata + "/worlds/" + zip, dir, &error), qPrintable(error));
        const QString dbPath = vxltest::findDbFolder(dir);
        QVERIFY2(!dbPath.isEmpty(), "no db folder in the archive");
        QMap<QByteArray, QByteArray> all;
        QVERIFY2(readWorld(dbPath, all, error), qPrintable(error));

        // Chunk records grouped by chunk, in key order.
        QMap<ChunkId, QList<QByteArray>> chunkKeys;
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            ChunkId id;
            quint8 tag;
            if (chunkKeyOf(it.key(), id, tag))
                chunkKeys[id].append(it.key());
        }
        // More than ten chunks shows that the world was read and that its keys were recognised.
        QVERIFY(chunkKeys.size() > 10);

        int subChunks = 0, paletteSubChunks = 0, legacyLong = 0, emptyTileEntities = 0, emptyDigests = 0,
            actors = 0;
        QList<QByteArray> candidates;
        // take() decides from a chunk's list of record kinds whether the chunk is tested; chunks
        // it declines are skipped entirely.
        vxltest::RealWorldSample sampled(kFirstChunks);
        for (auto it = chunkKeys.cbegin(); it != chunkKeys.cend(); ++it) {
            const ChunkId id = it.key();
            QByteArrayList kinds{"dimension " + QByteArray::number(id.dim)};
            for (const QByteArray& key : it.value())
                kinds << vxltest::bedrockRecordKind(quint8(key.at(id.dim ? 12 : 8)), all.value(key));
            if (all.contains("digp" + prefixOf(id)))
                kinds << (all.value("digp" + prefixOf(id)).isEmpty() ? "empty actor index" : "actor index");
            if (!sampled.take(kinds))
                continue;
            QByteArray bundle;
            QMap<QByteArray, QByteArray> expected;
            // The bundle holds the chunk's records in key order; `expected` is what serialize()
            // must give back.
            for (const QByteArray& key : it.value()) {
                bundle += record(key, all.value(key));
                expected.insert(key, all.value(key));
            }
            const QByteArray digestKey = "digp" + prefixOf(id);
            QList<QByteArray> listedActors;
            if (all.contains(digestKey)) {
                const QByteArray digest = all.value(digestKey);
                // Each 8 bytes of the actor index name one actor; only actors whose "actorprefix"
                // record exists are bundled and listed, and an index whose length is not a
                // multiple of 8 lists none.
                if (digest.size() % 8 == 0) {
                    for (int i = 0; i < digest.size(); i += 8) {
                        const QByteArray key = "actorprefix" + digest.mid(i, 8);
                        if (all.contains(key)) {
                            bundle += record(key, all.value(key));
                            expected.insert(key, all.value(key));
                            listedActors << digest.mid(i, 8);
                        }
                    }
                }
                // The index record is bundled even when it lists no actors, so the chunk has to
                // drop it on output.
                bundle += record(digestKey, digest);
            }

            std::unique_ptr<Chunk> chunk(createChunk(id.x, id.z, quint8(id.dim), 1, bundle));
            QVERIFY(chunk);
            auto* bedrock = dynamic_cast<ChunkBedrock*>(chunk.get());
            QVERIFY(bedrock);
            // After parse(), no decoded section may hold the undecoded-data byte array, and no
            // palette layer may be marked unreadable.
            bedrock->parse();
            for (const SubChunk& entry : bedrock->subChunks) {
                if (!entry.section)
                    continue;
                ++subChunks;
                QVERIFY2(!Chunk::findTag(entry.section, "UnrecognizedChunkData", Tag::BYTE_ARRAY),
                         "a real sub-chunk was not decoded");
                if (entry.hasPaletteLayers()) {
                    ++paletteSubChunks;
                    for (const auto& layer : entry.storages)
                        QVERIFY(!layer->unreadable);
                }
            }

            const QByteArray out = chunk->serialize();
            // A second serialize() must match the first, so writing does not change the chunk.
            QCOMPARE(chunk->serialize(), out);
            int written = 0;
            const QMap<QByteArray, QByteArray> got = recordMap(out, &written);
            QCOMPARE(written, got.size()); // no key written twice
            const QByteArray prefix = prefixOf(id);
            for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
                const QByteArray& key = e.key();
                const QByteArray& value = e.value();
                // Only keys under this chunk's prefix have a tag byte; actor keys get 0, which
                // matches none of the tags tested below.
                const quint8 tag = key.startsWith(prefix) ? quint8(key[prefix.size()]) : 0;
                // A tile-entity record (0x31) with an empty value must be left out of the output.
                if (key.startsWith(prefix) && tag == 0x31 && value.isEmpty()) {
                    QVERIFY(!got.contains(key)); // nothing in it: not written
                    ++emptyTileEntities;
                    continue;
                }
                QVERIFY2(got.contains(key), qPrintable("missing record " + key.toHex()));
                const QByteArray& mine = got.value(key);
                // A sub-chunk value of exactly 10241 bytes must come back as its first 6145 bytes;
                // it is counted as long legacy.
                if (key.startsWith(prefix) && tag == 0x2F && value.size() == 10241) {
                    QCOMPARE(mine, value.left(6145));
                    ++legacyLong;
                } else if (key.startsWith("actorprefix") ||
                           (key.startsWith(prefix) && (tag == 0x31 || tag == 0x32 || tag == 0x33 || tag == 0x3A))) {
                    // NBT-valued records may be re-encoded: a byte difference passes when the
                    // parsed trees are equal.
                    if (mine != value)
                        QVERIFY2(sameNbtValue(mine, value), qPrintable("NBT record differs " + key.toHex()));
                } else {
                    QVERIFY2(mine == value, qPrintable("record differs " + key.toHex()));
                }
                // Sub-chunks whose first byte is 8 or 9 become candidates for the decoder
                // comparison below.
                if (key.startsWith(prefix) && tag == 0x2F && (quint8(value[0]) == 8 || quint8(value[0]) == 9))
                    candidates << value;
            }
            // The actor index: rebuilt from the entities, absent without any.
            actors += listedActors.size();
            if (listedActors.isEmpty()) {
                QVERIFY(!got.contains(digestKey));
                emptyDigests += all.contains(digestKey) ? 1 : 0;
            } else {
                // The rebuilt index must list exactly the bundled actors, each once; their order
                // is free, so both lists are sorted before the comparison.
                QByteArray rebuilt = got.value(digestKey);
                QCOMPARE(rebuilt.size(), listedActors.size() * 8);
                QList<QByteArray> keys;
                for (int i = 0; i < rebuilt.size(); i += 8)
                    keys << rebuilt.mid(i, 8);
                std::sort(keys.begin(), keys.end());
                std::sort(listedActors.begin(), listedActors.end());
                QCOMPARE(keys, listedActors);
            }
            // Nothing written that was not there.
            for (auto g = got.cbegin(); g != got.cend(); ++g)
                QVERIFY2(expected.contains(g.key()) || g.key() == digestKey, qPrintable("extra record " + g.key().toHex()));
        }
        qInfo("%s: chunks: %s; %d sub-chunks (%d with palettes, %d long legacy), %d actors, %d empty tile-entity "
              "records, %d empty actor indexes",
              qPrintable(zip), sampled.summary().constData(), subChunks, paletteSubChunks, legacyLong, actors,
              emptyTileEntities, emptyDigests);
        QVERIFY(paletteSubChunks > sampled.atLeast(100, 20));
        // Forty sub-chunks spread over the world, and the twenty with the
        // largest records (the richest palettes).
        QList<QByteArray> sample;
        for (int i = 0; i < 40; ++i)
            sample << candidates.at(int(qint64(i) * candidates.size() / 40));
        // Largest first, with ties left in world order; the twenty added may repeat sub-chunks
        // already among the spaced picks, and mid() takes every candidate when there are fewer
        // than twenty.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
        sample += candidates.mid(0, 20);

        // A sample of sub-chunks, block by block, against python.
        QByteArray file;
        for (const QByteArray& v : sample)
            file += le32(quint32(v.size())) + v;
        vxltest::writeFile(dir + "/values.bin", file);
        QProcess py;
        py.start(vxltest::python3(), {QFINDTESTDATA("bedrockoracle.py"), dir + "/values.bin"});
        // Waits at most 300000 ms, five minutes, for the script.
        QVERIFY(py.waitForFinished(300000));
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        // The script answers with a JSON array holding one object per value, in file order.
        const QJsonArray decoded = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        QCOMPARE(decoded.size(), sample.size());
        QSet<QByteArray> seen; // the sample must hold more than air and stone to prove anything
        for (int s = 0; s < sample.size(); ++s) {
            const QJsonObject o = decoded.at(s).toObject();
            QVERIFY2(!o.contains("error"), qPrintable(o.value("error").toString()));
            // A one-chunk bundle at 0, 0: a 0x2C record holding the single byte 0x28, and the
            // sample as the sub-chunk with y byte 3, whose blocks lie at y 48 to 63.
            const QByteArray bundle = record(le32(0) + le32(0) + char(0x2C), "\x28") +
                                      record(le32(0) + le32(0) + char(0x2F) + char(3), sample.at(s));
            std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 1, bundle));
            const QJsonArray blocks = o.value("blocks").toArray();
            QCOMPARE(blocks.size(), 4096);
            for (int i = 0; i < 4096; ++i) {
                // Block i follows the script's order: x = i / 256, z = (i / 16) % 16, y = 48 + i %
                // 16; i = 300 is x 1, z 2, y 60.
                std::unique_ptr<BlockState> b(chunk->blockAt(i / 256, (i / 16) % 16, 48 + i % 16));
                // A block is written as full name, '|', data, or "null" where there is none, the
                // same form the script prints.
                const QByteArray mine = b ? b->fullName() + '|' + b->data : QByteArray("null");
                seen.insert(mine);
                const QByteArray theirs = blocks.at(i).isNull() ? QByteArray("null") : blocks.at(i).toString().toUtf8();
                if (mine != theirs)
                    QFAIL(qPrintable(QStringLiteral("sub-chunk %1 block %2: %3 / %4")
                                         .arg(s)
                                         .arg(i)
                                         .arg(QString::fromUtf8(mine), QString::fromUtf8(theirs))));
            }
        }
        qInfo("%d different blocks in the sample", int(seen.size()));
        // Ten different blocks at least, so the comparison covers more than a few common ones.
        QVERIFY(seen.size() >= 10);
    }
};

} // namespace tst_chunkbedrock_realworlds

VXL_TEST_MAIN(tst_chunkbedrock_realworlds::TestChunkBedrockRealWorlds)
#include "tst_chunkbedrock_realworlds.moc"
