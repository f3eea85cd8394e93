// The Bedrock world on worlds the game wrote: every chunk's bundle checked
// byte for byte against bundles that python builds from a raw dump of the
// store, every chunk written back unchanged, the summary and the file list.
// The sanitizer build reads a sample of each world's chunks
// (realworldsample.h): the first ones in key order, and the first chunk of
// every dimension, record type, chunk version and sub-chunk version. Each
// world is unpacked and opened once for all functions.

#include "world/bedrockworld.h"
#include "world/chunkrecordbundle.h"
#include "world/virtualworldpath.h"

#include "pyoracle.h"
#include "realworldsample.h"
#include "testsupport.h"
#include "testzip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QtEndian>
#include <map>
#include <memory>

namespace {

using RecordMap = QMap<QByteArray, QByteArray>;

// Every record of the open store, read past the world's own code.
RecordMap storeContents(BedrockWorld& world)
{
    RecordMap all;
    std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(world.database.readOptions));
    for (it->SeekToFirst(); it->Valid(); it->Next())
        all.insert(QByteArray(it->key().data(), int(it->key().size())),
                   QByteArray(it->value().data(), int(it->value().size())));
    return it->status().ok() ? all : RecordMap {{"<store error>", QByteArray()}};
}

// A digest of every record of the open store in key order, read past the
// world's own code: equal digests, equal stores (without a copy of them).
QByteArray storeDigest(BedrockWorld& world)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(world.database.readOptions));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        for (const leveldb::Slice& part : {it->key(), it->value()}) {
            const quint32 size = quint32(part.size());
            hash.addData(reinterpret_cast<const char*>(&size), 4);
            hash.addData(part.data(), int(part.size()));
        }
    }
    return it->status().ok() ? hash.result() : QByteArray("<store error>");
}

// Dump: per record a 4-byte LE key length, the key, a 4-byte LE value
// length, the value.
QByteArray dump(const RecordMap& records)
{
    QByteArray out;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        char n[4];
        qToLittleEndian<quint32>(quint32(it.key().size()), n);
        out.append(n, 4).append(it.key());
        qToLittleEndian<quint32>(quint32(it.value().size()), n);
        out.append(n, 4).append(it.value());
    }
    return out;
}

RecordMap recordMap(const QByteArray& bundle, bool& ok)
{
    QVector<ChunkRecordBundle::Record> records;
    ok = ChunkRecordBundle::split(bundle, records);
    RecordMap map;
    for (const auto& r : records)
        map.insert(r.key, r.value);
    return map;
}

// The chunk key's dimension and tag (9/10 byte keys in the overworld, 13/14
// byte keys with their dimension); false for another key.
bool chunkKeyShape(const QByteArray& key, int& dimension, quint8& tag)
{
    dimension = 0;
    if (key.size() == 9 || key.size() == 10) {
        tag = quint8(key.at(8));
        return true;
    }
    if (key.size() == 13 || key.size() == 14) {
        dimension = qFromLittleEndian<qint32>(key.constData() + 8);
        tag = quint8(key.at(12));
        return true;
    }
    return false;
}

// Builds, from the dump alone, the bundle of every chunk that has a record
// a bundle takes: chunk records in key order (tags up to 0x71 and 0x76; 9/10
// byte keys in the overworld, 13/14 byte keys with their dimension), the
// resolved version behind an 8-byte hash record (from the metadata
// dictionary, parsed here with an NBT reader of its own), then the actors
// of the index and the index.
const char* const kExpectedBundles = R"PY(
import bisect, struct, sys
data = open(sys.argv[1], 'rb').read()
db = {}
p = 0
while p < len(data):
    (kl,) = struct.unpack_from('<I', data, p); p += 4
    k = data[p:p + kl]; p += kl
    (vl,) = struct.unpack_from('<I', data, p); p += 4
    db[k] = data[p:p + vl]; p += vl
keys = sorted(db)

def skip(b, p, t):
    fixed = {1: 1, 2: 2, 3: 4, 4: 8, 5: 4, 6: 8}
    if t in fixed:
        return p + fixed[t]
    if t == 7:
        return p + 4 + struct.unpack_from('<i', b, p)[0]
    if t == 8:
        return p + 2 + struct.unpack_from('<H', b, p)[0]
    if t == 9:
        et = b[p]; (n,) = struct.unpack_from('<i', b, p + 1); p += 5
        for _ in range(n):
            p = skip(b, p, et)
        return p
    if t == 10:
        while True:
            tt = b[p]; p += 1
            if tt == 0:
                return p
            p += 2 + struct.unpack_from('<H', b, p)[0]
            p = skip(b, p, tt)
    if t == 11:
        return p + 4 + 4 * struct.unpack_from('<i', b, p)[0]
    if t == 12:
        return p + 4 + 8 * struct.unpack_from('<i', b, p)[0]
    raise ValueError('tag type %d' % t)

