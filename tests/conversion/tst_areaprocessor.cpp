// The area processor on its threads: Load paths, Parse of good and bad
// records, stops, two processors side by side, and the script hosts' life.

#include "areafixture.h"
#include "testsupport.h"

#include "chunk/chunk.h"
#include "chunk/chunkformat.h"
#include "conversion/chunktaskload.h"
#include "conversion/chunktaskparse.h"
#include "conversion/conversionmetatypes.h"
#include "lua/luascripthost.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"
#include "world/consolecodec.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_areaprocessor {

using namespace areatest;

namespace {

// Region records written by python's own zlib and gzip: type 2 and type 1
// around the given NBT (an oracle for the record layout that is not ours).
QByteArray pythonRecord(int type, const QByteArray& nbt)
{
    // Runs python3 with an inline script that reads the NBT from stdin, compresses it with zlib
    // for type 2 and with gzip for any other type, and writes a 4-byte big-endian length (payload
    // size plus the type byte), the type byte, the payload and 100 zero bytes of padding. The
    // record's layout and compression come from python's libraries rather than the code under
    // test.
    QProcess p;
    p.start(vxltest::python3(),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, struct, zlib, gzip\n"
                            "data = sys.stdin.buffer.read()\n"
                            "t = int(sys.argv[1])\n"
                            "payload = zlib.compress(data) if t == 2 else gzip.compress(data)\n"
                            "sys.stdout.buffer.write(struct.pack('>IB', len(payload) + 1, t) + payload + b'\\0' * 100)\n"),
             QString::number(type)});
    // Closing the write channel gives the script end of input. Without it, sys.stdin.buffer.read()
    // would block until the 30 second wait expires and the record would come back empty.
    p.write(nbt);
    p.closeWriteChannel();
    // An empty result marks a failed or timed-out run. parseJava and parseBedrockAndConsole start
    // with QVERIFY(!record.isEmpty()), so a broken python setup fails loudly instead of looking
    // like a record the parser rejected.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

// Chunk (-1, -33) lies in region (-1, -2) at local cell (31, 31): -1 floored over 32 is -1 with
// remainder 31, and -33 floored over 32 is -2 with remainder 31. loadPaths checks recordPath
// against the same region and cell.
const QString kCentreJava = QStringLiteral("region/r.-1.-2.mca/:CHUNK/31,31");

// A one-chunk area around chunk (-1, -33): a 3 x 3 grid whose centre cell
// (index 4) is that chunk.
Area centreArea(int dimension = 0)
{
    // No test gives records to the eight cells around the centre. Load therefore finds them
    // absent, and loadPaths expects each of them at state -1 with only index 4 loaded.
    return makeArea(-1, 0, -33, -32, dimension);
}

// Builds a sequence of key/value entries, each a 2-byte key length, the key, a 4-byte value length
// and the value. Every key is the chunk's x and z as little-endian 32-bit values followed by one
// tag byte. Without the version entry, parseBedrockAndConsole expects the chunk to be dropped when
// proto chunks are skipped and kept otherwise, and never counted as skipped.
QByteArray bedrockBundle(int x, int z, bool withVersion)
{
    // The quint32 casts keep the two's complement bits of negative coordinates, so x = -1 becomes
    // the bytes FF FF FF FF.
    QByteArray prefix = uint32ToBytesLE(quint32(x)) + uint32ToBytesLE(quint32(z));
    QByteArray bundle;
    const auto add = [&bundle](const QByteArray& key, const QByteArray& value) {
        bundle += uint16ToBytes(quint16(key.size()), false);
        bundle += key;
        bundle += uint32ToBytes(quint32(value.size()), false);
        bundle += value;
    };
    if (withVersion)
        add(prefix + char(0x2C), QByteArray(1, char(40)));
    add(prefix + char(0x2D), QByteArray(512 + 256, '\0')); // Data2D
    return bundle;
}

// Every chunk of [from - 1, to] x [from - 1, to] present.
void fillAll(MemoryWorld& world, int from, int to)
{
    // Covers the whole grid of an area made by makeArea(from, to, ...), including the ring one
    // chunk outside it. For fillAll(world, 0, 6), x and z each run from -1 to 6, giving 64
    // records. nextProcessorRunsOnTheSameThreads expects exactly those 64 reads and an 8 x 8 grid.
    const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "full")));
    for (int x = from - 1; x <= to; ++x)
        for (int z = from - 1; z <= to; ++z)
            world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
}

// A chunk that reports the thread it is freed on.
class FreedOnChunk : public Chunk
{
public:
    // Only the destructor matters. It stores the destroying thread in an atomic owned by the test,
    // so that atomic must outlive the chunk. The chunk whose destruction is deferred to the
    // processor is freed by processor.reset() before the test function returns.
    explicit FreedOnChunk(std::atomic<QThread*>* freedOn) : Chunk(0, 0, 0, 0, 0), freedOn(freedOn) {}
    ~FreedOnChunk() override { freedOn->store(QThread::currentThread()); }
    TagCompound* tag() override { return root; }
    QByteArray serialize() override { return QByteArray(); }
    int version() override { return 0; }
    void parse() override {}
    void store() override {}

private:
    // Not owned; it points at an atomic on the test's stack.
    std::atomic<QThread*>* freedOn;
};

// A script host without scripts whose teardown waits (a bounded time) until
// every host made by the factory is being torn down: hosts closed one after
// another would each wait the whole time.
class MeetingHost : public LuaScriptHost
{
public:
    // One mutex guards all the counters below and the wait on changed. The counters are never
    // reset, so they add up over every host this factory makes.
    static std::mutex mutex;
    static std::condition_variable changed;
    static int made;
    static int closing;
    static int met;           // teardowns that saw every host closing
    static int otherThread;   // teardowns on a thread other than the maker's

