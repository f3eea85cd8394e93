#include "testsupport.h"

#include "chunk/chunk.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/versioninfo.h"
#include "conversion/worldscan.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "pruner/prunerlayer.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerworker.h"
#include "save/killpoint.h"
#include "save/savethread.h"
#include "save/worldlock.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using Props = PrunerLayerProperties;

Props box(double x1, double y1, double x2, double y2)
{
    Props p;
    p.type = Props::BOX;
    p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
    return p;
}

Props circle(double cx, double cz, double rimX, double rimZ)
{
    Props p = box(cx, cz, rimX, rimZ);
    p.type = Props::CIRCLE;
    return p;
}

Props split(double x1, double y1, double x2, double y2)
{
    Props p = box(x1, y1, x2, y2);
    p.type = Props::SPLIT;
    return p;
}

Props timeProps(double mode, qint64 threshold)
{
    Props p;
    p.type = Props::TIME;
    p.x1 = mode;
    p.time = threshold;
    return p;
}

// A five-pointed star drawn in one stroke around (0.5, 0.5): its centre is
// wound twice, so the even-odd rule would leave it out.
Props pentagram()
{
    Props p;
    p.type = Props::POLYGON;
    for (int k = 0; k <= 5; ++k) {
        const double a = M_PI / 2 + k * 4 * M_PI / 5;
        p.polygon << QPointF(0.5 + 3 * std::cos(a), 0.5 + 3 * std::sin(a));
    }
    return p;
}

PrunerLayersSnapshot layers(const QVector<Props>& list, bool inverted = false)
{
    PrunerLayersSnapshot s;
    s.layers = list;
    s.inverted = inverted;
    return s;
}

// Runs a slot of the worker on its thread and returns when it has returned;
// the signals it emitted, in order.
QStringList run(PrunerWorker& worker, const char* slot = "process")
{
    QStringList seen;
    QMutex lock;
    const auto a = QObject::connect(&worker, &PrunerWorker::finished, &worker, [&] {
        QMutexLocker l(&lock);
        seen << QStringLiteral("finished");
    }, Qt::DirectConnection);
    const auto b = QObject::connect(&worker, &PrunerWorker::compacting, &worker, [&] {
        QMutexLocker l(&lock);
        seen << QStringLiteral("compacting");
    }, Qt::DirectConnection);
    QMetaObject::invokeMethod(&worker, slot, Qt::BlockingQueuedConnection);
    QObject::disconnect(a);
    QObject::disconnect(b);
    return seen;
}

const QStringList kFinished {QStringLiteral("finished")};

// Starts `task` of a worker on a world used in place (setInPlace with
// `lock`, held), calls `afterStart`, and returns once the worker has
// finished: the signals it emitted, each with "@save" when the save thread
// emitted it.
QStringList runInPlace(PrunerWorker& worker, std::unique_ptr<WorldLock> lock, PrunerWorker::Task task,
                       const std::function<void()>& afterStart = {})
{
    if (!lock->held())
        return {QStringLiteral("not locked: ") + lock->refusal()};
    QStringList seen;
    QMutex guard;
    QSemaphore over;
    const auto note = [&](const char* what) {
        QMutexLocker l(&guard);
        seen << QLatin1String(what) + (SaveThread::isCurrent() ? QStringLiteral("@save") : QString());
    };
    const auto a = QObject::connect(&worker, &PrunerWorker::finished, &worker, [&] {
        note("finished");
        over.release();
    }, Qt::DirectConnection);
    const auto b = QObject::connect(&worker, &PrunerWorker::compacting, &worker, [&] { note("compacting"); },
                                    Qt::DirectConnection);
    worker.setInPlace(std::move(lock));
    worker.start(task);
    if (afterStart)
        afterStart();
    const bool ended = over.tryAcquire(1, 60000);
    QObject::disconnect(a);
    QObject::disconnect(b);
    QMutexLocker l(&guard);
    return ended ? seen : seen + QStringList {QStringLiteral("no end")};
}

std::unique_ptr<WorldLock> lockOf(const QString& world)
{
    return std::make_unique<WorldLock>(world);
}

// Holds the save thread of `world` with a step of its own until release(),
// as a save of another window would; `then` runs on that thread at the
// step's end.
class BusySaveThread
{
public:
    explicit BusySaveThread(const QString& world, std::function<void()> then = {}) : m_then(std::move(then))
    {
        SaveThread::post(world, [this] {
            m_started.release();
            m_go.acquire();
            if (m_then)
                m_then();
            m_done.release();
        });
    }
    ~BusySaveThread() { release(); }
    BusySaveThread(const BusySaveThread&) = delete;
    BusySaveThread& operator=(const BusySaveThread&) = delete;

    // Whether the step has begun.
    bool reached() { return m_started.tryAcquire(1, 30000); }
    // Lets the step end and waits until it has.
    void release()
    {
        if (m_released.exchange(true))
            return;
        m_go.release();
        m_done.tryAcquire(1, 30000);
    }

private:
    std::function<void()> m_then;
    QSemaphore m_started;
    QSemaphore m_go;
    QSemaphore m_done;
    std::atomic<bool> m_released {false};
};

// Waits until every step handed to the save thread of `world` before now has run.
bool drainSaveThread(const QString& world)
{
    QSemaphore ran;
    SaveThread::post(world, [&ran] { ran.release(); });
    return ran.tryAcquire(1, 60000);
}

// Whether the location table of the region file `file`, as it is on the
// disk, lists chunk (lx, lz).
bool listedOnDisk(const QString& file, int lx, int lz)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(4 * (lx + 32 * lz)))
        return false;
    const QByteArray entry = f.read(4);
    return entry.size() == 4 && qFromBigEndian<quint32>(entry.constData()) != 0;
}

// ---------------------------------------------------------------------------
// Java Edition worlds

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Uncompressed chunk NBT: from DataVersion 2844 on the time sits in the root,
// before that in "Level". `padding` bytes of filler make it large.
QByteArray javaNbt(int dataVersion, qint64 time, bool withTime = true, int padding = 0)
{
    TagCompound root;
    root.addChild(new TagInt("DataVersion", dataVersion));
    TagCompound* holder = &root;
    if (dataVersion < 2844) {
        holder = new TagCompound("Level");
        root.addChild(holder);
    }
    if (withTime)
        holder->addChild(new TagLong("InhabitedTime", time));
    if (padding > 0) {
        auto* filler = new TagByteArray("Filler", padding);
        for (int i = 0; i < padding; ++i)
            filler->data[i] = char((i * 7919) >> 3);
        holder->addChild(filler);
    }
    return NBTParser(false).serialize(&root);
}

QByteArray record(int type, const QByteArray& payload)
{
    return be32(quint32(payload.size() + 1)) + char(type) + payload;
}

QByteArray zlibRecord(const QByteArray& nbt)
{
    return record(2, qCompress(nbt).mid(4));
}

QByteArray gzipRecord(const QByteArray& nbt)
{
    return record(1, gCompress(nbt));
}

// A region file holding `records` at chunk positions (lx, lz).
QByteArray regionFile(const QMap<QPair<int, int>, QByteArray>& records)
{
    QByteArray header(8192, '\0');
    QByteArray body;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const int index = it.key().first + 32 * it.key().second;
        const int sectors = (it.value().size() + 4095) / 4096;
        const quint32 entry = quint32(2 + body.size() / 4096) << 8 | quint32(sectors);
        qToBigEndian(entry, header.data() + 4 * index);
        body += it.value() + QByteArray(sectors * 4096 - it.value().size(), '\0');
    }
    return header + body;
}

using Records = QMap<QPair<int, int>, QByteArray>;

// Small zlib chunks of format 2844 at `positions`, each with its own time.
Records plainChunks(const QList<QPair<int, int>>& positions)
{
    Records r;
    for (const auto& p : positions)
        r[p] = zlibRecord(javaNbt(3465, 1000 + p.first * 32 + p.second));
    return r;
}

