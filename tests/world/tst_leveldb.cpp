// The patched key-value store: block compressor list, trailer ids checked
// against the table layout read by hand (and inflated by python's zlib),
// damaged tables, compaction suspension, and real Bedrock world databases.

#include "world/zlibcompressor.h"
#include "pyoracle.h"
#include "realworldsample.h"
#include "testsupport.h"
#include "testzip.h"

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/options.h>
#include <leveldb/table_builder.h>

#include <QAtomicInt>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), int(s.size())); }
QByteArray bytes(const leveldb::Slice& s) { return QByteArray(s.data(), int(s.size())); }
leveldb::Slice slice(const QByteArray& b) { return leveldb::Slice(b.constData(), size_t(b.size())); }

// Keeps the store's information log so tests can see what ran in the
// background ("Compacting ...", "Moved #...", "BG suspend compaction").
class RecordingLogger : public leveldb::Logger
{
public:
    void Logv(const char* format, va_list ap) override
    {
        char buf[2048];
        vsnprintf(buf, sizeof buf, format, ap);
        QMutexLocker lock(&m_mutex);
        m_lines << QString::fromUtf8(buf).trimmed();
    }
    int countStartingWith(const QString& prefix) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString& l : m_lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// A compressor that never manages to compress (as zlib would on running out
// of memory): the store must then write the block uncompressed.
class FailingCompressor : public leveldb::Compressor
{
public:
    FailingCompressor() : leveldb::Compressor(7) {}
    void compressImpl(const char*, size_t, std::string&) const override {}
    bool decompress(const char*, size_t, std::string&) const override { return false; }
};

enum class List { RawFirst, ZlibFirst, RawOnly, FailingFirst };

// One database opened with the options of a Bedrock world, and the objects
// those options point at (destroyed after the database).
struct Store
{
    leveldb::ZlibCompressorRaw raw;
    leveldb::ZlibCompressor zlib;
    FailingCompressor failing;
    std::unique_ptr<const leveldb::FilterPolicy> bloom{leveldb::NewBloomFilterPolicy(10)};
    RecordingLogger log;
    leveldb::Options options;
    leveldb::ReadOptions readOptions; // the world's: no checksums, no cache filling
    leveldb::WriteOptions writeOptions;
    QString path;
    std::unique_ptr<leveldb::DB> db;

    explicit Store(const QString& folder, List list = List::RawFirst)
        : path(folder)
    {
        options.create_if_missing = true;
        options.info_log = &log;
        options.write_buffer_size = 8 * 1024 * 1024;
        options.block_size = 160 * 1024;
        options.max_file_size = 2 * 1024 * 1024;
        options.filter_policy = bloom.get();
        setList(list);
        readOptions.verify_checksums = false;
        readOptions.fill_cache = false;
    }
    ~Store() { db.reset(); }

    void setList(List list)
    {
        for (auto& c : options.compressors)
            c = nullptr;
        switch (list) {
        case List::RawFirst:
            options.compressors[0] = &raw;
            options.compressors[1] = &zlib;
            break;
        case List::ZlibFirst:
            options.compressors[0] = &zlib;
            options.compressors[1] = &raw;
            break;
        case List::RawOnly:
            options.compressors[0] = &raw;
            break;
        case List::FailingFirst:
            options.compressors[0] = &failing;
            options.compressors[1] = &raw;
            options.compressors[2] = &zlib;
            break;
        }
    }

    leveldb::Status open()
    {
        leveldb::DB* raw = nullptr;
        const leveldb::Status s = leveldb::DB::Open(options, QFile::encodeName(path).toStdString(), &raw);
        db.reset(raw);
        return s;
    }
    void close() { db.reset(); }