    // Has the signature setFactory takes; the arguments are ignored. It counts each host under the
    // lock so that the destructors know how many must meet.
    static LuaScriptHost* make(ConversionTargets*, QObject*)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++made;
        return new MeetingHost;
    }

    // Each teardown counts itself as closing, wakes the others and waits up to 3 seconds for
    // closing to reach made. With 4 hosts closed one after another, the first three would each
    // time out, met would stop at 1, and the check met == made would fail. Only overlapping
    // teardowns let every host see the full count.
    ~MeetingHost() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // maker is captured when the host is constructed, on the thread that called make. The test
        // expects no host to be torn down on any other thread.
        if (QThread::currentThread() != maker)
            ++otherThread;
        ++closing;
        changed.notify_all();
        // wait_for with a predicate tests it before sleeping. The last host to close therefore
        // counts as met at once, and the predicate's result decides whether met is incremented.
        if (changed.wait_for(lock, std::chrono::seconds(3), [] { return closing == made; }))
            ++met;
    }
    // The host carries no Lua runtime, so these overrides do nothing and return nullptr.
    LuaRuntime* luaRuntime() const override { return nullptr; }
    void bindChunks(Chunk*, Chunk*) override {}
    void setVersionIndex(int) override {}

private:
    QThread* const maker = QThread::currentThread();
};
std::mutex MeetingHost::mutex;
std::condition_variable MeetingHost::changed;
int MeetingHost::made = 0;
int MeetingHost::closing = 0;
int MeetingHost::met = 0;
int MeetingHost::otherThread = 0;

// A ConvertChunk that returns nil. Written as main.lua, it lets script contexts start without
// changing any chunk.
const char* const kNilScript = "function ConvertChunk(chunk, context) return nil end\n";

// The test's mark in a pool thread: which test case's processor ran on it.
thread_local int t_poolMark = 0;

} // namespace

// The scripts field holds the directory main.lua is written to. init deletes that file before
// every test, so only tests that write it run with a script.
class TestAreaProcessor : public QObject
{
    Q_OBJECT

    QString scripts;

    // Runs the stages over the one-chunk area of `world`; the delegator is
    // kept for inspection.
    std::unique_ptr<AreaDelegator> runCentre(MemoryWorld& world, const QVector<int>& stages,
                                             const ConversionOptions& options, int dimension = 0)
    {
        // Sets processor.owner to the Owner that drives the run. The processor is destroyed when
        // this function returns, but the delegator is handed back so that callers can inspect cell
        // states, counters and entries afterwards.
        AreaProcessor processor(&world, nullptr, options);
        Owner owner(&processor);
        processor.owner = &owner;
        auto d = std::make_unique<AreaDelegator>(centreArea(dimension), 4, 1.0, 0, 0);
        addStages(*d, stages);
        // ErrorStatus(1, empty message) is the normal end, as every other test compares it. Any
        // other status is only logged here; callers judge the outcome by the delegator's states
        // and counters.
        const ErrorStatus status = owner.run(&processor, d.get());
        if (status != ErrorStatus(1, QString()))
            qDebug() << "area ended with" << status.code << status.message;
        return d;
    }

private slots:
    // The metatype registration lets queued invokeMethod carry an AreaDelegator* and lets
    // QSignalSpy arguments convert back with value<ErrorStatus>(). The working directory is a
    // fresh temporary directory, and the scripts folder is created under it.
    void initTestCase()
    {
        registerConversionEngineMetaTypes();
        registerScriptingConverters();
        const QString work = vxltest::makeTempDir(QStringLiteral("work"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), work);
        scripts = work + "/CONVERTER/scripts";
        QVERIFY(QDir().mkpath(scripts));
    }

    // Stops a script written by one test from leaking into the next. cleanStartsNoScripts and
    // scriptHostsCloseTogetherOnTheirThreads both depend on having no main.lua.
    void init() { QFile::remove(scripts + "/main.lua"); }