def strings(b, p):
    out = {}
    while True:
        tt = b[p]; p += 1
        if tt == 0:
            return out, p
        (nl,) = struct.unpack_from('<H', b, p); name = b[p + 2:p + 2 + nl]; p += 2 + nl
        if tt == 8:
            (sl,) = struct.unpack_from('<H', b, p); out[name] = b[p + 2:p + 2 + sl].decode()
        p = skip(b, p, tt)

def version(text):
    parts = text.split('.')
    digits = ''
    for i in (1, 2, 3):
        c = parts[i] if i < len(parts) else ''
        digits += (str(int(c)) if c.isdigit() else '0').rjust(3, '0')[:3]
    return int(digits)

versions = {}
d = db.get(b'LevelChunkMetaDataDictionary')
if d:
    (count,) = struct.unpack_from('<I', d, 0); p = 4
    for _ in range(count):
        (h,) = struct.unpack_from('<Q', d, p); p += 8
        assert d[p] == 10
        p += 3 + struct.unpack_from('<H', d, p + 1)[0]
        s, p = strings(d, p)
        v = s.get(b'LastSavedBaseGameVersion', s.get(b'OriginalBaseGameVersion'))
        versions[h] = version(v) if v is not None else 0

def shape(k):
    if len(k) in (9, 10):
        return 0, k[8]
    if len(k) in (13, 14):
        return struct.unpack_from('<i', k, 8)[0], k[12]
    return None, None

def taken(tag):
    return tag <= 0x71 or tag == 0x76

def rec(k, v):
    return struct.pack('>H', len(k)) + k + struct.pack('>I', len(v)) + v

chunks = set()
for k in keys:
    dim, tag = shape(k)
    if dim is not None and taken(tag):
        chunks.add((dim,) + struct.unpack_from('<ii', k, 0))
# In the store's key order, so reads walk the store forwards.
chunks = sorted(chunks, key=lambda c: (struct.pack('<ii', c[1], c[2]), c[0]))

out = sys.stdout.buffer
resolved = 0
for dim, x, z in chunks:
    prefix = struct.pack('<ii', x, z)
    b = b''
    i = bisect.bisect_left(keys, prefix)
    while i < len(keys) and keys[i].startswith(prefix):
        k = keys[i]
        i += 1
        kd, tag = shape(k)
        if kd is None or kd != dim or not taken(tag):
            continue
        b += rec(k, db[k])
        if tag == 0x3F and len(db[k]) == 8:
            v = versions.get(struct.unpack('<Q', db[k])[0], 0)
            resolved += v != 0
            b += rec(b'VXL_METADATA_KEY_RESOLVED', struct.pack('>I', v))
    digp = b'digp' + prefix + (struct.pack('<i', dim) if dim else b'')
    if digp in db:
        index = db[digp]
        if len(index) % 8 == 0:
            for i in range(0, len(index), 8):
                a = b'actorprefix' + index[i:i + 8]
                if a in db:
                    b += rec(a, db[a])
        b += rec(digp, index)
    out.write(struct.pack('<iiiI', dim, x, z, len(b)) + b)
sys.stderr.write('%d chunks, %d resolved versions, %d dictionary entries\n' % (len(chunks), resolved, len(versions)))
)PY";

// The chunks of a world read in the sanitizer build before only the first
// of each kind is: a few region files' worth, as the ordinary chunks of a
// world are alike (the kinds bring in the rare ones).
constexpr int kFirstChunks = 64;

struct ExpectedChunk
{
    int dimension, x, z;
    QByteArray bundle;
};

} // namespace

class TestBedrockWorldReal : public QObject
{
    Q_OBJECT

private slots:
    void bundlesAgreeWithPython_data() { worlds(); }