    int level0Files() const { return levelFiles(0); }
    int levelFiles(int level) const
    {
        std::string v;
        if (!db->GetProperty("leveldb.num-files-at-level" + std::to_string(level), &v))
            return -1;
        return std::stoi(v);
    }
};

QString makeKey(int i) { return QStringLiteral("key%1").arg(i, 6, 10, QLatin1Char('0')); }

QByteArray compressibleValue(int i)
{
    QByteArray v;
    while (v.size() < 700)
        v += "chunk " + QByteArray::number(i) + " holds stone, dirt, grass and water; ";
    return v;
}

QByteArray noiseValue(int i)
{
    QByteArray v(700, Qt::Uninitialized);
    quint32 x = quint32(i) * 2654435761u + 1;
    for (int k = 0; k < v.size(); ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v[k] = char(x);
    }
    return v;
}

// ---- A reader of the table layout of our own, independent of the store ----

bool getVarint(const QByteArray& b, int& pos, quint64& value)
{
    value = 0;
    for (int shift = 0; shift <= 63 && pos < b.size(); shift += 7) {
        const quint8 byte = quint8(b[pos++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

quint32 le32(const QByteArray& b, int pos)
{
    return quint32(quint8(b[pos])) | quint32(quint8(b[pos + 1])) << 8 | quint32(quint8(b[pos + 2])) << 16 |
           quint32(quint8(b[pos + 3])) << 24;
}

struct BlockRef
{
    quint64 offset = 0;
    quint64 size = 0;
    quint8 type = 0; // trailer byte: compression id
};

// Entries of one uncompressed block: shared, non-shared and value lengths as
// varints, the key's new bytes, the value; a restart array and its count
// (32-bit little-endian) close the block.
bool parseBlock(const QByteArray& block, QList<QPair<QByteArray, QByteArray>>& entries)
{
    if (block.size() < 4)
        return false;
    const quint32 restarts = le32(block, block.size() - 4);
    const qint64 end = qint64(block.size()) - 4 - 4 * qint64(restarts);
    if (end < 0)
        return false;
    QByteArray key;
    int pos = 0;
    while (pos < end) {
        quint64 shared, nonShared, valueLength;
        if (!getVarint(block, pos, shared) || !getVarint(block, pos, nonShared) || !getVarint(block, pos, valueLength))
            return false;
        if (shared > quint64(key.size()) || pos + nonShared + valueLength > quint64(end))
            return false;
        key = key.left(int(shared)) + block.mid(pos, int(nonShared));
        pos += int(nonShared);
        entries.append({key, block.mid(pos, int(valueLength))});
        pos += int(valueLength);
    }
    return true;
}

const char* const kInflateBlocks = R"PY(
import sys, zlib
path = sys.argv[1]
data = open(path, 'rb').read()
out = sys.stdout.buffer
for spec in sys.argv[2:]:
    off, size, kind = (int(x) for x in spec.split(':'))
    raw = data[off:off + size]
    block = zlib.decompress(raw, -15 if kind == 4 else 15)
    out.write(len(block).to_bytes(4, 'little'))
    out.write(block)
)PY";

// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78) as the store masks
// it, computed by python bit by bit. With "blocks": the trailer checksum of
// each given block of a table file (over the stored bytes and the type
// byte); prints how many were checked. With "log": every record of a log
// file (over the type byte and the fragment); prints the number of whole
// records and the bytes they hold. Exits 1 at the first mismatch.
const char* const kCheckCrc32c = R"PY(
import sys
table = []
for i in range(256):
    c = i
    for _ in range(8):
        c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
    table.append(c)
def crc(b):
    c = 0xFFFFFFFF
    for x in b:
        c = table[(c ^ x) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF
def masked(c):
    return ((((c >> 15) | (c << 17)) & 0xFFFFFFFF) + 0xA282EAD8) & 0xFFFFFFFF
def le32(b, at):
    return int.from_bytes(b[at:at + 4], 'little')
mode, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
if mode == 'blocks':
    n = 0
    for spec in sys.argv[3:]:
        off, size = (int(x) for x in spec.split(':'))
        if masked(crc(data[off:off + size + 1])) != le32(data, off + size + 1):
            sys.exit('block at %d: checksum differs' % off)
        n += 1
    print(n)
else:
    records = total = 0
    pos = 0
    while pos + 7 <= len(data):
        left = 32768 - pos % 32768
        if left < 7:
            pos += left
            continue
        length = int.from_bytes(data[pos + 4:pos + 6], 'little')
        kind = data[pos + 6]
        if kind == 0 and length == 0:
            pos += left
            continue
        if masked(crc(data[pos + 6:pos + 7 + length])) != le32(data, pos):
            sys.exit('log record at %d: checksum differs' % pos)
        if kind in (1, 4):  # whole, last fragment
            records += 1
        total += length
        pos += 7 + length
    print(records, total)
)PY";

// Inflates the given blocks of a table file with python's zlib.
bool inflateWithPython(const QString& file, const QList<BlockRef>& blocks, QList<QByteArray>& out, QString& error)
{
    QStringList args{file};
    for (const BlockRef& b : blocks)
        args << QStringLiteral("%1:%2:%3").arg(b.offset).arg(b.size).arg(b.type);
    const pyoracle::Result r = pyoracle::run(kInflateBlocks, args);
    if (!r.ok) {
        error = QString::fromUtf8(r.err);
        return false;
    }
    int pos = 0;
    while (pos + 4 <= r.out.size()) {
        const int n = int(le32(r.out, pos));
        out.append(r.out.mid(pos + 4, n));
        pos += 4 + n;
    }
    if (out.size() != blocks.size()) {
        error = QStringLiteral("python returned %1 blocks for %2").arg(out.size()).arg(blocks.size());
        return false;
    }
    return true;
}

// The contents of a block as stored: uncompressed ones as they are, zlib (2)
// and raw deflate (4) inflated by python.
bool blockContents(const QString& file, const QByteArray& table, const QList<BlockRef>& blocks,
                   QList<QByteArray>& out, QString& error)
{
    QList<BlockRef> compressed;
    for (const BlockRef& b : blocks) {
        if (b.type != 0 && b.type != 2 && b.type != 4) {
            error = QStringLiteral("unexpected trailer byte %1").arg(b.type);
            return false;
        }
        if (b.type != 0)
            compressed << b;
    }
    QList<QByteArray> inflated;
    if (!compressed.isEmpty() && !inflateWithPython(file, compressed, inflated, error))
        return false;
    for (const BlockRef& b : blocks)
        out << (b.type == 0 ? table.mid(int(b.offset), int(b.size)) : inflated.takeFirst());
    return true;
}

struct TableLayout
{
    BlockRef index;
    QList<BlockRef> data;
    QMap<QByteArray, QByteArray> records; // user key -> value, from the data blocks
};

// Footer (last 48 bytes): metaindex handle, index handle (varints), padding,
// magic 0xdb4775248b80fb57 little-endian. Each block is followed by its
// compression id byte and a 4-byte checksum.
bool readTableLayout(const QString& file, TableLayout& layout, QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot open " + file;
        return false;
    }
    const QByteArray table = f.readAll();
    if (table.size() < 48 || table.right(8) != QByteArray::fromHex("57fb808b247547db")) {
        error = "no table footer in " + file;
        return false;
    }
    auto blockAt = [&](quint64 offset, quint64 size, BlockRef& ref) {
        if (offset + size + 5 > quint64(table.size()))
            return false;
        ref.offset = offset;
        ref.size = size;
        ref.type = quint8(table[int(offset + size)]);
        return true;
    };
    int pos = table.size() - 48;
    quint64 metaOffset, metaSize, indexOffset, indexSize;
    if (!getVarint(table, pos, metaOffset) || !getVarint(table, pos, metaSize) || !getVarint(table, pos, indexOffset) ||
        !getVarint(table, pos, indexSize) || !blockAt(indexOffset, indexSize, layout.index)) {
        error = "bad footer in " + file;
        return false;
    }
    QList<QByteArray> indexContents;
    if (!blockContents(file, table, {layout.index}, indexContents, error))
        return false;
    QList<QPair<QByteArray, QByteArray>> indexEntries;
    if (!parseBlock(indexContents.first(), indexEntries)) {
        error = "bad index block in " + file;
        return false;
    }
    for (const auto& entry : indexEntries) {
        int p = 0;
        quint64 offset, size;
        BlockRef ref;
        if (!getVarint(entry.second, p, offset) || !getVarint(entry.second, p, size) || !blockAt(offset, size, ref)) {
            error = "bad block handle in the index of " + file;
            return false;
        }
        layout.data << ref;
    }
    QList<QByteArray> dataContents;
    if (!blockContents(file, table, layout.data, dataContents, error))
        return false;
    for (const QByteArray& block : dataContents) {
        QList<QPair<QByteArray, QByteArray>> entries;
        if (!parseBlock(block, entries)) {
            error = "bad data block in " + file;
            return false;
        }
        for (const auto& e : entries) // internal key = user key + 8 bytes of sequence and type
            layout.records.insert(e.first.left(e.first.size() - 8), e.second);
    }
    return true;
}

QStringList tableFiles(const QString& dbPath)
{
    QStringList out;
    for (const QString& name : QDir(dbPath).entryList({QStringLiteral("*.ldb")}, QDir::Files, QDir::Name))
        out << dbPath + "/" + name;
    return out;
}

// Runs `work` on a thread of its own and waits for it a bounded time, so a
// store call that hangs fails the test instead of blocking it forever.
bool runBounded(const std::function<void()>& work, int timeoutMs = 120000)
{
    QAtomicInt done(0);
    QThread* thread = QThread::create([&] {
        work();
        done.storeRelease(1);
    });
    thread->start();
    const bool finished = thread->wait(timeoutMs);
    if (!finished)
        return false; // leaves the thread: the process is failing anyway
    delete thread;
    return done.loadAcquire() == 1;
}

// Records of a real world the sanitizer build looks up one by one: these
// first ones, then one in every stretch of kStretch records and the first
// of each key shape.
constexpr int kFirstRecords = 500;
constexpr int kStretch = 1000;

// A Bedrock key's shape, for a sample of them: a chunk record's type, or
// the letters another key starts with ("actorprefix", "digp", "map_").
QByteArray keyShape(const QByteArray& key)
{
    if (key.size() == 9 || key.size() == 10)
        return "chunk record " + QByteArray::number(quint8(key.at(8)));
    if (key.size() == 13 || key.size() == 14)
        return "chunk record " + QByteArray::number(quint8(key.at(12))) + " elsewhere";
    int letters = 0;
    for (; letters < key.size() && letters < 16; ++letters) {
        const char c = key.at(letters);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '~'))
            break;
    }
    return "key " + key.left(letters);
}

} // namespace