    // Each row gives the path the world must be asked for, by platform and dimension. entitiesPath
    // is filled only for Java, because only platform 0 with the entities option makes a second
    // read.
    void loadPaths_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<bool>("entities");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("entitiesPath"); // read only with the option
        QTest::newRow("java") << 0 << 0 << false << kCentreJava << QString();
        QTest::newRow("java entities") << 0 << 0 << true << kCentreJava
                                       << QStringLiteral("entities/r.-1.-2.mca/:CHUNK/31,31");
        QTest::newRow("java nether") << 0 << 1 << true << QStringLiteral("DIM-1/region/r.-1.-2.mca/:CHUNK/31,31")
                                     << QStringLiteral("DIM-1/entities/r.-1.-2.mca/:CHUNK/31,31");
        QTest::newRow("java end") << 0 << 2 << true << QStringLiteral("DIM1/region/r.-1.-2.mca/:CHUNK/31,31")
                                  << QStringLiteral("DIM1/entities/r.-1.-2.mca/:CHUNK/31,31");
        QTest::newRow("bedrock nether") << 1 << 1 << true << QStringLiteral(":DB/:CHUNK/1,-1,-33") << QString();
        QTest::newRow("bedrock overworld") << 1 << 0 << false << QStringLiteral(":DB/:CHUNK/0,-1,-33") << QString();
        QTest::newRow("xbox 360") << 2 << 0 << true << QStringLiteral("r.-1.-2.mcr/:CHUNK/31,31") << QString();
        QTest::newRow("ps3 nether") << 3 << 1 << false << QStringLiteral("DIM-1r.-1.-2.mcr/:CHUNK/31,31") << QString();
        QTest::newRow("wii u end") << 4 << 2 << false << QStringLiteral("DIM1/r.-1.-2.mcr/:CHUNK/31,31") << QString();
    }
    void loadPaths()
    {
        QFETCH(int, platform);
        QFETCH(int, dimension);
        QFETCH(bool, entities);
        QFETCH(QString, path);
        QFETCH(QString, entitiesPath);
        MemoryWorld world(platform);
        // Only Load runs, so these bytes are never parsed. The test checks only how they are
        // carried into the entry's raw buffer.
        world.files.insert(path, "terrain");
        if (!entitiesPath.isEmpty())
            world.files.insert(entitiesPath, "mobs!");
        ConversionOptions options;
        options.entities = entities;
        // With Load alone, the centre stops at state 2 and no Parse runs.
        auto d = runCentre(world, {STAGE_LOAD}, options, dimension);
        QVERIFY(d->finished.load());
        QCOMPARE(d->state(4), qint8(2));
        for (int i = 0; i < 9; ++i)
            if (i != 4)
                QCOMPARE(d->state(i), qint8(-1)); // absent: dropped
        QCOMPARE(d->skippedChunks, 0);
        QVERIFY(world.pathsRead().contains(path));
        // Each of the 9 grid cells is read once, absent or not, and Java with entities adds one
        // read for the centre. The "java entities" row gives 10 reads; "xbox 360" gives 9 even
        // though its entities flag is on.
        QCOMPARE(world.pathsRead().size(), 9 + (platform == 0 && entities ? 1 : 0));
        if (platform == 0) {
            // Java raw data is the terrain record and then the entities record, each prefixed by a
            // 4-byte big-endian length: 00000007 before "terrain" and 00000005 before "mobs!".
            // Without the option, only the first part is present.
            QByteArray expected = QByteArray::fromHex("00000007") + "terrain";
            if (entities)
                expected += QByteArray::fromHex("00000005") + "mobs!";
            QCOMPARE(d->entry(4)->raw, expected);
            // The check holds for every dimension, because the DIM-1/ and DIM1/ prefixes come
            // before the entities/ part that endsWith compares.
            QCOMPARE(ChunkTaskLoad::recordPath(0, -1, -33, dimension, true).endsWith("entities/r.-1.-2.mca/:CHUNK/31,31"),
                     true);
        } else {
            // On the other platforms the record is kept exactly as read, with no length prefix.
            QCOMPARE(d->entry(4)->raw, QByteArray("terrain"));
        }
    }

    // kept means the chunk survives Parse, and skipped is the count of faulty chunks. Some drops
    // are not faults: the status rows with kept false expect skipped to be 0, while broken records
    // expect 1.
    void parseJava_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("skipProto");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("log");
        const QByteArray full = javaChunkNbt(3465, "minecraft:full");
        // Both oracle records come from pythonRecord. An empty result, from a failed run, is
        // caught by the QVERIFY at the start of parseJava.
        QTest::newRow("zlib") << pythonRecord(2, full) << true << true << 0 << QString();
        QTest::newRow("gzip") << pythonRecord(1, full) << true << true << 0 << QString();
        // The only rows expected to log the compression message: an unknown type and a type with
        // the external flag set. Both count as skipped.
        QTest::newRow("type 3") << regionRecord(3, full) << true << false << 1
                                << QStringLiteral("Invalid chunk compression!");
        QTest::newRow("external flag") << regionRecord(0x82, zlibBytes(full)) << true << false << 1
                                       << QStringLiteral("Invalid chunk compression!");
        // Only the length field, then a length of 1 with a type byte and no payload. Both are
        // dropped and counted without the compression message.
        QTest::newRow("4 bytes") << QByteArray::fromHex("00000001") << true << false << 1 << QString();
        QTest::newRow("type, no payload") << QByteArray::fromHex("0000000102") << true << false << 1 << QString();
        QTest::newRow("bad zlib") << regionRecord(2, QByteArray("\x78\x9c garbage here", 15)) << true << false << 1
                                  << QString();
        QTest::newRow("cut zlib") << regionRecord(2, zlibBytes(full).left(20)) << true << false << 1 << QString();
        // The length field claims far more bytes than the record holds, so the payload must not be
        // read past its end.
        QTest::newRow("length past the end") << (QByteArray::fromHex("7fffff0002") + zlibBytes(full).left(10))
                                             << true << false << 1 << QString();
        // Type 1 with a zlib payload is rejected and counted, even though the bytes inflate as
        // zlib.
        QTest::newRow("gzip without 1F") << regionRecord(1, zlibBytes(full)) << true << false << 1 << QString();
        QTest::newRow("not nbt") << regionRecord(2, zlibBytes("\x0a\x00\x00\x09 broken")) << true << false << 1
                                 << QString();
        // The same record is dropped without being counted when proto chunks are skipped, and kept
        // when they are not.
        QTest::newRow("empty status 2000, skip") << regionRecord(2, zlibBytes(javaChunkNbt(2000, "empty"))) << true
                                                 << false << 0 << QString();
        QTest::newRow("empty status 2000, keep") << regionRecord(2, zlibBytes(javaChunkNbt(2000, "empty"))) << false
                                                 << true << 0 << QString();
        QTest::newRow("structure_starts 1451") << regionRecord(2, zlibBytes(javaChunkNbt(1451, "structure_starts")))
                                               << true << false << 0 << QString();
        QTest::newRow("base 2730") << regionRecord(2, zlibBytes(javaChunkNbt(2730, "base"))) << true << false << 0
                                   << QString();
        QTest::newRow("postprocessed 2730") << regionRecord(2, zlibBytes(javaChunkNbt(2730, "postprocessed")))
                                            << true << true << 0 << QString();
        QTest::newRow("noise 2844") << regionRecord(2, zlibBytes(javaChunkNbt(3465, "minecraft:noise"))) << true
                                    << false << 0 << QString();
        QTest::newRow("full without namespace") << regionRecord(2, zlibBytes(javaChunkNbt(3465, "full"))) << true
                                                << true << 0 << QString();
    }
    // Runs Load and Parse on the centre chunk. After Parse, raw is empty whether the chunk was
    // kept or dropped. A kept chunk carries the cell's coordinates (-1, -33) and platform 0.
    void parseJava()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, skipProto);
        QFETCH(bool, kept);
        QFETCH(int, skipped);
        QFETCH(QString, log);
        QVERIFY(!record.isEmpty());
        MemoryWorld world(0);
        world.files.insert(kCentreJava, record);
        ConversionOptions options;
        options.skipProtoChunks = skipProto;
        // Collects log output while it is alive, so count and contains see only this run.
        vxltest::LogCapture capture;
        auto d = runCentre(world, {STAGE_LOAD, STAGE_PARSE}, options);
        QVERIFY(d->finished.load());
        QCOMPARE(d->state(4), qint8(kept ? 4 : -1));
        QCOMPARE(d->skippedChunks, skipped);
        QCOMPARE(d->entry(4)->input != nullptr, kept);
        QVERIFY(d->entry(4)->raw.isEmpty());
        if (kept) {
            Chunk* c = d->entry(4)->input;
            QCOMPARE(c->x, -1);
            QCOMPARE(c->z, -33);
            QCOMPARE(c->platform, 0);
        }
        // An expected message must appear exactly once. In every other row the compression message
        // must not appear at all.
        if (!log.isEmpty())
            QCOMPARE(capture.count(log), 1);
        else
            QVERIFY(!capture.contains(QStringLiteral("Invalid chunk compression!")));
    }

    // Each row's order has own + separate entries: 1 + 3 = 4, 0 + 2 = 2, 0 + 2 = 2 and 2 + 0 = 2.
    // The list is compared element by element, so the order of the merged entities matters as well
    // as their number.
    void parseJavaEntities_data()
    {
        QTest::addColumn<int>("dataVersion");
        QTest::addColumn<int>("own");        // entities the terrain record holds
        QTest::addColumn<int>("separate");   // entities of the entities record
        QTest::addColumn<QList<int>>("order"); // n of the resulting list (own ones read -1)
        QTest::newRow("1451 with own") << 2730 << 1 << 3 << QList<int> {0, 2, 1, 0};
        QTest::newRow("1451 without list") << 2730 << 0 << 2 << QList<int> {1, 0};
        QTest::newRow("2844 without list") << 3465 << 0 << 2 << QList<int> {1, 0};
        QTest::newRow("2844 empty file") << 3465 << 2 << 0 << QList<int> {0, 1};
    }
    void parseJavaEntities()
    {
        QFETCH(int, dataVersion);
        QFETCH(int, own);
        QFETCH(int, separate);
        QFETCH(QList<int>, order);
        MemoryWorld world(0);
        world.files.insert(kCentreJava, regionRecord(2, zlibBytes(javaChunkNbt(dataVersion, "full", own))));
        world.files.insert(QStringLiteral("entities/r.-1.-2.mca/:CHUNK/31,31"),
                           regionRecord(2, zlibBytes(entitiesNbt(separate))));
        // The default options read the entities record, as the first case of
        // parseJavaEntitiesBroken shows by dropping the chunk.
        auto d = runCentre(world, {STAGE_LOAD, STAGE_PARSE}, ConversionOptions());
        QCOMPARE(d->state(4), qint8(4));
        Chunk* c = d->entry(4)->input;
        QVERIFY(c);
        TagCompound* parent = c->root;
        const char* listName = "entities";
        // Below data version 2844 the list is looked up as Level/Entities, from then on as a
        // top-level "entities" list, matching the two chunk layouts javaChunkNbt writes.
        if (dataVersion < 2844) {
            parent = static_cast<TagCompound*>(Chunk::findTag(c->root, "Level", Tag::COMPOUND));
            listName = "Entities";
        }
        QVERIFY(parent);
        auto* list = static_cast<TagList*>(Chunk::findTag(parent, listName, Tag::LIST));
        QVERIFY(list);
        QList<int> seen;
        for (int i = 0; i < list->childCount; ++i) {
            auto* e = static_cast<TagCompound*>(list->child(i));
            // The default of -100 lies outside the expected values, so an entity without n shows
            // up as a mismatch.
            seen << Chunk::intValue(e, "n", -100);
        }
        QCOMPARE(seen, order);
    }

    void parseJavaEntitiesBroken()
    {
        // An entities record that does not inflate drops the chunk (counted);
        // one that inflates to something unreadable leaves the chunk without
        // them and says so.
        MemoryWorld world(0);
        world.files.insert(kCentreJava, regionRecord(2, zlibBytes(javaChunkNbt(3465, "full"))));
        // A payload that does not inflate drops the whole chunk and counts it, even though the
        // terrain record is sound.
        world.files.insert(QStringLiteral("entities/r.-1.-2.mca/:CHUNK/31,31"), regionRecord(2, "not zlib"));
        auto d = runCentre(world, {STAGE_LOAD, STAGE_PARSE}, ConversionOptions());
        QCOMPARE(d->state(4), qint8(-1));
        QCOMPARE(d->skippedChunks, 1);

        world.files.insert(QStringLiteral("entities/r.-1.-2.mca/:CHUNK/31,31"),
                           regionRecord(2, zlibBytes("\x0a\x00\x00\x09\x00\x08Entities")));
        vxltest::LogCapture capture;
        // Reassigning d frees the previous delegator before the new run is inspected.
        d = runCentre(world, {STAGE_LOAD, STAGE_PARSE}, ConversionOptions());
        QCOMPARE(d->state(4), qint8(4));
        QCOMPARE(d->skippedChunks, 0);
        QVERIFY(!Chunk::findTag(d->entry(4)->input->root, "entities", Tag::LIST));
        QVERIFY(capture.contains(QStringLiteral("WARNING-Entities of chunk -1, -33")));

        // Without the option the entities file is not even read.
        ConversionOptions noEntities;
        noEntities.entities = false;
        // With the option off, the broken entities record is not read, so the chunk is kept.
        d = runCentre(world, {STAGE_LOAD, STAGE_PARSE}, noEntities);
        QCOMPARE(d->state(4), qint8(4));
    }

    void parseBedrockAndConsole_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("skipProto");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("skipped");
        QTest::newRow("bedrock") << 1 << bedrockBundle(-1, -33, true) << true << true << 0;
        QTest::newRow("bedrock version 0, skip") << 1 << bedrockBundle(-1, -33, false) << true << false << 0;
        QTest::newRow("bedrock version 0, keep") << 1 << bedrockBundle(-1, -33, false) << false << true << 0;
        QByteArray nbtChunk = NBTParser(false).serialize(nullptr);
        {
            // A minimal NBT chunk: a root holding a Level compound with xPos = -1. The two console
            // rows wrap it in their platforms' compressed formats.
            auto* root = new TagCompound();
            auto* level = new TagCompound("Level");
            level->addChild(new TagInt("xPos", -1));
            root->addChild(level);
            nbtChunk = serializeRoot(root);
        }
        QTest::newRow("wii u nbt chunk") << 4 << compressChunkWiiU(nbtChunk, false, false) << true << true << 0;
        QTest::newRow("ps3 nbt chunk") << 3 << compressChunkPs3(nbtChunk, true, false) << true << true << 0;
        // A payload the console parser must reject, counted as skipped, like the garbage, 3-byte
        // and truncated PS3 rows below.
        QTest::newRow("wii u version 7") << 4 << compressChunkWiiU(QByteArray::fromHex("0007") + QByteArray(64, '\1'),
                                                                  false, false)
                                         << true << false << 1;
        QTest::newRow("wii u garbage") << 4 << QByteArray("not a chunk at all") << true << false << 1;
        QTest::newRow("wii u 3 bytes") << 4 << QByteArray("abc") << true << false << 1;
        QTest::newRow("ps3 cut") << 3 << compressChunkPs3(nbtChunk, true, false).left(20) << true << false << 1;
    }
    void parseBedrockAndConsole()
    {
        QFETCH(int, platform);
        QFETCH(QByteArray, record);
        QFETCH(bool, skipProto);
        QFETCH(bool, kept);
        QFETCH(int, skipped);
        QVERIFY(!record.isEmpty());
        MemoryWorld world(platform);
        // The record sits at the platform's own dimension 0 path for (-1, -33), so Load finds it
        // in every row.
        world.files.insert(ChunkTaskLoad::recordPath(platform, -1, -33, 0, false), record);
        ConversionOptions options;
        options.skipProtoChunks = skipProto;
        auto d = runCentre(world, {STAGE_LOAD, STAGE_PARSE}, options);
        QCOMPARE(d->state(4), qint8(kept ? 4 : -1));
        QCOMPARE(d->skippedChunks, skipped);
        // The parsed chunk records the world's platform, not a fixed one.
        if (kept)
            QCOMPARE(d->entry(4)->input->platform, platform);
    }

    // A chunk handed back by another runner is freed by the runner that made
    // it, when that one takes its chunks back; chunks of no runner, or of
    // the caller's own slot, go at once; what a runner left behind goes with
    // the processor.
    void chunksAreFreedByTheRunnerThatMadeThem()
    {
        // There is no world here, since no area runs; only the chunk hand-off between runner slots
        // 0 to 2 is tested.
        auto processor = std::make_unique<AreaProcessor>(nullptr, nullptr, ConversionOptions());
        processor->reserveRunners(3);
        std::atomic<QThread*> freedOn {nullptr};
        std::atomic<QThread*> ownFreedOn {nullptr};
        std::atomic<QThread*> leftFreedOn {nullptr};
        std::atomic<bool> heldUntilTakenBack {false};
        QSemaphore made, handedBack;
        Chunk* chunk = nullptr;
        QThread* thisThread = QThread::currentThread();

        // Runner 0 makes the chunk, then waits until runner 1 has handed it back.
        // heldUntilTakenBack records whether the chunk was still alive at that moment, that is,
        // whether the handback only queued it.
        std::unique_ptr<QThread> maker(QThread::create([&]() {
            processor->bindRunner(0);
            chunk = new FreedOnChunk(&freedOn);
            made.release();
            handedBack.acquire();
            heldUntilTakenBack.store(freedOn.load() == nullptr);
            // Frees the chunks queued for runner 0, on this thread. freedOn must therefore equal
            // the maker thread.
            processor->takeBackChunks();
            processor->disposeChunk(new FreedOnChunk(&ownFreedOn), 0); // its own: at once
            processor->unbindRunner();
        }));
        // Runner 1 returns the chunk to slot 0, then gives a new chunk to slot 2, which no thread
        // ever binds. handedBack is released only after both calls, so the maker's check follows
        // them.
        std::unique_ptr<QThread> other(QThread::create([&]() {
            processor->bindRunner(1);
            made.acquire();
            processor->disposeChunk(chunk, 0);
            // Handed to runner 2, which never takes it back.
            processor->disposeChunk(new FreedOnChunk(&leftFreedOn), 2);
            handedBack.release();
            processor->unbindRunner();
        }));
        maker->start();
        other->start();
        QVERIFY(maker->wait(10000));
        QVERIFY(other->wait(10000));
        QVERIFY(heldUntilTakenBack.load());
        QCOMPARE(freedOn.load(), maker.get());
        QCOMPARE(ownFreedOn.load(), maker.get());
        // Slot 2 never takes its chunks back, so its chunk is still alive after both threads have
        // ended.
        QCOMPARE(leftFreedOn.load(), static_cast<QThread*>(nullptr));

        std::atomic<QThread*> unboundFreedOn {nullptr};
        // The test thread has bound no runner, so the chunk is freed at once on this thread, even
        // though slot 1 is named.
        processor->disposeChunk(new FreedOnChunk(&unboundFreedOn), 1); // not a runner: at once
        QCOMPARE(unboundFreedOn.load(), thisThread);
        // Destroying the processor frees what slot 2 left behind, on the destroying thread.
        processor.reset();
        QCOMPARE(leftFreedOn.load(), thisThread);
    }

    void cleanStartsNoScripts()
    {
        // No main.lua: a context would fail to start and say so. Clean must
        // not make one; it only collects where one exists.
        MemoryWorld world(0);
        // Records cover x and z from -2 to 1, the 4 x 4 grid of makeArea(-1, 1, -1, 1).
        const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "full")));
        for (int x = -2; x <= 1; ++x)
            for (int z = -2; z <= 1; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
        vxltest::LogCapture capture;
        AreaProcessor processor(&world, nullptr, ConversionOptions());
        Owner owner(&processor);
        AreaDelegator d(makeArea(-1, 1, -1, 1), 4, 1.0, 1, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CLEAN});
        QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
        QVERIFY(!capture.contains(QStringLiteral("Converter script failed to start!")));
        // With no Convert stage and no main.lua, no context exists at the end.
        QCOMPARE(AreaProcessor::liveContextCount(), 0);
        for (int i = 0; i < d.width * d.height; ++i) {
            // Every cell reaches state 6 after Clean with its parsed chunk freed. No chunk counts
            // as finished, because nothing was converted.
            QCOMPARE(d.state(i), qint8(6));
            QVERIFY(!d.entry(i)->input);
        }
        QCOMPARE(owner.chunksFinished, 0);
    }

    void abortWhileTheFirstReadBlocks()
    {
        MemoryWorld world(0);
        const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "full")));
        // Records cover the whole 6 x 6 grid of makeArea(0, 4, 0, 4), from -1 to 4 on each axis.
        for (int x = -1; x <= 4; ++x)
            for (int z = -1; z <= 4; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
        // The first read blocks until firstReadRelease is released, and firstReadStarted signals
        // that it has begun.
        world.holdFirstRead = true;
        ConversionOptions options;
        options.entities = false; // one read per chunk
        AreaProcessor processor(&world, nullptr, options);
        Owner owner(&processor);
        AreaDelegator d(makeArea(0, 4, 0, 4), 8, 1.0, 0, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CLEAN});
        // direct watches the processor's own finished signal, and spy the owner's areaEnded. The
        // first must stay silent while the blocked Load is still running.
        QSignalSpy direct(&processor, &AreaProcessor::finished);
        QSignalSpy spy(&owner, &Owner::areaEnded);
        AreaDelegator* area = &d;
        // The call is queued, so processArea starts later and not inside invokeMethod.
        QVERIFY(QMetaObject::invokeMethod(&processor, "processArea", Qt::QueuedConnection,
                                          Q_ARG(AreaDelegator*, area)));
        QVERIFY(world.firstReadStarted.tryAcquire(1, 30000));
        // Stops while the only read is blocked. The processor still counts as running until that
        // Load task returns.
        processor.abort();
        QVERIFY(processor.isRunning());
        QCOMPARE(direct.count(), 0); // the running Load holds the end back
        world.firstReadRelease.release();
        QVERIFY(spy.wait(30000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<ErrorStatus>(), ErrorStatus(0, QStringLiteral("Conversion Stopped")));
        QVERIFY(!processor.isRunning());
        int loaded = 0;
        // Only the cell whose read was blocked reached state 2; the rest stayed at 0. Exactly one
        // read happened, so no task started after the stop.
        for (int i = 0; i < d.width * d.height; ++i) {
            if (d.state(i) == 2)
                ++loaded;
            else
                QCOMPARE(d.state(i), qint8(0));
        }
        QCOMPARE(loaded, 1);
        QCOMPARE(world.reads.load(), 1);
        QCOMPARE(d.inFlight.load(), 0);
        // Handles any late queued events, then checks that no second end arrived.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
    }

    void deletedWhileAnAreaRuns()
    {
        // The owner goes away mid-area (the program closes): the processor
        // stops its area, waits for its tasks and goes without a trace.
        MemoryWorld world(0);
        // fillAll(0, 8) gives 100 records. With entities on by default, each present chunk takes
        // two reads, so a full area would make 200.
        fillAll(world, 0, 8);
        QSemaphore midway;
        // Called on each read with its number; the 20th read signals that the area is under way.
        world.onRead = [&midway](int n) {
            if (n == 20)
                midway.release();
        };
        auto processor = std::make_unique<AreaProcessor>(&world, nullptr, ConversionOptions());
        AreaDelegator d(makeArea(0, 8, 0, 8), 8, 1.0, 0, 0);
        addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
        AreaDelegator* area = &d;
        QMetaObject::invokeMethod(processor.get(), "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, area));
        QVERIFY(midway.tryAcquire(1, 30000));
        // Destroying the processor mid-area must stop it and wait for its tasks. Afterwards no
        // context is left, and fewer than 200 reads show that the area did not run to its end.
        processor.reset();
        QCOMPARE(AreaProcessor::liveContextCount(), 0);
        QVERIFY(world.reads.load() < 200);
    }

    void stopOfOneProcessorLeavesAnotherAlone()
    {
        const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "full")));
        MemoryWorld worldA(0), worldB(0);
        for (int x = -1; x <= 8; ++x) {
            for (int z = -1; z <= 8; ++z) {
                worldA.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
                worldB.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
            }
        }
        AreaProcessor a(&worldA, nullptr, ConversionOptions());
        AreaProcessor b(&worldB, nullptr, ConversionOptions());
        Owner ownerA(&a), ownerB(&b);
        AreaDelegator da(makeArea(0, 8, 0, 8), 8, 1.0, 0, 0);
        // db differs from da only in its last two constructor arguments, so the two areas are
        // scheduled differently.
        AreaDelegator db(makeArea(0, 8, 0, 8), 8, 1.0, 1, 2);
        addStages(da, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
        addStages(db, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
        // B stops A while B is in the middle of its own area.
        worldB.onRead = [&a](int n) {
            if (n == 30)
                a.abort();
        };
        QSignalSpy spyA(&ownerA, &Owner::areaEnded);
        QSignalSpy spyB(&ownerB, &Owner::areaEnded);
        AreaDelegator* pa = &da;
        AreaDelegator* pb = &db;
        QMetaObject::invokeMethod(&b, "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, pb));
        QMetaObject::invokeMethod(&a, "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, pa));
        QTRY_VERIFY_WITH_TIMEOUT(spyA.count() == 1 && spyB.count() == 1, 60000);
        // B must not notice A's stop. It finishes normally with all 64 chunks, and every cell of
        // its 10 x 10 grid is at state 8.
        QCOMPARE(spyB.at(0).at(0).value<ErrorStatus>(), ErrorStatus(1, QString()));
        QCOMPARE(ownerB.chunksFinished, 64);
        QCOMPARE(db.gridBytes(), QByteArray(100, char(8)));
        const ErrorStatus sa = spyA.at(0).at(0).value<ErrorStatus>();
        // A may have been done already when B stopped it (it is the same size).
        if (sa.code == 0)
            QCOMPARE(sa.message, QStringLiteral("Conversion Stopped"));
        else
            QCOMPARE(ownerA.chunksFinished, 64);
    }

    void scriptHostsCloseWithTheirProcessor()
    {
        QVERIFY(vxltest::writeFile(scripts + "/main.lua", "function ConvertChunk(chunk, context) return nil end\n"));
        const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "full")));
        MemoryWorld world(0);
        // A 5 x 5 grid around the 3 x 3 area, so each round finishes 9 chunks.
        for (int x = -1; x <= 3; ++x)
            for (int z = -1; z <= 3; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
        vxltest::LogCapture capture;
        // Twenty rounds with alternating wait modes, each making a fresh processor. Contexts must
        // exist after the area and be gone once the processor is destroyed.
        for (int round = 0; round < 20; ++round) {
            auto processor = std::make_unique<AreaProcessor>(&world, nullptr, ConversionOptions());
            Owner owner(processor.get());
            processor->owner = &owner;
            processor->waitMode.store(round % 2 ? AreaProcessor::WakeOnChange : AreaProcessor::Polling);
            AreaDelegator d(makeArea(0, 3, 0, 3), 4, 1.0, 0, 0);
            addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
            QCOMPARE(owner.run(processor.get(), &d), ErrorStatus(1, QString()));
            QCOMPARE(owner.chunksFinished, 9);
            QVERIFY(AreaProcessor::liveContextCount() > 0);
            processor.reset();
            QCOMPARE(AreaProcessor::liveContextCount(), 0);
        }
        // No warning from Qt's thread storage may appear in the log during any of the rounds.
        QVERIFY(!capture.contains(QStringLiteral("QThreadStorage")));
        QVERIFY(!capture.contains(QStringLiteral("Converter script failed to start!")));
    }

    // Closing the processor tears every pool thread's script host down on
    // that thread, all at the same time.
    void scriptHostsCloseTogetherOnTheirThreads()
    {
        // From here on, hosts come from MeetingHost::make, which needs no main.lua; init has
        // removed it.
        LuaScriptHost::setFactory(&MeetingHost::make);
        MemoryWorld world(0);
        fillAll(world, 0, 6);
        ConversionOptions options;
        options.entities = false;
        {
            AreaProcessor processor(&world, nullptr, options);
            // Four pool threads, so several hosts exist and must meet when they close.
            processor.pool->setMaxThreadCount(4);
            Owner owner(&processor);
            processor.owner = &owner;
            AreaDelegator d(makeArea(0, 6, 0, 6), 4, 1.0, 0, 0);
            addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
            QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
            QCOMPARE(owner.chunksFinished, 36);
        }
        // Registers the scripting converters again, as initTestCase did, once the processor is
        // gone.
        registerScriptingConverters();
        std::lock_guard<std::mutex> lock(MeetingHost::mutex);
        // At least two hosts are needed for the meeting to mean anything. met == made shows every
        // teardown overlapped the others, and otherThread == 0 shows each ran on its own maker's
        // thread.
        QVERIFY(MeetingHost::made >= 2);
        QCOMPARE(MeetingHost::closing, MeetingHost::made);
        QCOMPARE(MeetingHost::met, MeetingHost::made);
        QCOMPARE(MeetingHost::otherThread, 0);
        QCOMPARE(AreaProcessor::liveContextCount(), 0);
    }

    void idleRunnersMakeTheirScriptHostsEarly()
    {
        // While the first read holds every other chunk back, the runners
        // that wait make their script hosts; nothing has been converted yet.
        QVERIFY(vxltest::writeFile(scripts + "/main.lua", "function ConvertChunk(chunk, context) return nil end\n"));
        MemoryWorld world(0);
        // 16 records for the 4 x 4 grid and 4 chunks to convert. The first read blocks all the
        // others.
        fillAll(world, 0, 2);
        world.holdFirstRead = true;
        ConversionOptions options;
        options.entities = false;
        vxltest::LogCapture capture;
        {
            AreaProcessor processor(&world, nullptr, options);
            processor.pool->setMaxThreadCount(3);
            Owner owner(&processor);
            processor.owner = &owner;
            AreaDelegator d(makeArea(0, 2, 0, 2), 4, 1.0, 0, 0);
            addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
            QSignalSpy spy(&owner, &Owner::areaEnded);
            AreaDelegator* area = &d;
            QVERIFY(QMetaObject::invokeMethod(&processor, "processArea", Qt::QueuedConnection,
                                              Q_ARG(AreaDelegator*, area)));
            QVERIFY(world.firstReadStarted.tryAcquire(1, 30000));
            // A context appears while the first read is held, and the read count is still 1, so
            // hosts are made before any chunk reaches Convert.
            QTRY_VERIFY_WITH_TIMEOUT(AreaProcessor::liveContextCount() >= 1, 30000);
            QCOMPARE(world.reads.load(), 1);
            QCOMPARE(owner.chunksFinished, 0);
            world.firstReadRelease.release();
            QVERIFY(spy.wait(30000));
            QCOMPARE(spy.at(0).at(0).value<ErrorStatus>(), ErrorStatus(1, QString()));
            QCOMPARE(owner.chunksFinished, 4);
            // At most one context per pool thread, and there are 3 threads.
            QVERIFY(AreaProcessor::liveContextCount() <= 3);
        }
        QCOMPARE(AreaProcessor::liveContextCount(), 0);
        QVERIFY(!capture.contains(QStringLiteral("Converter script failed to start!")));
    }

    // A processor that goes leaves its pool threads to the next one, however
    // its area ended: the next runs a whole area on the same threads, with
    // script hosts of its own (the first one's are closed).
    void nextProcessorRunsOnTheSameThreads_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << "finished";
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("deleted while running") << "deleted";
        QTest::newRow("scripts failed to start") << "scripts failed";
    }
    void nextProcessorRunsOnTheSameThreads()
    {
        QFETCH(QString, end);
        const bool scriptsFail = end == QLatin1String("scripts failed");
        // The "scripts failed" row writes a main.lua that cannot compile, so the first processor
        // runs without working script hosts.
        QVERIFY(vxltest::writeFile(scripts + "/main.lua", scriptsFail ? QByteArray("function ConvertChunk(\n")
                                                                        : QByteArray(kNilScript)));
        const int globalThreads = QThreadPool::globalInstance()->maxThreadCount();
        // The global pool is limited to three threads for this test and restored by the scope
        // guard whenever the test returns.
        QThreadPool::globalInstance()->setMaxThreadCount(3);
        const auto restore = qScopeGuard([globalThreads] { QThreadPool::globalInstance()->setMaxThreadCount(globalThreads); });
        // Each data row gets a new mark, so threads stamped by an earlier row do not pass the
        // second processor's check.
        static int row = 0;
        const int mark = ++row;
        ConversionOptions options;
        options.entities = false; // one read per chunk

        // The first processor: every one of its three pool threads reads
        // (the first reads wait for each other) and is marked.
        QThreadPool* firstPool = nullptr;
        {
            MemoryWorld world(0);
            fillAll(world, 0, 6);
            std::mutex mutex;
            std::condition_variable met;
            QSet<QThread*> readers;
            QSemaphore midway;
            auto processor = std::make_unique<AreaProcessor>(&world, nullptr, options);
            firstPool = processor->pool;
            // Every reader stamps its thread and waits up to 30 seconds until three distinct
            // threads have read. All three pool threads of the first processor must take part
            // before any of them goes on.
            world.onRead = [&](int n) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    t_poolMark = mark;
                    readers.insert(QThread::currentThread());
                    met.notify_all();
                    met.wait_for(lock, std::chrono::seconds(30), [&] { return readers.size() >= 3; });
                }
                // In the stopped row, read 20 stops the area. In every row, read 20 also releases
                // midway, which the deleted row waits for.
                if (n == 20 && end == QLatin1String("stopped"))
                    processor->abort();
                if (n == 20)
                    midway.release();
            };
            Owner owner(processor.get());
            processor->owner = &owner;
            AreaDelegator d(makeArea(0, 6, 0, 6), 8, 1.0, 0, 0);
            addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
            // Reads side by side, so that every thread reads.
            for (StageInfo& info : d.stages)
                if (info.stage == STAGE_LOAD)
                    info.kind = STAGE_PLAIN;
            // In the deleted row, the processor is destroyed while its area is still running,
            // without waiting for the area to end.
            if (end == QLatin1String("deleted")) {
                AreaDelegator* area = &d;
                QMetaObject::invokeMethod(processor.get(), "processArea", Qt::QueuedConnection,
                                          Q_ARG(AreaDelegator*, area));
                QVERIFY(midway.tryAcquire(1, 30000));
                processor.reset();
            } else {
                const ErrorStatus status = owner.run(processor.get(), &d);
                if (end == QLatin1String("stopped")) {
                    QCOMPARE(status, ErrorStatus(0, QStringLiteral("Conversion Stopped")));
                    QVERIFY(owner.chunksFinished < 36);
                } else {
                    QCOMPARE(status, ErrorStatus(1, QString()));
                    QCOMPARE(owner.chunksFinished, 36);
                    QVERIFY(AreaProcessor::liveContextCount() > 0);
                }
                processor.reset();
            }
            // Checks that all three threads read in every row, including the stopped and deleted
            // ones.
            QCOMPARE(readers.size(), 3);
        }
        QCOMPARE(AreaProcessor::liveContextCount(), 0);

        // The second one, with scripts that start.
        QVERIFY(vxltest::writeFile(scripts + "/main.lua", kNilScript));
        vxltest::LogCapture capture;
        MemoryWorld world(0);
        fillAll(world, 0, 6);
        std::atomic<int> unmarked {0};
        // Counts reads on threads this row's first processor never stamped. Zero means the second
        // processor ran only on the reused threads.
        world.onRead = [&](int) {
            if (t_poolMark != mark)
                unmarked.fetch_add(1);
        };
        {
            AreaProcessor processor(&world, nullptr, options);
            // The second processor gets the same pool object the first one used.
            QCOMPARE(processor.pool, firstPool);
            Owner owner(&processor);
            processor.owner = &owner;
            AreaDelegator d(makeArea(0, 6, 0, 6), 8, 1.0, 0, 0);
            addStages(d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
            QCOMPARE(owner.run(&processor, &d), ErrorStatus(1, QString()));
            QCOMPARE(owner.chunksFinished, 36);
            // All 64 cells reach state 8 and no task is alive when the run ends. One read per cell
            // gives the 64 reads checked below.
            QCOMPARE(d.gridBytes(), QByteArray(64, char(8)));
            QCOMPARE(processor.tasksAlive(), 0);
            QVERIFY(AreaProcessor::liveContextCount() > 0);
        }
        QCOMPARE(world.reads.load(), 64);
        QCOMPARE(unmarked.load(), 0);
        QCOMPARE(AreaProcessor::liveContextCount(), 0);
        QVERIFY(!capture.contains(QStringLiteral("Converter script failed to start!")));
    }

    void abortStress()
    {
        // Stops at random points: before the start, from a pool thread in the
        // middle of a read, from the owner after some chunk. Every area ends
        // with exactly one finished; the sanitizer build watches memory.
        const QByteArray record = regionRecord(2, zlibBytes(javaChunkNbt(3465, "full", 2)));
        MemoryWorld world(0);
        for (int x = -1; x <= 4; ++x)
            for (int z = -1; z <= 4; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), record);
        AreaProcessor processor(&world, nullptr, ConversionOptions());
        Owner owner(&processor);
        // A fixed seed makes every round repeat exactly, and the failure message prints the drawn
        // values.
        QRandomGenerator rng(20261212);
        int stopped = 0;
        for (int round = 0; round < 1000; ++round) {
            // Clears any stop left from the previous round, including one requested before that
            // round's start.
            processor.clearAbort();
            processor.waitMode.store(round % 2 ? AreaProcessor::WakeOnChange : AreaProcessor::Polling);
            const int kind = int(rng.bounded(3));
            const int at = int(rng.bounded(40));
            // Read numbers restart at 0 each round, so at counts the reads of this round only.
            world.reads.store(0);
            world.onRead = nullptr;
            owner.onChunk = nullptr;
            if (kind == 1)
                world.onRead = [&processor, at](int n) {
                    if (n == at)
                        processor.abort();
                };
            else if (kind == 2)
                owner.onChunk = [&processor, at](int n) {
                    // Maps at into the range 1 to 16, the number of chunks in the 4 x 4 area. At
                    // 37, for example, the stop comes after the 6th finished chunk.
                    if (n == at % 16 + 1)
                        processor.abort();
                };
            // The second and fourth arguments are drawn at random; they are printed on failure as
            // max and mode.
            auto d = std::make_unique<AreaDelegator>(makeArea(0, 4, 0, 4), 1 + int(rng.bounded(8)), 1.0,
                                                     int(rng.bounded(3)), 0);
            addStages(*d, {STAGE_LOAD, STAGE_PARSE, STAGE_CONVERT, STAGE_CLEAN});
            // A stop requested before processArea runs; the area must still end exactly once.
            if (kind == 0)
                processor.abort();
            QSignalSpy spy(&owner, &Owner::areaEnded);
            AreaDelegator* area = d.get();
            QMetaObject::invokeMethod(&processor, "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, area));
            QVERIFY2(spy.wait(30000), qPrintable(QStringLiteral("round %1 kind %2 at %3 max %4 mode %5 grid %6")
                                                      .arg(round).arg(kind).arg(at).arg(d->maxTasks).arg(d->orderMode)
                                                      .arg(QString::fromLatin1(d->gridBytes().toHex()))));
            QCOMPARE(spy.count(), 1);
            const ErrorStatus status = spy.at(0).at(0).value<ErrorStatus>();
            if (status.code == 0) {
                QCOMPARE(status.message, QStringLiteral("Conversion Stopped"));
                ++stopped;
            }
            // Whatever the outcome, no task may outlive the area, and inFlight must not drop below
            // zero.
            QCOMPARE(processor.tasksAlive(), 0);
            QCOMPARE(d->inFlight.load() >= 0, true);
            // Chunk events queued before the stop still reach the owner:
            // let them arrive before the area goes.
            QCoreApplication::processEvents();
            QCOMPARE(spy.count(), 1);
        }
        world.onRead = nullptr;
        owner.onChunk = nullptr;
        // Most rounds must end stopped. Kind 0 stops before the start, and the drawn read or chunk
        // numbers are mostly reached before the area finishes.
        QVERIFY(stopped > 600);
    }
};

} // namespace tst_areaprocessor

VXL_TEST_MAIN(tst_areaprocessor::TestAreaProcessor)
#include "tst_areaprocessor.moc"