void put(const QString& file, const QByteArray& data)
{
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QVERIFY(vxltest::writeFile(file, data));
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every chunk record of every region file below `folder`, by virtual path.
QMap<QString, QByteArray> javaChunks(const QString& folder)
{
    QMap<QString, QByteArray> all;
    JavaWorld world(folder, false);
    for (const QString& path : *world.listFiles()) {
        if (!path.endsWith(QLatin1String(".mca")))
            continue;
        for (int lx = 0; lx < 32; ++lx)
            for (int lz = 0; lz < 32; ++lz) {
                const QString chunk = path + QStringLiteral("/:CHUNK/%1,%2").arg(lx).arg(lz);
                const QByteArray bytes = world.readFile(chunk);
                if (!bytes.isEmpty())
                    all.insert(chunk, bytes);
            }
    }
    return all;
}

// Where the removals of a world ran: counted, and those made off the save
// thread or without a lock token that covers the world.
struct RemovalPlaces
{
    std::atomic<int> removals {0};
    std::atomic<int> offSaveThread {0};
    std::atomic<int> unlocked {0};
    void note(bool onSaveThread, const WorldLock* token, const QString& world)
    {
        ++removals;
        if (!onSaveThread)
            ++offSaveThread;
        if (!token || !token->covers(world))
            ++unlocked;
    }
};

// A Java world whose storage calls can be watched, refused or held.
class WatchedJavaWorld : public JavaWorld, public RemovalPlaces
{
public:
    using JavaWorld::JavaWorld;

    QByteArray readFile(const QString& p) override
    {
        const int n = ++reads;
        if (n == 1 && holdFirstRead) {
            firstReadReached.release();
            continueReading.acquire();
        }
        if (worker && abortAfterReads > 0 && n >= abortAfterReads)
            worker->abortRequested = true;
        {
            QMutexLocker l(&m_log);
            touched << p;
        }
        return JavaWorld::readFile(p);
    }
    bool removeFile(const QString& p) override
    {
        {
            QMutexLocker l(&m_log);
            touched << p;
        }
        note(SaveThread::isCurrent(), lockToken, path);
        if (refused.contains(p))
            return false;
        return JavaWorld::removeFile(p);
    }
    QStringList touchedPaths()
    {
        QMutexLocker l(&m_log);
        return touched;
    }

    std::atomic<int> reads {0};
    int abortAfterReads = 0;
    PrunerWorker* worker = nullptr;
    QSet<QString> refused;
    bool holdFirstRead = false;
    QSemaphore firstReadReached;
    QSemaphore continueReading;

private:
    QMutex m_log;
    QStringList touched;
};

// ---------------------------------------------------------------------------
// Bedrock Edition worlds

QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray chunkKey(int x, int z, int dimension, quint8 tag, int sub = -1)
{
    QByteArray k = le32(x) + le32(z);
    if (dimension != 0)
        k += le32(dimension);
    k += char(tag);
    if (sub >= 0)
        k += char(sub);
    return k;
}

QByteArray digpKey(int x, int z, int dimension)
{
    QByteArray k = QByteArrayLiteral("digp") + le32(x) + le32(z);
    if (dimension != 0)
        k += le32(dimension);
    return k;
}

QByteArray actorKey(quint8 id)
{
    return QByteArrayLiteral("actorprefix") + QByteArray(7, '\0') + char(id);
}

leveldb::Slice slice(const QByteArray& b)
{
    return leveldb::Slice(b.constData(), size_t(b.size()));
}

QSet<QByteArray> allKeys(leveldb::DB* db)
{
    QSet<QByteArray> keys;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next())
        keys.insert(QByteArray(it->key().data(), int(it->key().size())));
    return keys;
}

// Keys of a chunk with terrain: a sub-chunk, a 0x41 record and the version.
QList<QByteArray> terrainKeys(int x, int z, int dimension)
{
    return {chunkKey(x, z, dimension, 0x2f, 0), chunkKey(x, z, dimension, 0x41), chunkKey(x, z, dimension, 0x76)};
}

// Chunk (0, 0) in all three dimensions; overworld chunk (5, 5) with one actor;
// Nether chunk (3, 3) with only an actor index and its actor; records that are
// no chunk's.
QString bedrockWorld()
{
    const QString folder = vxltest::makeTempDir(QStringLiteral("bedrock"));
    BedrockWorld world(folder, true);
    leveldb::DB* db = world.database.db;
    if (!db)
        return QString();
    leveldb::WriteOptions wo;
    const auto putKey = [&](const QByteArray& key, const QByteArray& value) { db->Put(wo, slice(key), slice(value)); };
    for (int d = 0; d < 3; ++d)
        for (const QByteArray& k : terrainKeys(0, 0, d))
            putKey(k, QByteArray(20, char('a' + d)));
    for (const QByteArray& k : terrainKeys(5, 5, 0))
        putKey(k, QByteArray(20, 'f'));
    putKey(digpKey(5, 5, 0), actorKey(1).mid(11));
    putKey(actorKey(1), QByteArrayLiteral("actor one"));
    putKey(digpKey(3, 3, 1), actorKey(2).mid(11));
    putKey(actorKey(2), QByteArrayLiteral("actor two"));
    putKey(QByteArrayLiteral("~local_player"), QByteArrayLiteral("player"));
    putKey(QByteArrayLiteral("BiomeData"), QByteArrayLiteral("biomes"));
    putKey(QByteArrayLiteral("Overworld"), QByteArrayLiteral("overworld"));
    putKey(QByteArrayLiteral("map_12345"), QByteArrayLiteral("map"));
    return folder;
}

// Forwards every call to the store and counts snapshots and batch-less writes.
class CountingDB : public leveldb::DB
{
public:
    explicit CountingDB(leveldb::DB* base) : m_base(base) {}
    leveldb::Status Put(const leveldb::WriteOptions& o, const leveldb::Slice& k, const leveldb::Slice& v) override
    {
        return m_base->Put(o, k, v);
    }
    leveldb::Status Delete(const leveldb::WriteOptions& o, const leveldb::Slice& k) override
    {
        return m_base->Delete(o, k);
    }
    leveldb::Status Write(const leveldb::WriteOptions& o, leveldb::WriteBatch* b) override
    {
        if (!b)
            ++flushes;
        return m_base->Write(o, b);
    }
    leveldb::Status Get(const leveldb::ReadOptions& o, const leveldb::Slice& k, std::string* v) override
    {
        return m_base->Get(o, k, v);
    }
    leveldb::Iterator* NewIterator(const leveldb::ReadOptions& o) override { return m_base->NewIterator(o); }
    const leveldb::Snapshot* GetSnapshot() override
    {
        ++taken;
        return m_base->GetSnapshot();
    }
    void ReleaseSnapshot(const leveldb::Snapshot* s) override
    {
        ++released;
        m_base->ReleaseSnapshot(s);
    }
    bool GetProperty(const leveldb::Slice& p, std::string* v) override { return m_base->GetProperty(p, v); }
    void GetApproximateSizes(const leveldb::Range* r, int n, uint64_t* sizes) override
    {
        m_base->GetApproximateSizes(r, n, sizes);
    }
    void CompactRange(const leveldb::Slice* b, const leveldb::Slice* e) override { m_base->CompactRange(b, e); }
    void SuspendCompaction() override { m_base->SuspendCompaction(); }
    void ResumeCompaction() override { m_base->ResumeCompaction(); }

    std::atomic<int> taken {0};
    std::atomic<int> released {0};
    std::atomic<int> flushes {0};

private:
    leveldb::DB* m_base;
};

// Puts a CountingDB between the world and its store for the scope.
class CountingScope
{
public:
    // The store is made writable first, as the walk does before it takes
    // the store: reopening it then would drop the wrapper.
    explicit CountingScope(BedrockWorld& world) : m_world(world), m_real(writableStore(world)), db(m_real)
    {
        m_world.database.db = &db;
    }
    ~CountingScope() { m_world.database.db = m_real; }

private:
    static leveldb::DB* writableStore(BedrockWorld& world)
    {
        world.openForWriting();
        return world.database.db;
    }

    BedrockWorld& m_world;
    leveldb::DB* m_real;

public:
    CountingDB db;
};