class TestLevelDb : public QObject
{
    Q_OBJECT

    // Writes `count` records and pushes them into table files.
    static bool writeTables(Store& store, int count, bool compressible)
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray key = makeKey(i).toLatin1();
            const QByteArray value = compressible ? compressibleValue(i) : noiseValue(i);
            if (!store.db->Put(store.writeOptions, slice(key), slice(value)).ok())
                return false;
        }
        store.db->CompactRange(nullptr, nullptr);
        return !tableFiles(store.path).isEmpty();
    }

    // Writes the same key range `rounds` times, flushing the memtable after
    // each round, so every round leaves one more level-0 table (key ranges
    // overlap, so none can go below level 0). Values name their round.
    static bool pileUpLevel0(Store& store, int firstRound, int rounds)
    {
        bool ok = true;
        const bool finished = runBounded([&] {
            for (int r = firstRound; r < firstRound + rounds && ok; ++r) {
                for (int i = 0; i < 200 && ok; ++i) {
                    const QByteArray value = "round " + QByteArray::number(r) + " " + compressibleValue(i);
                    ok = store.db->Put(store.writeOptions, slice(makeKey(i * 5).toLatin1()), slice(value)).ok();
                }
                ok = ok && store.db->Write(store.writeOptions, nullptr).ok();
            }
        });
        return finished && ok;
    }

    static QByteArray roundOf(Store& store, int keyIndex, const leveldb::Snapshot* snapshot = nullptr)
    {
        leveldb::ReadOptions ro = store.readOptions;
        ro.snapshot = snapshot;
        std::string value;
        if (!store.db->Get(ro, slice(makeKey(keyIndex * 5).toLatin1()), &value).ok())
            return {};
        const QByteArray v = bytes(value);
        return v.left(v.indexOf(' ', 6));
    }