    void bundlesAgreeWithPython()
    {
        QFETCH(QString, zip);
        QFETCH(int, dimensions);
        QFETCH(int, minVersion);
        VXL_REQUIRE_TESTDATA(testdata);
        OpenWorld* opened = openWorld(testdata, zip);
        QVERIFY(opened);
        const QString& folder = opened->folder;
        BedrockWorld& world = *opened->world;
        QVERIFY(!world.summary.name.isEmpty());
        QCOMPARE(world.summary.name, QString::fromUtf8(readAll(folder + "/levelname.txt")));
        QVERIFY2(world.summary.version >= minVersion && world.summary.version < minVersion + 1000000,
                 qPrintable(QString::number(world.summary.version)));
        QVERIFY(world.summary.gameMode != QLatin1String("-"));
        QVERIFY(world.summary.difficulty != QLatin1String("-"));
        QVERIFY(!world.summary.icon.isNull());

        const QStringList files = *world.listFiles();
        QVERIFY(files.contains(QStringLiteral("level.dat")));
        QVERIFY(files.contains(QStringLiteral("levelname.txt")));
        QVERIFY(files.contains(VirtualWorldPath::databaseRecord("~local_player")));
        for (const QString& f : files)
            QVERIFY2(!f.startsWith(QLatin1String("db/")), qPrintable(f));

        // python's bundles from a raw dump of the store.
        const RecordMap& contents = opened->records;
        QVERIFY(contents.size() > 100);
        const QString dumpFile = folder + "/../records.dump";
        QVERIFY(vxltest::writeFile(dumpFile, dump(contents)));
        const pyoracle::Result r = pyoracle::run(kExpectedBundles, {dumpFile});
        QVERIFY2(r.ok, r.err.constData());
        qInfo("%s: %s", qPrintable(zip), r.err.trimmed().constData());
        QList<ExpectedChunk> expected;
        for (int pos = 0; pos + 16 <= r.out.size();) {
            ExpectedChunk c;
            c.dimension = qFromLittleEndian<qint32>(r.out.constData() + pos);
            c.x = qFromLittleEndian<qint32>(r.out.constData() + pos + 4);
            c.z = qFromLittleEndian<qint32>(r.out.constData() + pos + 8);
            const int n = int(qFromLittleEndian<quint32>(r.out.constData() + pos + 12));
            c.bundle = r.out.mid(pos + 16, n);
            QCOMPARE(c.bundle.size(), n);
            expected << c;
            pos += 16 + n;
        }
        QVERIFY(expected.size() > 50);

        QSet<int> seenDimensions;
        int withActors = 0;
        int resolved = 0;
        vxltest::RealWorldSample sample(kFirstChunks);
        for (const ExpectedChunk& c : qAsConst(expected)) {
            bool split = false;
            QByteArrayList kinds{"dimension " + QByteArray::number(c.dimension)};
            const RecordMap records = recordMap(c.bundle, split);
            QVERIFY(split);
            for (auto r = records.cbegin(); r != records.cend(); ++r) {
                int keyDimension = 0;
                quint8 tag = 0;
                if (chunkKeyShape(r.key(), keyDimension, tag))
                    kinds << vxltest::bedrockRecordKind(tag, r.value());
                else if (r.key().startsWith("actorprefix"))
                    kinds << "actors";
                else if (r.key() == ChunkRecordBundle::resolvedVersionKey && r.value() != QByteArray(4, '\0'))
                    kinds << "resolved version";
            }
            if (!sample.take(kinds))
                continue;
            const QByteArray got = world.readFile(VirtualWorldPath::chunkBundle(c.dimension, c.x, c.z));
            if (got != c.bundle)
                QFAIL(qPrintable(QStringLiteral("chunk %1,%2,%3 differs from python's bundle")
                                     .arg(c.dimension).arg(c.x).arg(c.z)));
            if (c.dimension >= 0 && c.dimension <= 2)
                seenDimensions.insert(c.dimension);
            withActors += got.contains("actorprefix") ? 1 : 0;
            bool ok = false;
            const RecordMap gotRecords = recordMap(got, ok);
            QVERIFY(ok);
            const QByteArray version = gotRecords.value(ChunkRecordBundle::resolvedVersionKey);
            resolved += !version.isEmpty() && version != QByteArray(4, '\0') ? 1 : 0;
        }
        QCOMPARE(seenDimensions.size(), dimensions);
        QVERIFY(withActors > 0);
        // The worlds' metadata dictionaries resolve some hashes to versions.
        QVERIFY(resolved > 0);
        qInfo("%s: chunk bundles read: %s; %d with actors, %d with a resolved version other than 0", qPrintable(zip),
              sample.summary().constData(), withActors, resolved);
    }

    void everyChunkWritesBackUnchanged_data()
    {
        // Shares of the chunks, each written back in a world of its own
        // (every share is a whole test row, under the row time limit also
        // in the sanitizer build). parity -1: every x.
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("parity");
        QTest::newRow("1.20.80 overworld, even x") << "BEDROCK_R20_80.zip" << 0 << 0;
        QTest::newRow("1.20.80 overworld, odd x") << "BEDROCK_R20_80.zip" << 0 << 1;
        QTest::newRow("1.20.80 nether") << "BEDROCK_R20_80.zip" << 1 << -1;
        QTest::newRow("1.20.80 end") << "BEDROCK_R20_80.zip" << 2 << -1;
        QTest::newRow("1.18.30 overworld") << "BEDROCK_R18_30.zip" << 0 << -1;
    }