// A Bedrock world that refuses chunk removals or stops its worker after the
// first successful one.
class WatchedBedrockWorld : public BedrockWorld, public RemovalPlaces
{
public:
    using BedrockWorld::BedrockWorld;
    bool removeFile(const QString& p) override
    {
        note(SaveThread::isCurrent(), lockToken, path);
        if (refused.contains(p))
            return false;
        const bool done = BedrockWorld::removeFile(p);
        if (worker && abortAfterRemoval)
            worker->abortRequested = true;
        return done;
    }
    QSet<QString> refused;
    PrunerWorker* worker = nullptr;
    bool abortAfterRemoval = false;
};

// ---------------------------------------------------------------------------
// Console saves

// Packed bytes of a console chunk made by the console chunk classes: version
// 12 with an InhabitedTime, or version 8 with its InhabitedTime taken out.
QByteArray consoleChunk(int x, int z, int dimension, int platform, int version, qint64 time)
{
    std::unique_ptr<Chunk> made;
    if (version == 12)
        made = std::make_unique<ChunkConsoleV12>(x, z, quint8(dimension), platform);
    else
        made = std::make_unique<ChunkConsoleV8>(x, z, quint8(dimension), platform);
    made->versionInfo = versionInfoFromNumber(platform, version);
    made->store();
    auto* level = static_cast<TagCompound*>(Chunk::findTag(made->tag(), "Level", Tag::COMPOUND));
    auto* inhabited = level ? static_cast<TagLong*>(Chunk::findTag(level, "InhabitedTime", Tag::LONG)) : nullptr;
    if (!inhabited)
        return QByteArray();
    if (version == 12)
        inhabited->value = time;
    else
        level->removeChild(inhabited->getRow());
    return made->serialize();
}

} // namespace

class TestPrunerWorker : public QObject
{
    Q_OBJECT

private slots:
    // -----------------------------------------------------------------------
    // The selection test