private slots:
    void noSystemLibraryIsLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(!maps.readAll().contains("libleveldb"), "a shared libleveldb is mapped beside the patched store");
    }

    void blocksCarryTheFirstCompressorsId_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("compressible");
        QTest::addColumn<int>("expectedType");
        QTest::addColumn<int>("threads"); // blocks compressed at once
        QTest::newRow("raw deflate first") << int(List::RawFirst) << true << 4 << 0;
        QTest::newRow("zlib first") << int(List::ZlibFirst) << true << 2 << 0;
        // Compression that saves less than 12.5% keeps the block uncompressed.
        QTest::newRow("incompressible values") << int(List::RawFirst) << false << 0 << 0;
        QTest::newRow("compressor that fails") << int(List::FailingFirst) << true << 0 << 0;
        QTest::newRow("raw deflate first, 4 threads") << int(List::RawFirst) << true << 4 << 4;
        QTest::newRow("zlib first, 3 threads") << int(List::ZlibFirst) << true << 2 << 3;
        QTest::newRow("incompressible values, 4 threads") << int(List::RawFirst) << false << 0 << 4;
        QTest::newRow("compressor that fails, 4 threads") << int(List::FailingFirst) << true << 0 << 4;
    }

    void blocksCarryTheFirstCompressorsId()
    {
        QFETCH(int, list);
        QFETCH(bool, compressible);
        QFETCH(int, expectedType);
        QFETCH(int, threads);
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        const int count = 4000; // about 2.8 MB of values: many blocks, two tables
        {
            Store store(path, List(list));
            store.options.block_compression_threads = threads;
            QVERIFY(store.open().ok());
            QVERIFY(writeTables(store, count, compressible));
        }

        QMap<QByteArray, QByteArray> found;
        int dataBlocks = 0;
        for (const QString& file : tableFiles(path)) {
            TableLayout layout;
            QString error;
            QVERIFY2(readTableLayout(file, layout, error), qPrintable(error));
            for (const BlockRef& b : layout.data)
                QCOMPARE(int(b.type), expectedType);
            dataBlocks += layout.data.size();
            for (auto it = layout.records.cbegin(); it != layout.records.cend(); ++it)
                found.insert(it.key(), it.value());
        }
        QVERIFY(dataBlocks > 4);
        QCOMPARE(found.size(), count);
        for (int i = 0; i < count; i += 97)
            QVERIFY(found.value(makeKey(i).toLatin1()) == (compressible ? compressibleValue(i) : noiseValue(i)));

        // Whatever was written reads back with the world's usual list, with
        // every checksum verified.
        Store reader(path, List::RawFirst);
        QVERIFY(reader.open().ok());
        leveldb::ReadOptions verified;
        verified.verify_checksums = true;
        std::unique_ptr<leveldb::Iterator> it(reader.db->NewIterator(verified));
        int n = 0;
        for (it->SeekToFirst(); it->Valid(); it->Next(), ++n)
            QVERIFY(bytes(it->value()) == found.value(bytes(it->key())));
        QVERIFY2(it->status().ok(), it->status().ToString().c_str());
        QCOMPARE(n, count);
    }

    // The checksums in tables and in the log are the standard masked
    // CRC-32C, whatever the processor's instructions: an outside reader
    // agrees with every one. Records of every length up to a few kilobytes
    // start at every alignment, so each path of the computation is taken.
    void checksumsAreTheStandardCrc32c()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        const int count = 600;
        qint64 logBytes = 0;
        {
            Store store(path, List::RawFirst);
            store.options.block_compression_threads = 2;
            QVERIFY(store.open().ok());
            QVERIFY(writeTables(store, 2000, false)); // tables, and a fresh log
            for (int i = 0; i < count; ++i) {
                const QByteArray value = noiseValue(i).repeated(1 + i % 7).left(i * 13 % 4099);
                QVERIFY(store.db->Put(store.writeOptions, slice(makeKey(i).toLatin1()), slice(value)).ok());
                logBytes += value.size();
            }
        }

        int blocks = 0;
        for (const QString& file : tableFiles(path)) {
            TableLayout layout;
            QString error;
            QVERIFY2(readTableLayout(file, layout, error), qPrintable(error));
            QStringList args{QStringLiteral("blocks"), file};
            for (const BlockRef& b : layout.data + QList<BlockRef>{layout.index})
                args << QStringLiteral("%1:%2").arg(b.offset).arg(b.size);
            const pyoracle::Result r = pyoracle::run(kCheckCrc32c, args);
            QVERIFY2(r.ok, r.err.constData());
            QCOMPARE(r.out.trimmed().toInt(), int(args.size() - 2));
            blocks += r.out.trimmed().toInt();
        }
        QVERIFY(blocks > 4);

        const QStringList logs = QDir(path).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        QCOMPARE(logs.size(), 1);
        const pyoracle::Result r = pyoracle::run(kCheckCrc32c, {QStringLiteral("log"), path + "/" + logs.first()});
        QVERIFY2(r.ok, r.err.constData());
        const QList<QByteArray> fields = r.out.trimmed().split(' ');
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[0].toInt(), count);
        // Each record is a batch: its header, the key and the value.
        QVERIFY(fields[1].toLongLong() > logBytes);
    }

    // Table files whose blocks were compressed on the pool are byte for byte
    // those of one thread: index, filter and block handles included.
    void tablesBuiltOnThePoolAreTheOneThreadTables_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("flushEvery"); // explicit Flush() after this many records; 0: never
        QTest::addColumn<int>("noiseRun"); // values in every other run of this many do not compress; 0: none
        QTest::addColumn<int>("threads");
        QTest::newRow("empty table") << 0 << 0 << 0 << 4;
        QTest::newRow("one block") << 20 << 0 << 0 << 4;
        QTest::newRow("many blocks") << 6000 << 0 << 0 << 4;
        QTest::newRow("many blocks, two threads") << 6000 << 0 << 0 << 2;
        QTest::newRow("stored and compressed blocks mixed") << 6000 << 0 << 400 << 4;
        QTest::newRow("small blocks flushed by hand") << 3000 << 7 << 0 << 4;
        QTest::newRow("flushed after the last record") << 700 << 350 << 0 << 4;
    }

    void tablesBuiltOnThePoolAreTheOneThreadTables()
    {
        QFETCH(int, records);
        QFETCH(int, flushEvery);
        QFETCH(int, noiseRun);
        QFETCH(int, threads);
        const QString dir = vxltest::makeTempDir(QStringLiteral("tables"));
        Store store(dir + "/unused");

        // Internal keys: user key + 8 bytes of sequence number and type.
        auto build = [&](const QString& file, int poolThreads, quint64* fileSize) {
            leveldb::Options options = store.options;
            options.block_compression_threads = poolThreads;
            leveldb::WritableFile* out = nullptr;
            if (!leveldb::Env::Default()->NewWritableFile(QFile::encodeName(file).toStdString(), &out).ok())
                return false;
            std::unique_ptr<leveldb::WritableFile> owned(out);
            leveldb::TableBuilder builder(options, out);
            for (int i = 0; i < records; ++i) {
                const QByteArray key = makeKey(i).toLatin1() + QByteArray::fromHex("0101000000000000");
                const bool noisy = noiseRun && (i / noiseRun) % 2 == 0;
                const QByteArray value = noisy ? noiseValue(i) : compressibleValue(i);
                builder.Add(slice(key), slice(value));
                if (flushEvery && (i + 1) % flushEvery == 0)
                    builder.Flush();
            }
            const bool ok = builder.Finish().ok() && builder.NumEntries() == uint64_t(records);
            *fileSize = builder.FileSize();
            return ok && out->Close().ok();
        };
        quint64 serialSize = 0, pooledSize = 0;
        QVERIFY(build(dir + "/serial.ldb", 0, &serialSize));
        QVERIFY(build(dir + "/pooled.ldb", threads, &pooledSize));
        QFile serial(dir + "/serial.ldb"), pooled(dir + "/pooled.ldb");
        QVERIFY(serial.open(QIODevice::ReadOnly) && pooled.open(QIODevice::ReadOnly));
        const QByteArray serialBytes = serial.readAll();
        QCOMPARE(quint64(serialBytes.size()), serialSize);
        QCOMPARE(pooledSize, serialSize);
        QVERIFY(pooled.readAll() == serialBytes);

        // Read by hand (python inflating the blocks): every record is there.
        TableLayout layout;
        QString error;
        QVERIFY2(readTableLayout(dir + "/pooled.ldb", layout, error), qPrintable(error));
        QCOMPARE(layout.records.size(), records);
        if (records > 1000)
            QVERIFY(layout.data.size() > 4);
        QSet<int> types;
        for (const BlockRef& b : layout.data)
            types.insert(b.type);
        const QSet<int> expectedTypes = noiseRun ? QSet<int>{0, 4} : records ? QSet<int>{4} : QSet<int>{};
        QCOMPARE(types, expectedTypes);
        for (int i = 0; i < records; i += 37) {
            const bool noisy = noiseRun && (i / noiseRun) % 2 == 0;
            QVERIFY(layout.records.value(makeKey(i).toLatin1()) == (noisy ? noiseValue(i) : compressibleValue(i)));
        }
    }

    // A table given up while blocks are still being compressed: the builder
    // waits for them before it goes (the sanitizer build sees any slip).
    void abandonedTableWaitsForItsBlocks()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("abandon"));
        Store store(dir + "/unused");
        leveldb::Options options = store.options;
        options.block_compression_threads = 4;
        options.block_size = 4096;
        leveldb::WritableFile* out = nullptr;
        QVERIFY(leveldb::Env::Default()->NewWritableFile(QFile::encodeName(dir + "/t.ldb").toStdString(), &out).ok());
        std::unique_ptr<leveldb::WritableFile> owned(out);
        {
            auto builder = std::make_unique<leveldb::TableBuilder>(options, out);
            for (int i = 0; i < 200; ++i)
                builder->Add(slice(makeKey(i).toLatin1() + QByteArray(8, '\1')), slice(compressibleValue(i)));
            QVERIFY(builder->status().ok());
            QCOMPARE(builder->NumEntries(), uint64_t(200));
            builder->Abandon();
        }
        // The shared pool still works for the next table.
        {
            leveldb::TableBuilder builder(options, out);
            builder.Add(slice(QByteArray("a") + QByteArray(8, '\1')), slice(compressibleValue(1)));
            QVERIFY(builder.Finish().ok());
        }
    }

    void unknownCompressorFailsTheRead()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        {
            Store store(path, List::ZlibFirst);
            QVERIFY(store.open().ok());
            QVERIFY(writeTables(store, 1000, true));
        }
        Store store(path, List::RawOnly);
        QVERIFY(store.open().ok());
        std::string value = "untouched";
        const leveldb::Status s = store.db->Get(store.readOptions, slice(makeKey(10).toLatin1()), &value);
        QVERIFY(s.IsCorruption());
        QVERIFY2(s.ToString().find("encountered a block compressed with an unknown decompressor") != std::string::npos,
                 s.ToString().c_str());
        QCOMPARE(value, std::string("untouched"));

        std::unique_ptr<leveldb::Iterator> it(store.db->NewIterator(store.readOptions));
        it->SeekToFirst();
        QVERIFY(!it->Valid());
        QVERIFY(it->status().ToString().find("unknown decompressor") != std::string::npos);
    }

    void damagedCompressedBlockIsReported()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        {
            Store store(path, List::RawFirst);
            QVERIFY(store.open().ok());
            QVERIFY(writeTables(store, 1000, true));
        }
        // 0xff opens a final deflate block of the reserved type 3.
        const QString file = tableFiles(path).first();
        TableLayout layout;
        QString error;
        QVERIFY2(readTableLayout(file, layout, error), qPrintable(error));
        const QByteArray firstKey = layout.records.firstKey();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(layout.data.first().offset)));
        QCOMPARE(f.write(QByteArray(8, char(0xff))), qint64(8));
        f.close();

        Store store(path, List::RawFirst);
        QVERIFY(store.open().ok());
        std::string value = "untouched";
        leveldb::Status s = store.db->Get(store.readOptions, slice(firstKey), &value);
        QVERIFY(s.IsCorruption());
        QVERIFY2(s.ToString().find("corrupted compressed block contents") != std::string::npos, s.ToString().c_str());
        QCOMPARE(value, std::string("untouched"));

        leveldb::ReadOptions verified;
        verified.verify_checksums = true;
        s = store.db->Get(verified, slice(firstKey), &value);
        QVERIFY2(s.ToString().find("block checksum mismatch") != std::string::npos, s.ToString().c_str());

        // An iterator passes over the unreadable block and says so through
        // its status, which a caller must check after the walk.
        std::unique_ptr<leveldb::Iterator> it(store.db->NewIterator(store.readOptions));
        int seen = 0;
        for (it->SeekToFirst(); it->Valid(); it->Next())
            QVERIFY(bytes(it->key()) != firstKey && ++seen > 0);
        QVERIFY(seen < layout.records.size());
        QVERIFY(it->status().IsCorruption());
        QVERIFY(it->status().ToString().find("corrupted compressed block contents") != std::string::npos);

        // Keys in the undamaged blocks still read.
        const QByteArray lastKey = layout.records.lastKey();
        QVERIFY(store.db->Get(store.readOptions, slice(lastKey), &value).ok());
    }

    void damagedTableGivesCorruption_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut to half") << "half";
        QTest::newRow("shorter than a footer") << "tiny";
        QTest::newRow("footer magic wiped") << "magic";
        QTest::newRow("index handle far past the end") << "index";
        QTest::newRow("index handle just past the end") << "index-edge";
    }

    void damagedTableGivesCorruption()
    {
        QFETCH(QString, damage);
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        {
            Store store(path, List::RawFirst);
            QVERIFY(store.open().ok());
            QVERIFY(writeTables(store, 200, true));
        }
        const QStringList tables = tableFiles(path);
        QCOMPARE(tables.size(), 1);
        QFile f(tables.first());
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        auto varint = [](quint64 v) {
            QByteArray out;
            while (v >= 0x80) {
                out += char(0x80 | (v & 0x7f));
                v >>= 7;
            }
            return out + char(v);
        };
        auto footerWithIndex = [&](quint64 offset, quint64 length) {
            QByteArray footer = varint(0) + varint(0) + varint(offset) + varint(length);
            footer.append(QByteArray(40 - footer.size(), '\0'));
            return footer + QByteArray::fromHex("57fb808b247547db");
        };
        if (damage == "half") {
            QVERIFY(f.resize(size / 2));
        } else if (damage == "tiny") {
            QVERIFY(f.resize(10));
        } else if (damage == "magic") {
            QVERIFY(f.seek(size - 8));
            f.write(QByteArray(8, '\0'));
        } else if (damage == "index") {
            QVERIFY(f.seek(size - 48));
            f.write(footerWithIndex(0, quint64(1) << 40));
        } else if (damage == "index-edge") {
            // The block fits, its 5-byte trailer does not.
            QVERIFY(f.seek(size - 48));
            f.write(footerWithIndex(quint64(size) - 48, 46));
        }
        f.close();

        Store store(path, List::RawFirst);
        QVERIFY(store.open().ok());
        std::string value = "untouched";
        const leveldb::Status s = store.db->Get(store.readOptions, slice(makeKey(0).toLatin1()), &value);
        QVERIFY2(s.IsCorruption(), s.ToString().c_str());
        QCOMPARE(value, std::string("untouched"));
        std::unique_ptr<leveldb::Iterator> it(store.db->NewIterator(store.readOptions));
        int seen = 0;
        for (it->SeekToFirst(); it->Valid(); it->Next())
            ++seen;
        QCOMPARE(seen, 0);
        QVERIFY(it->status().IsCorruption());
    }

    // A read-only open reads the store as it is, its log included, and
    // changes no file: no table from the log, no new log or manifest, no
    // lock file where there was none. Writes are refused.
    void readOnlyOpenChangesNoFile()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        {
            Store store(path, List::RawFirst);
            QVERIFY(store.open().ok());
            for (int i = 0; i < 50; ++i)
                QVERIFY(store.db->Put(store.writeOptions, "table" + std::to_string(100 + i), std::string(300, 't')).ok());
            store.db->CompactRange(nullptr, nullptr);
            for (int i = 0; i < 20; ++i)
                QVERIFY(store.db->Put(store.writeOptions, "log" + std::to_string(100 + i), std::string(300, 'l')).ok());
        }
        QVERIFY(QFile::remove(path + "/LOCK"));
        const QStringList before = vxltest::pythonDigests(path);

        Store store(path, List::RawFirst);
        store.options.create_if_missing = false;
        store.options.read_only = true;
        store.options.paranoid_checks = true;
        store.options.info_log = nullptr; // would otherwise be a file LOG in the folder
        QVERIFY(store.open().ok());
        int tableRecords = 0;
        int logRecords = 0;
        std::unique_ptr<leveldb::Iterator> it(store.db->NewIterator(store.readOptions));
        for (it->SeekToFirst(); it->Valid(); it->Next()) {
            tableRecords += it->key().starts_with("table") && it->value() == std::string(300, 't');
            logRecords += it->key().starts_with("log") && it->value() == std::string(300, 'l');
        }
        QVERIFY(it->status().ok());
        it.reset();
        QCOMPARE(tableRecords, 50);
        QCOMPARE(logRecords, 20);
        const leveldb::Status put = store.db->Put(store.writeOptions, "new", "value");
        QVERIFY2(put.IsNotSupportedError(), put.ToString().c_str());
        store.db->CompactRange(nullptr, nullptr);
        store.close();
        QCOMPARE(vxltest::pythonDigests(path), before);

        // Nothing is made where there is no store.
        const QString none = vxltest::makeTempDir(QStringLiteral("db")) + "/absent";
        Store absent(none, List::RawFirst);
        absent.options.read_only = true;
        QVERIFY(!absent.open().ok());
        QVERIFY(!QFileInfo::exists(none));
    }

    void strictReadOnlyOpenReportsDamagedLogs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason"); // empty: the open succeeds
        QTest::newRow("intact") << "none" << "";
        QTest::newRow("flipped byte in a record") << "flip" << "checksum mismatch";
        QTest::newRow("cut inside a record") << "cut-record" << "log ends inside a record";
        QTest::newRow("cut inside a header") << "cut-header" << "log ends inside a record header";
        QTest::newRow("cut between records") << "cut-boundary" << "";
        QTest::newRow("zeros after the last record") << "zeros" << "";
    }

    // The stock reader takes a damaged record for one to drop and a log cut
    // short for the end of the log; a strict read-only open reports both,
    // naming the log, and a lenient one still reads what is left.
    void strictReadOnlyOpenReportsDamagedLogs()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        {
            Store store(path, List::RawFirst);
            QVERIFY(store.open().ok());
            for (int i = 0; i < 20; ++i)
                QVERIFY(store.db->Put(store.writeOptions, "key" + std::to_string(100 + i), std::string(300, char('a' + i))).ok());
        }
        // Where each record of the log starts, read by python; then the damage.
        const QByteArray name = vxltest::runPython(R"PY(
import os, sys
path, damage = sys.argv[1], sys.argv[2]
logs = [n for n in os.listdir(path) if n.endswith('.log') and os.path.getsize(os.path.join(path, n)) > 0]
assert len(logs) == 1, logs
log = os.path.join(path, logs[0])
data = bytearray(open(log, 'rb').read())
starts, pos = [], 0
while pos + 7 <= len(data):
    if 32768 - pos % 32768 < 7:
        pos += 32768 - pos % 32768
        continue
    starts.append(pos)
    pos += 7 + (data[pos + 4] | data[pos + 5] << 8)
assert pos == len(data) and len(starts) == 20, (pos, len(data), len(starts))
last = starts[-1]
if damage == 'flip':
    data[starts[5] + 7 + 30] ^= 1
elif damage == 'cut-record':
    del data[len(data) - 50:]
elif damage == 'cut-header':
    assert any(data[last:last + 4])
    del data[last + 4:]
elif damage == 'cut-boundary':
    del data[last:]
elif damage == 'zeros':
    data += bytes(100)
open(log, 'wb').write(bytes(data))
print(logs[0])
)PY", {path, damage});
        QVERIFY(!name.trimmed().isEmpty());
        const QStringList before = vxltest::pythonDigests(path);

        Store strict(path, List::RawFirst);
        strict.options.create_if_missing = false;
        strict.options.read_only = true;
        strict.options.paranoid_checks = true;
        const leveldb::Status s = strict.open();
        if (reason.isEmpty()) {
            QVERIFY2(s.ok(), s.ToString().c_str());
        } else {
            QVERIFY2(s.IsCorruption(), s.ToString().c_str());
            const QString text = QString::fromStdString(s.ToString());
            QVERIFY2(text.contains("/" + QString::fromLatin1(name.trimmed()) + ": " + reason), qPrintable(text));
        }
        strict.close();

        // Read leniently, the records before the damage are there.
        Store lenient(path, List::RawFirst);
        lenient.options.create_if_missing = false;
        lenient.options.read_only = true;
        QVERIFY(lenient.open().ok());
        std::string value;
        QVERIFY(lenient.db->Get(lenient.readOptions, "key100", &value).ok());
        QCOMPARE(value, std::string(300, 'a'));
        const bool lastKept = lenient.db->Get(lenient.readOptions, "key119", &value).ok();
        // A damaged record costs the rest of its 32 KiB block of the log.
        QCOMPARE(lastKept, damage == "none" || damage == "zeros");
        lenient.close();
        QCOMPARE(vxltest::pythonDigests(path), before);
    }

    void suspendedCompactionLetsLevel0PileUp()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        Store store(path, List::RawFirst);
        store.options.write_buffer_size = 1024 * 1024; // flushes are forced anyway
        QVERIFY(store.open().ok());
        store.db->SuspendCompaction();
        QCOMPARE(store.log.countStartingWith(QStringLiteral("BG suspend compaction")), 1);

        // Five rounds, then a snapshot and an iterator that must keep seeing
        // round 4 whatever happens later.
        QVERIFY(pileUpLevel0(store, 0, 5));
        const leveldb::Snapshot* snapshot = store.db->GetSnapshot();
        std::unique_ptr<leveldb::Iterator> frozen(store.db->NewIterator(store.readOptions));

        // Far past the level-0 stop trigger (12): writers must not wait for a
        // compaction that cannot come.
        QVERIFY2(pileUpLevel0(store, 5, 20), "writes hung or failed while compaction was suspended");
        QTRY_VERIFY_WITH_TIMEOUT(store.level0Files() >= 20, 30000);
        QCOMPARE(store.log.countStartingWith(QStringLiteral("Compacting")), 0);
        QCOMPARE(store.log.countStartingWith(QStringLiteral("Moved #")), 0);
        QCOMPARE(roundOf(store, 7), QByteArray("round 24"));
        QCOMPARE(roundOf(store, 7, snapshot), QByteArray("round 4"));

        // Resumed, it catches up: level 0 drops below the usual trigger (4).
        store.db->ResumeCompaction();
        QTRY_VERIFY_WITH_TIMEOUT(store.level0Files() < 4, 60000);
        QVERIFY(store.log.countStartingWith(QStringLiteral("Compacting")) > 0);
        QCOMPARE(roundOf(store, 7), QByteArray("round 24"));
        QCOMPARE(roundOf(store, 199), QByteArray("round 24"));
        QCOMPARE(roundOf(store, 7, snapshot), QByteArray("round 4"));
        int n = 0;
        for (frozen->SeekToFirst(); frozen->Valid(); frozen->Next(), ++n)
            QVERIFY(bytes(frozen->value()).startsWith("round 4 "));
        QVERIFY(frozen->status().ok());
        QCOMPARE(n, 200);
        frozen.reset();
        store.db->ReleaseSnapshot(snapshot);
    }

    void suspendingLetsARunningCompactionFinishFirst()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        Store store(path, List::RawFirst);
        QVERIFY(store.open().ok());
        // Level 0 passes the trigger (4) while compaction runs, so one is
        // likely to be under way when the suspension comes.
        QVERIFY(pileUpLevel0(store, 0, 8));
        store.db->SuspendCompaction();
        // Every compaction that started has finished, and none starts later.
        const int started = store.log.countStartingWith(QStringLiteral("Compacting"));
        QCOMPARE(store.log.countStartingWith(QStringLiteral("Compacted")), started);
        QVERIFY(pileUpLevel0(store, 8, 6));
        QCOMPARE(store.log.countStartingWith(QStringLiteral("Compacting")), started);
        QCOMPARE(roundOf(store, 42), QByteArray("round 13"));
    }

    void compactRangeAndFlushesWorkWhileSuspended()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        Store store(path, List::RawFirst);
        QVERIFY(store.open().ok());
        store.db->SuspendCompaction();
        store.db->SuspendCompaction(); // a second call changes nothing
        QVERIFY(pileUpLevel0(store, 0, 10));
        QTRY_VERIFY_WITH_TIMEOUT(store.level0Files() >= 8, 30000);

        QVERIFY(runBounded([&] { store.db->CompactRange(nullptr, nullptr); }));
        QCOMPARE(store.level0Files(), 0);
        QCOMPARE(roundOf(store, 3), QByteArray("round 9"));

        // Still suspended after the manual compaction (the first new table
        // may go to level 1, the others stay at level 0).
        store.log.clear();
        QVERIFY(pileUpLevel0(store, 10, 8));
        QTRY_VERIFY_WITH_TIMEOUT(store.level0Files() >= 6, 30000);
        QCOMPARE(store.log.countStartingWith(QStringLiteral("Compacting")), 0);
    }

    void closingWhileSuspendedReturns()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("db"));
        {
            Store store(path, List::RawFirst);
            QVERIFY(store.open().ok());
            store.db->SuspendCompaction();
            QVERIFY(pileUpLevel0(store, 0, 14));
            // A last round left in the memtable and one being flushed.
            QVERIFY(pileUpLevel0(store, 14, 1));
            for (int i = 0; i < 200; ++i)
                QVERIFY(store.db->Put(store.writeOptions, slice(makeKey(i * 5).toLatin1()), slice("round 15 x")).ok());
            QVERIFY2(runBounded([&] { store.close(); }, 60000), "closing a suspended store did not return");
        }
        Store store(path, List::RawFirst);
        QVERIFY(store.open().ok());
        QCOMPARE(roundOf(store, 0), QByteArray("round 15"));
        QCOMPARE(roundOf(store, 150), QByteArray("round 15"));
    }

    void realWorldDatabasesReadCompletely_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("minRecords");
        QTest::addColumn<int>("maxRecords");
        QTest::addColumn<int>("blockType"); // of every data block the game wrote; -1: not known
        QTest::newRow("1.20.80") << "BEDROCK_R20_80.zip" << 90000 << 91500 << 4;
        QTest::newRow("1.18.30") << "BEDROCK_R18_30.zip" << 1 << 10000000 << -1;
    }

    void realWorldDatabasesReadCompletely()
    {
        QFETCH(QString, zip);
        QFETCH(int, minRecords);
        QFETCH(int, maxRecords);
        QFETCH(int, blockType);
        VXL_REQUIRE_TESTDATA(testdata);
        const QString dir = vxltest::makeTempDir(QStringLiteral("world"));
        QString error;
        QVERIFY2(vxltest::unzip(testdata + "/worlds/" + zip, dir, &error), qPrintable(error));
        const QString dbPath = vxltest::findDbFolder(dir);
        QVERIFY2(!dbPath.isEmpty(), "no db folder in the archive");

        // The game's tables, read by hand and inflated by python, before the
        // store touches them.
        int gameRecords = 0;
        for (const QString& file : tableFiles(dbPath)) {
            TableLayout layout;
            QVERIFY2(readTableLayout(file, layout, error), qPrintable(error));
            for (const BlockRef& b : layout.data)
                QVERIFY(blockType < 0 || b.type == blockType);
            gameRecords += layout.records.size();
        }
        QVERIFY(blockType < 0 || gameRecords > 0);

        int count = 0;
        {
            Store store(dbPath, List::RawFirst);
            store.options.create_if_missing = false;
            QVERIFY(store.open().ok());
            store.db->SuspendCompaction(); // as a world is opened by default

            // Every key through the iterator (as the pruner walks a world) and
            // through a lookup of its own (as single records are read); the
            // lookups may fill the block cache, else each one inflates a block.
            // The sanitizer build looks up a sample (realworldsample.h): the
            // first records, the first of each key shape, and one in every
            // stretch of records, so that every table and log is reached.
            leveldb::ReadOptions lookup = store.readOptions;
            lookup.fill_cache = true;
            vxltest::RealWorldSample sample(kFirstRecords);
            std::unique_ptr<leveldb::Iterator> it(store.db->NewIterator(store.readOptions));
            for (it->SeekToFirst(); it->Valid(); it->Next()) {
                const int at = count++;
                if (!sample.take({keyShape(bytes(it->key())), "stretch " + QByteArray::number(at / kStretch)}))
                    continue;
                std::string value;
                const leveldb::Status s = store.db->Get(lookup, it->key(), &value);
                QVERIFY2(s.ok(), s.ToString().c_str());
                QVERIFY(value == it->value().ToString());
            }
            QVERIFY2(it->status().ok(), it->status().ToString().c_str());
            qInfo("%s: %d records, looked up: %s", qPrintable(zip), count, sample.summary().constData());
            QVERIFY(count >= minRecords && count <= maxRecords);

            // The game's block checksums agree with what we read.
            leveldb::ReadOptions verified;
            verified.verify_checksums = true;
            std::unique_ptr<leveldb::Iterator> checked(store.db->NewIterator(verified));
            int again = 0;
            for (checked->SeekToFirst(); checked->Valid(); checked->Next())
                ++again;
            QVERIFY2(checked->status().ok(), checked->status().ToString().c_str());
            QCOMPARE(again, count);

            store.writeOptions.sync = true;
            QVERIFY(store.db->Put(store.writeOptions, "VXL_test_record", "kept across reopening").ok());
        }
        Store store(dbPath, List::RawFirst);
        store.options.create_if_missing = false;
        QVERIFY(store.open().ok());
        std::string value;
        QVERIFY(store.db->Get(store.readOptions, "VXL_test_record", &value).ok());
        QCOMPARE(value, std::string("kept across reopening"));
        std::unique_ptr<leveldb::Iterator> it(store.db->NewIterator(store.readOptions));
        int after = 0;
        for (it->SeekToFirst(); it->Valid(); it->Next())
            ++after;
        QVERIFY(it->status().ok());
        QCOMPARE(after, count + 1);
    }
};

VXL_TEST_MAIN(TestLevelDb)
#include "tst_leveldb.moc"