    void everyChunkWritesBackUnchanged()
    {
        QFETCH(QString, zip);
        QFETCH(int, dimension);
        QFETCH(int, parity);
        VXL_REQUIRE_TESTDATA(testdata);
        OpenWorld* opened = openWorld(testdata, zip);
        QVERIFY(opened);
        BedrockWorld& world = *opened->world;
        const RecordMap& before = opened->records;

        // Chunks found by key shape, in key order (this also finds the
        // world records "BiomeData" and "Overworld", 9-byte keys that read
        // as overworld chunk records).
        QVector<QVector<int>> chunks;
        QHash<QByteArray, int> chunkAt; // x and z bytes -> index in chunks
        QVector<QByteArrayList> kinds;  // of each chunk's records
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QByteArray& key = it.key();
            int keyDimension = 0;
            quint8 tag = 0;
            if (!chunkKeyShape(key, keyDimension, tag))
                continue;
            const int x = qFromLittleEndian<qint32>(key.constData());
            if ((tag > 0x71 && tag != 0x76) || keyDimension != dimension || (parity >= 0 && (x & 1) != parity))
                continue;
            const QByteArray id = key.left(8);
            if (!chunkAt.contains(id)) {
                chunkAt.insert(id, chunks.size());
                chunks.append({dimension, x, qFromLittleEndian<qint32>(key.constData() + 4)});
                kinds.append(QByteArrayList());
            }
            kinds[chunkAt.value(id)] << vxltest::bedrockRecordKind(tag, it.value());
        }
        QVERIFY(chunks.size() > 20);

        // Each chunk written back unchanged reads back as the same records,
        // and the store as a whole holds what it held.
        vxltest::RealWorldSample sample(kFirstChunks);
        for (int n = 0; n < chunks.size(); ++n) {
            if (!sample.take(kinds.at(n)))
                continue;
            const QVector<int>& c = chunks.at(n);
            const QString path = VirtualWorldPath::chunkBundle(c[0], c[1], c[2]);
            const QByteArray bundle = world.readFile(path);
            if (bundle.isEmpty() || !world.writeFile(path, bundle, false))
                QFAIL(qPrintable(QStringLiteral("chunk %1 was not written back").arg(path)));
            bool okBefore = false;
            bool okAfter = false;
            const RecordMap a = recordMap(bundle, okBefore);
            const RecordMap b = recordMap(world.readFile(path), okAfter);
            if (!okBefore || !okAfter || a != b)
                QFAIL(qPrintable(QStringLiteral("chunk %1 changed").arg(path)));
        }
        qInfo("%s: chunks of dimension %d written back: %s", qPrintable(zip), dimension, sample.summary().constData());
        QCOMPARE(storeDigest(world), opened->digest);

        // And after closing and opening the store again.
        world.setSuspended(true);
        world.setSuspended(false);
        QVERIFY(world.readyNotifier->isReady());
        QCOMPARE(storeDigest(world), opened->digest);
    }

    void cleanupTestCase() { m_worlds.clear(); }

private:
    // A test world unpacked and opened once for the whole program, with the
    // records its store held when opened (and their digest): reading changes
    // neither, and each function that writes checks that the store holds
    // those records after.
    struct OpenWorld
    {
        QString folder;
        std::unique_ptr<BedrockWorld> world;
        RecordMap records;
        QByteArray digest;
    };
    std::map<QString, OpenWorld> m_worlds;

    OpenWorld* openWorld(const QString& testdata, const QString& zip)
    {
        const auto found = m_worlds.find(zip);
        if (found != m_worlds.end())
            return &found->second;
        OpenWorld opened;
        opened.folder = unzip(testdata, zip);
        if (opened.folder.isEmpty())
            return nullptr;
        opened.world = std::make_unique<BedrockWorld>(opened.folder, false);
        if (!opened.world->readyNotifier->isReady())
            return nullptr;
        opened.records = storeContents(*opened.world);
        opened.digest = storeDigest(*opened.world);
        return &m_worlds.emplace(zip, std::move(opened)).first->second;
    }

    static void worlds()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("dimensions");
        QTest::addColumn<int>("minVersion"); // of the summary
        QTest::newRow("1.20.80") << "BEDROCK_R20_80.zip" << 3 << 20080000;
        QTest::newRow("1.18.30") << "BEDROCK_R18_30.zip" << 1 << 18030000;
    }

    static QString unzip(const QString& testdata, const QString& zip)
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("world"));
        QString error;
        if (!vxltest::unzip(testdata + "/worlds/" + zip, folder, &error)) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        return folder;
    }

    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

VXL_TEST_MAIN(TestBedrockWorldReal)
#include "tst_bedrockworldreal.moc"