    void selection_data()
    {
        QTest::addColumn<PrunerLayersSnapshot>("snapshot");
        QTest::addColumn<QList<QPoint>>("selected");
        QTest::addColumn<QList<QPoint>>("kept");

        QTest::newRow("box 0,0-2,2") << layers({box(0, 0, 2, 2)})
                                     << QList<QPoint> {{0, 0}, {1, 0}, {0, 1}, {1, 1}}
                                     << QList<QPoint> {{2, 0}, {0, 2}, {-1, 0}, {0, -1}, {2, 2}};
        QTest::newRow("box 0,0-2,2 inverted") << layers({box(0, 0, 2, 2)}, true)
                                              << QList<QPoint> {{2, 0}, {-1, -1}, {-100000, 5}}
                                              << QList<QPoint> {{0, 0}, {1, 1}};
        QTest::newRow("box on the centre") << layers({box(0, 0, 0.5, 0.5)}) << QList<QPoint> {{0, 0}}
                                           << QList<QPoint> {{1, 0}, {0, 1}, {-1, -1}};
        QTest::newRow("reversed box") << layers({box(2, 2, 0, 0)}) << QList<QPoint> {}
                                      << QList<QPoint> {{0, 0}, {1, 1}};
        QTest::newRow("circle radius 1") << layers({circle(0.5, 0.5, 1.5, 0.5)})
                                         << QList<QPoint> {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}
                                         << QList<QPoint> {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {2, 0}};
        QTest::newRow("split towards +x") << layers({split(0.5, 0.5, 1.5, 0.5)})
                                          << QList<QPoint> {{0, 1000}, {0, -1000}, {0, 0}, {1000, -1000}}
                                          << QList<QPoint> {{-1, 1000}, {-1, -1000}, {-500, 0}};
        QTest::newRow("pentagram, winding rule") << layers({pentagram()}) << QList<QPoint> {{0, 0}}
                                                 << QList<QPoint> {{10, 10}, {-5, -5}};
        QTest::newRow("first match decides, order free")
            << layers({box(10, 10, 11, 11), circle(0.5, 0.5, 1.5, 0.5)}) << QList<QPoint> {{10, 10}, {0, 0}}
            << QList<QPoint> {{11, 11}, {1, 1}};
        QTest::newRow("no layers") << layers({}) << QList<QPoint> {} << QList<QPoint> {{0, 0}, {-7, 3}};
        QTest::newRow("no layers inverted") << layers({}, true) << QList<QPoint> {{0, 0}, {-7, 3}}
                                            << QList<QPoint> {};
        QTest::newRow("kind NONE") << layers({Props()}) << QList<QPoint> {} << QList<QPoint> {{0, 0}};
    }
    void selection()
    {
        QFETCH(PrunerLayersSnapshot, snapshot);
        QFETCH(QList<QPoint>, selected);
        QFETCH(QList<QPoint>, kept);
        PrunerWorker worker(nullptr, 0, snapshot);
        for (const QPoint& p : selected)
            QVERIFY2(worker.shouldDeleteChunk(p.x(), p.y(), -1), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : kept)
            QVERIFY2(!worker.shouldDeleteChunk(p.x(), p.y(), -1), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    void timeLayer_data()
    {
        QTest::addColumn<double>("mode");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("deleted");
        const qint64 unreadable = PrunerWorker::kTimeUnreadable;

        QTest::newRow("equal -1, no data") << 1.0 << qint64(-1) << false << qint64(-1) << true;
        QTest::newRow("equal -1, time 0") << 1.0 << qint64(-1) << false << qint64(0) << false;
        QTest::newRow("less 5, no data") << 2.0 << qint64(5) << false << qint64(-1) << true;
        QTest::newRow("less 5, 0") << 2.0 << qint64(5) << false << qint64(0) << true;
        QTest::newRow("less 5, 4") << 2.0 << qint64(5) << false << qint64(4) << true;
        QTest::newRow("less 5, 5") << 2.0 << qint64(5) << false << qint64(5) << false;
        QTest::newRow("greater 0, no data") << 0.0 << qint64(0) << false << qint64(-1) << false;
        QTest::newRow("greater 0, 1") << 0.0 << qint64(0) << false << qint64(1) << true;
        QTest::newRow("greater, 64-bit") << 0.0 << (qint64(1) << 33) << false << (qint64(1) << 33) + 1 << true;
        QTest::newRow("mode 1.5") << 1.5 << qint64(-1) << false << qint64(-1) << false;
        QTest::newRow("greater 100 inverted, 500") << 0.0 << qint64(100) << true << qint64(500) << false;
        QTest::newRow("greater 100 inverted, 50") << 0.0 << qint64(100) << true << qint64(50) << true;
        // A chunk whose time could not be read never goes because of a time layer.
        QTest::newRow("unreadable, less 100") << 2.0 << qint64(100) << false << unreadable << false;
        QTest::newRow("unreadable, greater 100 inverted") << 0.0 << qint64(100) << true << unreadable << false;
        QTest::newRow("unreadable, equal inverted") << 1.0 << unreadable << true << unreadable << false;
    }
    void timeLayer()
    {
        QFETCH(double, mode);
        QFETCH(qint64, threshold);
        QFETCH(bool, inverted);
        QFETCH(qint64, time);
        QFETCH(bool, deleted);
        PrunerWorker worker(nullptr, 0, layers({timeProps(mode, threshold)}, inverted));
        QCOMPARE(worker.shouldDeleteChunk(3, -4, time), deleted);
    }

    // The union box of a huge circle stays inside the coordinate limit.
    void layerBoxesAreClamped()
    {
        const int limit = WorldScan::kMaxChunkCoord;
        const PrunerChunkBox huge = PrunerWorker::layerBox(circle(1000, 0, 1000 + 2147483647.0, 0));
        QCOMPARE(huge.minX, -limit);
        QCOMPARE(huge.maxX, limit);
        QCOMPARE(huge.minZ, -limit);
        QCOMPARE(huge.maxZ, limit);
        QCOMPARE(huge.positions(), (2 * qint64(limit) + 1) * (2 * qint64(limit) + 1));

        const PrunerChunkBox inf = PrunerWorker::layerBox(box(-INFINITY, 3.5, 1e300, 4));
        QCOMPARE(inf.minX, -limit);
        QCOMPARE(inf.maxX, limit);
        QCOMPARE(inf.minZ, 3);
        QCOMPARE(inf.maxZ, 4);
        QVERIFY(PrunerWorker::layerBox(box(NAN, 0, 1, 1)).isEmpty());
        QVERIFY(PrunerWorker::layerBox(split(0, 0, 1, 1)).isEmpty());

        const PrunerChunkBox small = PrunerWorker::layerBox(box(-0.5, -0.5, 0.5, 0.5));
        QCOMPARE(small.minX, -1);
        QCOMPARE(small.maxX, 0);
        QCOMPARE(small.positions(), qint64(4));
    }

    // -----------------------------------------------------------------------
    // Java Edition walk

    void javaWholeRegionGoes()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        Records all;
        for (int lx = 0; lx < 32; ++lx)
            for (int lz = 0; lz < 32; ++lz)
                all[{lx, lz}] = zlibRecord(javaNbt(3465, lx));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(all));
        put(dir + QStringLiteral("/entities/r.0.0.mca"), regionFile(plainChunks({{0, 0}, {31, 31}})));
        put(dir + QStringLiteral("/poi/r.0.0.mca"), regionFile(plainChunks({{4, 4}})));
        const QByteArray neighbour = regionFile(plainChunks({{0, 0}, {0, 5}}));
        put(dir + QStringLiteral("/region/r.1.0.mca"), neighbour);
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, layers({box(0, 0, 32, 32)}));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 1024);
            QCOMPARE(worker.failedRemovals.load(), 0);
        }
        for (const char* f : {"region", "entities", "poi"})
            QVERIFY2(!QFile::exists(dir + QLatin1Char('/') + QLatin1String(f) + QStringLiteral("/r.0.0.mca")), f);
        QCOMPARE(fileBytes(dir + QStringLiteral("/region/r.1.0.mca")), neighbour);
    }

    void javaPartialBoxRemovesOnlyItsChunks()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        const QList<QPair<int, int>> positions {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {0, 2}, {2, 2}, {31, 31}};
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks(positions)));
        put(dir + QStringLiteral("/entities/r.0.0.mca"), regionFile(plainChunks({{1, 1}, {2, 2}})));
        put(dir + QStringLiteral("/poi/r.0.0.mca"), regionFile(plainChunks({{0, 1}, {5, 5}})));
        const QMap<QString, QByteArray> before = javaChunks(dir);
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, layers({box(0, 0, 2, 2)}));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 4);
        }
        const QMap<QString, QByteArray> after = javaChunks(dir);
        QMap<QString, QByteArray> expected = before;
        for (const QString& folder : {QStringLiteral("region"), QStringLiteral("entities"), QStringLiteral("poi")})
            for (const char* p : {"0,0", "1,0", "0,1", "1,1"})
                expected.remove(folder + QStringLiteral("/r.0.0.mca/:CHUNK/") + QLatin1String(p));
        QCOMPARE(after.keys(), expected.keys());
        QCOMPARE(after, expected); // the rest byte for byte
        QVERIFY(after.size() < before.size());
    }

    // Only chunks that a region's files store count as removed, whether the
    // region goes chunk by chunk or as whole files.
    void javaCountsOnlyStoredChunks_data()
    {
        using Positions = QList<QPair<int, int>>;
        QTest::addColumn<Positions>("region");
        QTest::addColumn<Positions>("entities");
        QTest::addColumn<PrunerLayersSnapshot>("snapshot");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QStringList>("left");
        const auto chunk = [](const char* file, int lx, int lz) {
            return QStringLiteral("%1/r.0.0.mca/:CHUNK/%2,%3").arg(QLatin1String(file)).arg(lx).arg(lz);
        };
        QTest::newRow("box over a sparse row") << Positions {{0, 0}, {2, 0}, {5, 5}} << Positions {}
                                               << layers({box(0, 0, 4, 1)}) << 2
                                               << QStringList {chunk("region", 5, 5)};
        QTest::newRow("whole region of three") << Positions {{0, 0}, {7, 3}, {31, 31}} << Positions {}
                                               << layers({box(0, 0, 32, 32)}) << 3 << QStringList {};
        QTest::newRow("a chunk only in entities") << Positions {{0, 0}} << Positions {{0, 0}, {1, 0}, {9, 9}}
                                                  << layers({box(0, 0, 2, 1)}) << 2
                                                  << QStringList {chunk("entities", 9, 9)};
        QTest::newRow("time layer over every position") << Positions {{3, 4}, {4, 3}} << Positions {{3, 4}}
                                                        << layers({timeProps(2, 1000000)}) << 2 << QStringList {};
        QTest::newRow("inverted, nothing stored outside") << Positions {{1, 1}} << Positions {}
                                                          << layers({box(1, 1, 2, 2)}, true) << 0
                                                          << QStringList {chunk("region", 1, 1)};
    }
    void javaCountsOnlyStoredChunks()
    {
        using Positions = QList<QPair<int, int>>;
        QFETCH(Positions, region);
        QFETCH(Positions, entities);
        QFETCH(PrunerLayersSnapshot, snapshot);
        QFETCH(int, deleted);
        QFETCH(QStringList, left);
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks(region)));
        if (!entities.isEmpty())
            put(dir + QStringLiteral("/entities/r.0.0.mca"), regionFile(plainChunks(entities)));
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, snapshot);
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), deleted);
            QCOMPARE(worker.failedRemovals.load(), 0);
        }
        QCOMPARE(javaChunks(dir).keys(), left);
    }

    // An entry that names sectors past the end of its file holds no chunk: it
    // is neither removed nor counted.
    void javaDamagedEntryIsNotCounted()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        QByteArray region = regionFile(plainChunks({{0, 0}, {2, 0}}));
        qToBigEndian(quint32(400) << 8 | 1u, region.data() + 4 * 1); // (1, 0): sector 400 of 3
        put(dir + QStringLiteral("/region/r.0.0.mca"), region);
        {
            JavaWorld world(dir, false);
            QCOMPARE(world.storedChunks(QStringLiteral("region/r.0.0.mca")).count(true), 2);
            PrunerWorker worker(&world, 0, layers({box(0, 0, 2, 1)}));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 1);
        }
        QCOMPARE(javaChunks(dir).keys(), QStringList {QStringLiteral("region/r.0.0.mca/:CHUNK/2,0")});
    }

    void javaRegionOnlyUnderEntities()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/entities/r.-1.0.mca"), regionFile(plainChunks({{31, 0}, {0, 0}})));
        {
            JavaWorld world(dir, false);
            // A time layer reads nothing here: the region file itself is absent.
            PrunerWorker worker(&world, 0, layers({box(-1, 0, 0, 1), timeProps(1, -1)}));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 2); // the time layer selects every position, two hold a chunk
        }
        QVERIFY(!QFile::exists(dir + QStringLiteral("/entities/r.-1.0.mca")));
    }

    void javaNegativeCoordinatesRoundDown()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.-1.-1.mca"), regionFile(plainChunks({{31, 31}, {30, 31}})));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks({{0, 0}, {1, 0}})));
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, layers({box(-0.5, -0.5, 0.5, 0.5)}));
            QCOMPARE(run(worker), kFinished);
        }
        const QStringList left = javaChunks(dir).keys();
        QCOMPARE(left, (QStringList {QStringLiteral("region/r.-1.-1.mca/:CHUNK/30,31"),
                                     QStringLiteral("region/r.0.0.mca/:CHUNK/1,0")}));
    }

    // Without inversion, split or time layer, only the regions under the
    // layers' boxes are opened at all.
    void javaBoundedWalkTouchesOnlyItsRegions()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks({{0, 0}, {3, 3}})));
        put(dir + QStringLiteral("/region/r.5.5.mca"), QByteArray(9000, '\xEE')); // damaged
        put(dir + QStringLiteral("/region/r.-1.0.mca"), regionFile(plainChunks({{31, 0}})));
        WatchedJavaWorld world(dir, false);
        PrunerWorker worker(&world, 0, layers({box(0, 0, 1, 1), circle(3.5, 3.5, 4.5, 3.5)}));
        QCOMPARE(run(worker), kFinished);
        for (const QString& p : world.touchedPaths())
            QVERIFY2(p.startsWith(QLatin1String("region/r.0.0.mca/")), qPrintable(p));
        QCOMPARE(world.touchedPaths().size(), 6); // (0,0) and the circle's five chunks
    }

    void javaFullWalkVisitsEveryRegion_data()
    {
        QTest::addColumn<PrunerLayersSnapshot>("snapshot");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("deleted");
        const QString kept = QStringLiteral("region/r.0.0.mca/:CHUNK/0,0");
        QTest::newRow("inverted box") << layers({box(0, 0, 1, 1)}, true) << QStringList {kept} << 3;
        QTest::newRow("split") << layers({split(0.5, 0.5, -0.5, 0.5)})
                               << QStringList {QStringLiteral("region/r.0.0.mca/:CHUNK/3,3"),
                                               QStringLiteral("region/r.5.5.mca/:CHUNK/1,1")}
                               << 2;
        QTest::newRow("time") << layers({timeProps(2, 1010)})
                              << QStringList {QStringLiteral("region/r.-1.0.mca/:CHUNK/31,0"),
                                              QStringLiteral("region/r.0.0.mca/:CHUNK/3,3"),
                                              QStringLiteral("region/r.5.5.mca/:CHUNK/1,1")}
                              << 1;
        QTest::newRow("huge circle") << layers({circle(1000, 0, 1000 + 2147483647.0, 0)}) << QStringList {}
                                     << 4;
    }
    void javaFullWalkVisitsEveryRegion()
    {
        QFETCH(PrunerLayersSnapshot, snapshot);
        QFETCH(QStringList, left);
        QFETCH(int, deleted);
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks({{0, 0}, {3, 3}})));
        put(dir + QStringLiteral("/region/r.5.5.mca"), regionFile(plainChunks({{1, 1}})));
        put(dir + QStringLiteral("/region/r.-1.0.mca"), regionFile(plainChunks({{31, 0}})));
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, snapshot);
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), deleted);
        }
        QCOMPARE(javaChunks(dir).keys(), left);
    }

    // InhabitedTime from every record shape; chunks whose time cannot be read
    // stay whatever the time layer says.
    void javaTimeLayer_data()
    {
        QTest::addColumn<PrunerLayersSnapshot>("snapshot");
        QTest::newRow("less than 100") << layers({timeProps(2, 100)});
        QTest::newRow("greater than 100, inverted") << layers({timeProps(0, 100)}, true);
    }
    void javaTimeLayer()
    {
        QFETCH(PrunerLayersSnapshot, snapshot);
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        Records r;
        r[{1, 0}] = zlibRecord(javaNbt(3465, 50));                   // time in the root
        r[{2, 0}] = gzipRecord(javaNbt(2586, 50));                   // gzip, time in Level
        const QByteArray big = javaNbt(3465, 50, true, 200000);      // inflates past 131072 bytes
        QVERIFY(big.size() > 131072);
        r[{3, 0}] = zlibRecord(big);
        r[{4, 0}] = zlibRecord(javaNbt(3465, 500));                  // old enough to stay
        r[{5, 0}] = record(3, javaNbt(3465, 50));                    // unknown compression
        r[{6, 0}] = record(2, QByteArray(300, '\x55'));              // damaged zlib
        r[{7, 0}] = zlibRecord(QByteArray(300, '\x07'));             // not NBT
        r[{8, 0}] = zlibRecord(javaNbt(3465, 50, false));            // no InhabitedTime
        r[{9, 0}] = record(1, QByteArray(40, '\x1f'));               // damaged gzip
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(r));
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, snapshot);
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 3);
        }
        QStringList expected;
        for (int lx : {4, 5, 6, 7, 8, 9})
            expected << QStringLiteral("region/r.0.0.mca/:CHUNK/%1,0").arg(lx);
        QCOMPARE(javaChunks(dir).keys(), expected);
    }

    void javaDimensionFolders_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("overworld") << 0 << QString();
        QTest::newRow("nether") << 1 << QStringLiteral("DIM-1/");
        QTest::newRow("end") << 2 << QStringLiteral("DIM1/");
    }
    void javaDimensionFolders()
    {
        QFETCH(int, dimension);
        QFETCH(QString, prefix);
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        const QStringList prefixes {QString(), QStringLiteral("DIM-1/"), QStringLiteral("DIM1/")};
        for (const QString& p : prefixes)
            put(dir + QLatin1Char('/') + p + QStringLiteral("region/r.0.0.mca"), regionFile(plainChunks({{0, 0}})));
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, dimension, layers({}, true));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 1);
        }
        for (const QString& p : prefixes)
            QCOMPARE(QFile::exists(dir + QLatin1Char('/') + p + QStringLiteral("region/r.0.0.mca")), p != prefix);
    }

    void javaOddRegionNamesAreSkipped()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        const QByteArray region = regionFile(plainChunks({{0, 0}}));
        const QStringList odd {QStringLiteral("r.a.b.mca"),   QStringLiteral("r.0.mca"),    QStringLiteral("r.00.0.mca"),
                               QStringLiteral("r.+1.0.mca"),  QStringLiteral("r.1.2.3.mca"), QStringLiteral("x.0.0.mca"),
                               QStringLiteral("r.99999999999.0.mca")};
        for (const QString& name : odd)
            put(dir + QStringLiteral("/region/") + name, region);
        put(dir + QStringLiteral("/region/r.0.0.mca"), region);
        {
            JavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, layers({box(0, 0, 1, 1)}));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 1);
        }
        for (const QString& name : odd)
            QCOMPARE(fileBytes(dir + QStringLiteral("/region/") + name), region);
        QVERIFY(javaChunks(dir).value(QStringLiteral("region/r.0.0.mca/:CHUNK/0,0")).isEmpty());
    }

    // Regions are walked in file-name order: r.-1.0 before r.0.0. An abort
    // while a region is decided leaves it as it is.
    void javaAbortLeavesTheRegionBeingDecided_data()
    {
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("firstGone");
        QTest::newRow("in the first region") << 10 << false;
        QTest::newRow("in the second region") << 1024 + 10 << true;
    }
    void javaAbortLeavesTheRegionBeingDecided()
    {
        QFETCH(int, reads);
        QFETCH(bool, firstGone);
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        const QByteArray second = regionFile(plainChunks({{0, 0}, {9, 9}}));
        put(dir + QStringLiteral("/region/r.-1.0.mca"), regionFile(plainChunks({{31, 0}})));
        put(dir + QStringLiteral("/region/r.0.0.mca"), second);
        {
            WatchedJavaWorld world(dir, false);
            PrunerWorker worker(&world, 0, layers({timeProps(2, 100000)}));
            world.worker = &worker;
            world.abortAfterReads = reads;
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(world.reads.load(), reads);
            QCOMPARE(worker.deletedChunks.load(), firstGone ? 1 : 0);
        }
        QCOMPARE(QFile::exists(dir + QStringLiteral("/region/r.-1.0.mca")), !firstGone);
        QCOMPARE(fileBytes(dir + QStringLiteral("/region/r.0.0.mca")), second);
    }

    void javaFailedRemovalsAreNotCounted()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.-1.0.mca"), regionFile(plainChunks({{31, 0}})));
        put(dir + QStringLiteral("/entities/r.-1.0.mca"), regionFile(plainChunks({{31, 0}})));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks({{0, 0}, {1, 0}, {2, 0}})));
        {
            WatchedJavaWorld world(dir, false);
            world.refused = {QStringLiteral("region/r.0.0.mca/:CHUNK/0,0"), QStringLiteral("entities/r.-1.0.mca")};
            PrunerWorker worker(&world, 0, layers({box(-32, 0, 0, 32), box(0, 0, 2, 1)}));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), 1);               // (1, 0)
            QCOMPARE(worker.failedRemovals.load(), 1 + 1);          // (0, 0) and the refused region's chunk
        }
        QVERIFY(!QFile::exists(dir + QStringLiteral("/region/r.-1.0.mca"))); // the walk went on
        QVERIFY(QFile::exists(dir + QStringLiteral("/entities/r.-1.0.mca")));
        QCOMPARE(javaChunks(dir).keys(), (QStringList {QStringLiteral("entities/r.-1.0.mca/:CHUNK/31,0"),
                                                       QStringLiteral("region/r.0.0.mca/:CHUNK/0,0"),
                                                       QStringLiteral("region/r.0.0.mca/:CHUNK/2,0")}));
    }

    // The worker decides from the layers as they were when it was built.
    void decisionsFollowTheCopy()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks({{0, 0}, {5, 0}, {9, 9}})));
        PrunerLayers cards;
        cards.addLayer(box(0, 0, 1, 1));
        cards.addLayer(timeProps(0, 1000000)); // reads every chunk, selects none
        cards.addLayer(box(9, 9, 10, 10));
        {
            WatchedJavaWorld world(dir, false);
            world.holdFirstRead = true;
            auto worker = std::make_unique<PrunerWorker>(&world, 0, &cards);
            QMetaObject::invokeMethod(worker.get(), "process", Qt::QueuedConnection);
            QVERIFY(world.firstReadReached.tryAcquire(1, 30000));
            cards.layers().at(0)->properties().x2 = 32;
            cards.removeLayer(2);
            QCoreApplication::processEvents(); // the card is freed
            QCOMPARE(cards.layers().size(), 2);
            world.continueReading.release();
            QMetaObject::invokeMethod(worker.get(), [] {}, Qt::BlockingQueuedConnection);
            QCOMPARE(worker->deletedChunks.load(), 2);
        }
        QCOMPARE(javaChunks(dir).keys(), QStringList {QStringLiteral("region/r.0.0.mca/:CHUNK/5,0")});
    }

    // Deleting a worker in the middle of a walk stops it and joins its thread.
    void deletingARunningWorkerJoinsIt()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        put(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(plainChunks({{0, 0}})));
        put(dir + QStringLiteral("/region/r.1.0.mca"), regionFile(plainChunks({{0, 0}})));
        WatchedJavaWorld world(dir, false);
        world.holdFirstRead = true;
        auto* worker = new PrunerWorker(&world, 0, layers({timeProps(2, 100000)}));
        std::atomic<int> finished {0};
        QObject::connect(worker, &PrunerWorker::finished, worker, [&] { ++finished; }, Qt::DirectConnection);
        QMetaObject::invokeMethod(worker, "process", Qt::QueuedConnection);
        QVERIFY(world.firstReadReached.tryAcquire(1, 30000));
        std::thread release([&] {
            QThread::msleep(100);
            world.continueReading.release();
        });
        delete worker; // waits for the held read, then the walk stops
        release.join();
        QCOMPARE(finished.load(), 1);
        QVERIFY(world.reads.load() < 1024);
        QCOMPARE(javaChunks(dir).size(), 2);
    }

    void otherPlatformsOnlyFinish()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
        const QByteArray region = regionFile(plainChunks({{0, 0}}));
        put(dir + QStringLiteral("/region/r.0.0.mca"), region);
        JavaWorld world(dir, false);
        world.platform = 7;
        PrunerWorker worker(&world, 0, layers({}, true));
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(run(worker, "optimize"), kFinished);
        QCOMPARE(worker.deletedChunks.load(), 0);
        QCOMPARE(fileBytes(dir + QStringLiteral("/region/r.0.0.mca")), region);
    }

    // -----------------------------------------------------------------------
    // Console walk

    void consoleWalkCoversItsArea_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("PS3 overworld") << int(WorldAccess::PS3) << 0 << QStringLiteral("r.");
        QTest::newRow("Wii U nether") << int(WorldAccess::WIIU) << 1 << QStringLiteral("DIM-1r.");
        QTest::newRow("Wii U end") << int(WorldAccess::WIIU) << 2 << QStringLiteral("DIM1/r.");
    }
    void consoleWalkCoversItsArea()
    {
        QFETCH(int, platform);
        QFETCH(int, dimension);
        QFETCH(QString, prefix);
        ConsoleWorld world(vxltest::makeTempDir(QStringLiteral("console")), platform, true);
        const QStringList prefixes {QStringLiteral("r."), QStringLiteral("DIM-1r."), QStringLiteral("DIM1/r.")};
        const QStringList inside {QStringLiteral("-1.-1.mcr/:CHUNK/31,31"), QStringLiteral("-1.-1.mcr/:CHUNK/0,0"),
                                  QStringLiteral("0.0.mcr/:CHUNK/31,31"), QStringLiteral("0.-1.mcr/:CHUNK/3,0")};
        const QStringList outside {QStringLiteral("-2.0.mcr/:CHUNK/31,0"), QStringLiteral("1.0.mcr/:CHUNK/0,5"),
                                   QStringLiteral("0.1.mcr/:CHUNK/2,0"), QStringLiteral("0.-2.mcr/:CHUNK/0,31")};
        const QByteArray payload = world.chunkCompressor(consoleChunk(0, 0, 0, platform, 12, 5), true, false);
        QVERIFY(!payload.isEmpty());
        for (const QString& p : prefixes)
            for (const QString& chunk : inside + outside)
                QVERIFY(world.writeFile(p + chunk, payload, true));

        PrunerWorker worker(&world, dimension, layers({}, true));
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(worker.deletedChunks.load(), inside.size()); // only chunks that exist count
        for (const QString& p : prefixes) {
            for (const QString& chunk : inside)
                QCOMPARE(world.hasFile(p + chunk), p != prefix);
            for (const QString& chunk : outside)
                QVERIFY(world.hasFile(p + chunk));
        }
    }

    void consoleTimeLayer_data()
    {
        QTest::addColumn<PrunerLayersSnapshot>("snapshot");
        QTest::newRow("less than 100") << layers({timeProps(2, 100)});
        QTest::newRow("greater than 100, inverted") << layers({timeProps(0, 100)}, true);
    }
    void consoleTimeLayer()
    {
        QFETCH(PrunerLayersSnapshot, snapshot);
        const int platform = WorldAccess::WIIU;
        ConsoleWorld world(vxltest::makeTempDir(QStringLiteral("console")), platform, true);
        const auto pack = [&](const QByteArray& bytes) { return world.chunkCompressor(bytes, true, false); };
        const QString young = QStringLiteral("r.0.0.mcr/:CHUNK/1,0");
        const QString old = QStringLiteral("r.0.0.mcr/:CHUNK/2,0");
        const QString v8 = QStringLiteral("r.0.0.mcr/:CHUNK/3,0");
        const QString damaged = QStringLiteral("r.0.0.mcr/:CHUNK/4,0");
        QVERIFY(world.writeFile(young, pack(consoleChunk(1, 0, 0, platform, 12, 50)), true));
        QVERIFY(world.writeFile(old, pack(consoleChunk(2, 0, 0, platform, 12, 500)), true));
        QVERIFY(world.writeFile(v8, pack(consoleChunk(3, 0, 0, platform, 8, 0)), true));
        QVERIFY(world.writeFile(damaged, QByteArray(100, '\x42'), true));

        PrunerWorker worker(&world, 0, snapshot);
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(worker.deletedChunks.load(), 1);
        QVERIFY(!world.hasFile(young));
        QVERIFY(world.hasFile(old));
        QVERIFY(world.hasFile(v8));
        QVERIFY(world.hasFile(damaged));
    }

    // -----------------------------------------------------------------------
    // Bedrock walk

    void bedrockKeyWalk_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QList<QByteArray>>("removed");
        QTest::newRow("nether") << 1 << 1
                                << (terrainKeys(0, 0, 1) + QList<QByteArray> {digpKey(3, 3, 1), actorKey(2)});
        QTest::newRow("overworld") << 0 << 2
                                   << (terrainKeys(0, 0, 0) + terrainKeys(5, 5, 0) +
                                       QList<QByteArray> {digpKey(5, 5, 0), actorKey(1)});
    }
    void bedrockKeyWalk()
    {
        QFETCH(int, dimension);
        QFETCH(int, deleted);
        QFETCH(QList<QByteArray>, removed);
        const QString folder = bedrockWorld();
        QVERIFY(!folder.isEmpty());
        BedrockWorld world(folder, false);
        QVERIFY(world.database.db);
        const QSet<QByteArray> before = allKeys(world.database.db);
        const QByteArray chunkPath = QByteArrayLiteral(":DB/:CHUNK/") + QByteArray::number(dimension) + ",0,0";
        QVERIFY(!world.readFile(QString::fromUtf8(chunkPath)).isEmpty()); // primes the world's iterator
        {
            CountingScope counting(world);
            PrunerWorker worker(&world, dimension, layers({box(20, 20, 21, 21)}, true));
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(worker.deletedChunks.load(), deleted); // the actor-index-only chunk is not counted
            QCOMPARE(worker.failedRemovals.load(), 0);
            QCOMPARE(counting.db.taken.load(), 1);
            QCOMPARE(counting.db.released.load(), 1);
            QCOMPARE(counting.db.flushes.load(), 1);
        }
        QSet<QByteArray> expected = before;
        for (const QByteArray& k : removed)
            expected.remove(k);
        QCOMPARE(allKeys(world.database.db), expected);
        QVERIFY(expected.contains(QByteArrayLiteral("map_12345")));
        QVERIFY(world.readFile(QString::fromUtf8(chunkPath)).isEmpty());
        QVERIFY(world.database.iterator && world.database.iterator->Valid());
    }

    void bedrockAbortedKeyWalk()
    {
        const QString folder = bedrockWorld();
        WatchedBedrockWorld world(folder, false);
        const QSet<QByteArray> before = allKeys(world.database.db);
        CountingScope counting(world);
        PrunerWorker worker(&world, 0, layers({}, true));
        world.worker = &worker;
        world.abortAfterRemoval = true;
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(worker.deletedChunks.load(), 1);
        QCOMPARE(counting.db.taken.load(), 1);
        QCOMPARE(counting.db.released.load(), 1);
        QCOMPARE(counting.db.flushes.load(), 1);
        QCOMPARE(allKeys(world.database.db).size(), before.size() - 3); // one chunk's terrain
        QVERIFY(world.database.iterator);
    }

    void bedrockFailedRemovals()
    {
        const QString folder = bedrockWorld();
        WatchedBedrockWorld world(folder, false);
        world.refused = {QStringLiteral(":DB/:CHUNK/0,0,0")};
        PrunerWorker worker(&world, 0, layers({}, true));
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(worker.deletedChunks.load(), 1);
        QCOMPARE(worker.failedRemovals.load(), 1);
        QVERIFY(!world.readFile(QStringLiteral(":DB/:CHUNK/0,0,0")).isEmpty());
        QVERIFY(world.readFile(QStringLiteral(":DB/:CHUNK/0,5,5")).isEmpty());
    }

    void bedrockBoundedWalk()
    {
        const QString folder = bedrockWorld();
        BedrockWorld world(folder, false);
        const QSet<QByteArray> before = allKeys(world.database.db);
        CountingScope counting(world);
        // Two boxes over chunk (0, 0), one over nothing.
        PrunerWorker worker(&world, 0, layers({box(0, 0, 1, 1), box(-1, -1, 1, 1), box(20, 20, 22, 22)}));
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(worker.deletedChunks.load(), 1);
        QCOMPARE(counting.db.taken.load(), 0); // no key walk
        QSet<QByteArray> expected = before;
        for (const QByteArray& k : terrainKeys(0, 0, 0))
            expected.remove(k);
        QCOMPARE(allKeys(world.database.db), expected);
        QVERIFY(world.database.iterator);
    }

    // Many positions: the keys are walked instead, with the same outcome.
    void bedrockKeyWalkMatchesPositionWalk_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::newRow("overworld") << 0;
        QTest::newRow("nether") << 1;
    }
    void bedrockKeyWalkMatchesPositionWalk()
    {
        QFETCH(int, dimension);
        const PrunerLayersSnapshot shapes =
            layers({box(-2, -2, 1, 1), circle(5.5, 5.5, 6.5, 5.5), box(3, 3, 3.5, 4), box(40, 40, 41, 41)});
        QSet<QByteArray> before;
        QSet<QByteArray> outcome[2];
        for (int walk = 0; walk < 2; ++walk) {
            BedrockWorld world(bedrockWorld(), false);
            before = allKeys(world.database.db);
            CountingScope counting(world);
            PrunerWorker worker(&world, dimension, shapes);
            if (walk == 1)
                worker.keyWalkThreshold = 10; // the boxes cover 16 + 9 + 2 + 4 positions
            QCOMPARE(run(worker), kFinished);
            QCOMPARE(counting.db.taken.load(), walk);
            outcome[walk] = allKeys(world.database.db);
        }
        QCOMPARE(outcome[1], outcome[0]);
        QSet<QByteArray> expected = before;
        for (const QByteArray& k : terrainKeys(0, 0, dimension))
            expected.remove(k);
        if (dimension == 0) {
            for (const QByteArray& k : terrainKeys(5, 5, 0) + QList<QByteArray> {digpKey(5, 5, 0), actorKey(1)})
                expected.remove(k);
        } else {
            expected.remove(digpKey(3, 3, 1));
            expected.remove(actorKey(2));
        }
        QCOMPARE(outcome[0], expected);
    }

    void bedrockHugeCircle_data()
    {
        QTest::addColumn<bool>("positionWalk");
        QTest::newRow("keys") << false;
        QTest::newRow("positions, aborted") << true;
    }
    void bedrockHugeCircle()
    {
        QFETCH(bool, positionWalk);
        const QString folder = bedrockWorld();
        BedrockWorld world(folder, false);
        PrunerWorker worker(&world, 0, layers({circle(1000, 0, 1000 + 2147483647.0, 0)}));
        if (positionWalk)
            worker.keyWalkThreshold = std::numeric_limits<qint64>::max();
        std::atomic<int> finished {0};
        QObject::connect(&worker, &PrunerWorker::finished, &worker, [&] { ++finished; }, Qt::DirectConnection);
        QMetaObject::invokeMethod(&worker, "process", Qt::QueuedConnection);
        if (positionWalk) {
            QTest::qWait(200);
            QCOMPARE(finished.load(), 0);
            worker.abortRequested = true;
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 1, 60000);
        QMetaObject::invokeMethod(&worker, [] {}, Qt::BlockingQueuedConnection);
        QCOMPARE(finished.load(), 1);
        if (!positionWalk) {
            QCOMPARE(worker.deletedChunks.load(), 2);
            QVERIFY(world.readFile(QStringLiteral(":DB/:CHUNK/0,5,5")).isEmpty());
        }
    }

    void optimizeCompacts()
    {
        const QString folder = bedrockWorld();
        BedrockWorld world(folder, false);
        QVERIFY(world.openForWriting()); // opened read-only; written directly below
        leveldb::DB* db = world.database.db;
        QVERIFY(db);
        // Overlapping tables written one by one stay in level 0 while the
        // store's own compaction waits.
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 50; ++i)
                db->Put(leveldb::WriteOptions(), slice(QByteArrayLiteral("k") + QByteArray::number(i)),
                        slice(QByteArray(100, char('a' + round))));
            db->Write(leveldb::WriteOptions(), nullptr);
        }
        std::string files;
        QVERIFY(db->GetProperty("leveldb.num-files-at-level0", &files));
        QVERIFY2(std::stoi(files) > 0, files.c_str());

        PrunerWorker worker(&world, 0, layers({}));
        QCOMPARE(run(worker, "optimize"), (QStringList {QStringLiteral("compacting"), QStringLiteral("finished")}));
        QVERIFY(db->GetProperty("leveldb.num-files-at-level0", &files));
        QCOMPARE(files, std::string("0"));
        QVERIFY(world.database.iterator && world.database.iterator->Valid());
        QVERIFY(!world.readFile(QStringLiteral(":DB/:CHUNK/1,0,0")).isEmpty());
        std::string value;
        QVERIFY(db->Get(leveldb::ReadOptions(), "k7", &value).ok());
        QCOMPARE(value, std::string(100, 'd'));
    }

    // -----------------------------------------------------------------------
    // A world used in place

    // Every write of a prune or a compaction of the user's world is a step
    // of a save: on the save thread, under the world's lock, a Java Edition
    // world's edits on the disk before the step ends, and the lock let go
    // with it.
    void inPlaceTasksRunOnTheSaveThread_data()
    {
        QTest::addColumn<bool>("bedrock");
        QTest::addColumn<int>("task");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("java prune") << false << int(PrunerWorker::Prune) << QStringList {"finished@save"};
        QTest::newRow("bedrock prune") << true << int(PrunerWorker::Prune) << QStringList {"finished@save"};
        QTest::newRow("bedrock optimize") << true << int(PrunerWorker::Optimize)
                                          << QStringList {"compacting@save", "finished@save"};
    }
    void inPlaceTasksRunOnTheSaveThread()
    {
        QFETCH(bool, bedrock);
        QFETCH(int, task);
        QFETCH(QStringList, emitted);
        QMutex guard;
        int steps = 0;
        QStringList stepsElsewhere;
        setKillPointHookForTesting([&](const char* step, const QString&) {
            // A lock is taken where its holder runs (this test's thread among them).
            if (qstrcmp(step, "lock-take") == 0)
                return 0;
            QMutexLocker l(&guard);
            ++steps;
            if (!SaveThread::isCurrent())
                stepsElsewhere << QLatin1String(step);
            return 0;
        });
        const auto unhook = qScopeGuard([] { setKillPointHookForTesting({}); });

        if (!bedrock) {
            const QString dir = vxltest::makeTempDir(QStringLiteral("inplace"));
            const QString file = dir + QStringLiteral("/region/r.0.0.mca");
            put(file, regionFile(plainChunks({{0, 0}, {1, 0}, {2, 0}})));
            {
                WatchedJavaWorld world(dir, false);
                PrunerWorker worker(&world, 0, layers({box(1, 0, 2, 1)}));
                QCOMPARE(runInPlace(worker, lockOf(dir), PrunerWorker::Task(task)), emitted);
                QCOMPARE(worker.deletedChunks.load(), 1);
                QVERIFY(worker.refusal.isEmpty());
                QVERIFY(!worker.unwritten);
                QVERIFY(world.removals.load() > 0);
                QCOMPARE(world.offSaveThread.load(), 0);
                QCOMPARE(world.unlocked.load(), 0);
                // On the disk while the world is still open: the step wrote it.
                QVERIFY(!listedOnDisk(file, 1, 0));
                QVERIFY(listedOnDisk(file, 0, 0) && listedOnDisk(file, 2, 0));
                QVERIFY(WorldLock(dir).held());
            }
            QMutexLocker l(&guard);
            QVERIFY(steps > 0);
            QCOMPARE(stepsElsewhere, QStringList());
            return;
        }
        const QString folder = bedrockWorld();
        QVERIFY(!folder.isEmpty());
        WatchedBedrockWorld world(folder, false);
        PrunerWorker worker(&world, 0, layers({box(5, 5, 6, 6)}));
        QCOMPARE(runInPlace(worker, lockOf(folder), PrunerWorker::Task(task)), emitted);
        QVERIFY(worker.refusal.isEmpty());
        if (task == PrunerWorker::Prune) {
            QCOMPARE(worker.deletedChunks.load(), 1);
            QVERIFY(world.removals.load() > 0);
            QVERIFY(world.readFile(QStringLiteral(":DB/:CHUNK/0,5,5")).isEmpty());
        } else {
            QVERIFY2(worker.compactionError.isEmpty(), qPrintable(worker.compactionError));
            QVERIFY(!world.readFile(QStringLiteral(":DB/:CHUNK/0,5,5")).isEmpty());
        }
        QCOMPARE(world.offSaveThread.load(), 0);
        QCOMPARE(world.unlocked.load(), 0);
        QMutexLocker l(&guard);
        QCOMPARE(stepsElsewhere, QStringList());
        QVERIFY(WorldLock(folder).held());
    }

    // The step waits for the saves handed over before it: a save running
    // meanwhile sees the world as it was, and once the step has run the
    // prune is on the disk.
    void inPlaceStepTakesItsTurn()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("turn"));
        const QString file = dir + QStringLiteral("/region/r.0.0.mca");
        put(file, regionFile(plainChunks({{0, 0}, {1, 0}})));
        std::atomic<bool> seenByTheSave {false};
        WatchedJavaWorld world(dir, false);
        PrunerWorker worker(&world, 0, layers({box(1, 0, 2, 1)}));
        BusySaveThread busy(dir, [&] { seenByTheSave = listedOnDisk(file, 1, 0); });
        QVERIFY(busy.reached());
        QCOMPARE(runInPlace(worker, lockOf(dir), PrunerWorker::Prune, [&busy] { busy.release(); }),
                 QStringList {"finished@save"});
        QVERIFY(seenByTheSave);
        QVERIFY(!listedOnDisk(file, 1, 0));
        QCOMPARE(world.offSaveThread.load(), 0);
    }

    // A worker deleted while its step still waits behind a save does not
    // wait for that save; its step never runs, the world keeps every byte
    // and the lock goes with the worker.
    void inPlaceStepGoesWithItsWorker()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("dropped"));
        const QString file = dir + QStringLiteral("/region/r.0.0.mca");
        put(file, regionFile(plainChunks({{0, 0}, {1, 0}})));
        const QByteArray before = fileBytes(file);
        WatchedJavaWorld world(dir, false);
        std::atomic<int> finished {0};
        {
            BusySaveThread busy(dir);
            QVERIFY(busy.reached());
            // Lets the save end only when the delete below has returned, or
            // when it has waited for the save far too long.
            QSemaphore deleted;
            std::atomic<bool> deletedFirst {false};
            std::thread saveEnds([&] {
                deletedFirst = deleted.tryAcquire(1, 30000);
                busy.release();
            });
            auto* worker = new PrunerWorker(&world, 0, layers({box(0, 0, 2, 1)}));
            QObject::connect(worker, &PrunerWorker::finished, worker, [&] { ++finished; }, Qt::DirectConnection);
            auto lock = lockOf(dir);
            QVERIFY(lock->held());
            worker->setInPlace(std::move(lock));
            worker->start(PrunerWorker::Prune);
            delete worker;
            deleted.release();
            saveEnds.join();
            QVERIFY(deletedFirst);
            QVERIFY(WorldLock(dir).held());
        }
        QVERIFY(drainSaveThread(dir));
        QCOMPARE(finished.load(), 0);
        QCOMPARE(world.removals.load(), 0);
        QCOMPARE(fileBytes(file), before);
    }

    // The game may open the world between the lock and the step: the step
    // looks again, changes nothing and says why, naming the game's lock.
    void inPlaceStepLooksForTheGameAgain()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("game"));
        const QString file = dir + QStringLiteral("/region/r.0.0.mca");
        put(file, regionFile(plainChunks({{0, 0}, {1, 0}})));
        put(dir + QStringLiteral("/session.lock"), QByteArray());
        const QByteArray before = fileBytes(file);
        WatchedJavaWorld world(dir, false);
        PrunerWorker worker(&world, 0, layers({box(0, 0, 2, 1)}));
        auto lock = lockOf(dir);
        QVERIFY(lock->held());
        QScopedPointer<QProcess> game(vxltest::holdLock(dir + QStringLiteral("/session.lock")));
        QVERIFY(game);
        QCOMPARE(runInPlace(worker, std::move(lock), PrunerWorker::Prune), QStringList {"finished@save"});
        QVERIFY2(worker.refusal.contains(QLatin1String("session.lock")), qPrintable(worker.refusal));
        QCOMPARE(worker.deletedChunks.load(), 0);
        QCOMPARE(world.removals.load(), 0);
        QCOMPARE(fileBytes(file), before);
        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
    }

    void unopenedWorldOnlyFinishes()
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("nodb"));
        BedrockWorld world(folder, false);
        QVERIFY(!world.database.db);
        PrunerWorker worker(&world, 0, layers({}, true));
        QCOMPARE(run(worker), kFinished);
        QCOMPARE(run(worker, "optimize"), kFinished);
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
};

VXL_TEST_MAIN(TestPrunerWorker)
#include "tst_prunerworker.moc"
