#include "testsupport.h"
#include "testzip.h"
#include "world/javaworld.h"

#include <QImage>
#include <QProcess>
#include <QThread>

// level.dat files here are written and read by python3 on its own, so the
// summary is checked against NBT that our writer never touched.

namespace {

// Writes a level.dat: a root compound holding "Data" with the given
// (name, type id, value) entries; gzip unless told otherwise.
const char* kWriteLevel = R"(
import gzip, json, struct, sys
path, level, packing = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
def s(t): b = t.encode(); return struct.pack('>H', len(b)) + b
def payload(t, v):
    return {1: lambda: struct.pack('>b', v), 3: lambda: struct.pack('>i', v),
            4: lambda: struct.pack('>q', v), 8: lambda: s(v)}[t]()
body = b''.join(bytes([t]) + s(n) + payload(t, v) for n, t, v in level['data'])
inner = (b'\x0a' + s('Data') + body + b'\x00') if level['hasData'] else b''
nbt = b'\x0a' + s('') + inner + b'\x00'
out = {'gzip': lambda: gzip.compress(nbt), 'plain': lambda: nbt,
       'truncated': lambda: gzip.compress(nbt)[:-12], 'garbage': lambda: b'\x1f\x8bnot gzip at all'}[packing]()
open(path, 'wb').write(out)
)";

// Prints the summary fields of a real level.dat as "key=value" lines.
const char* kReadLevel = R"(
import gzip, struct, sys
d = gzip.decompress(open(sys.argv[1], 'rb').read())
p = 0
def take(n):
    global p; b = d[p:p+n]; p += n; return b
def st(): n = struct.unpack('>H', take(2))[0]; return take(n).decode('utf-8')
def val(t):
    if t == 1: return struct.unpack('>b', take(1))[0]
    if t == 2: return struct.unpack('>h', take(2))[0]
    if t == 3: return struct.unpack('>i', take(4))[0]
    if t == 4: return struct.unpack('>q', take(8))[0]
    if t == 5: return take(4)
    if t == 6: return take(8)
    if t == 7: n = struct.unpack('>i', take(4))[0]; return take(n)
    if t == 8: return st()
    if t == 9:
        et = take(1)[0]; n = struct.unpack('>i', take(4))[0]; return [val(et) for _ in range(n)]
    if t == 10:
        r = {}
        while True:
            ct = take(1)[0]
            if ct == 0: return r
            key = st(); r[key] = (ct, val(ct))
    if t == 11: n = struct.unpack('>i', take(4))[0]; return take(4 * n)
    if t == 12: n = struct.unpack('>i', take(4))[0]; return take(8 * n)
assert take(1)[0] == 10; st()
data = val(10)['Data'][1]
for k in ['LevelName', 'SpawnX', 'SpawnZ', 'LastPlayed', 'Time', 'DataVersion', 'GameType', 'Difficulty', 'allowCommands']:
    if k in data: print('%s=%s' % (k, data[k][1]))
)";

bool writeLevel(const QString& folder, const QByteArray& levelJson, const QString& packing)
{
    QProcess py;
    py.start(vxltest::python3(), {QStringLiteral("-c"), QString::fromLatin1(kWriteLevel),
                                         folder + QStringLiteral("/level.dat"), QString::fromUtf8(levelJson), packing});
    return py.waitForFinished(30000) && py.exitCode() == 0;
}

void writeIcon(const QString& folder)
{
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(10, 200, 30));
    QVERIFY(icon.save(folder + QStringLiteral("/icon.png")));
}

const QByteArray kFull = R"({"hasData": true, "data": [
    ["LevelName", 8, "Hällo"], ["SpawnX", 3, -120], ["SpawnZ", 3, 77], ["LastPlayed", 4, 1700000000123],
    ["Time", 4, 98765432101], ["DataVersion", 3, 3837], ["GameType", 3, 3], ["Difficulty", 1, 2],
    ["allowCommands", 1, 1]]})";

} // namespace

class TestJavaWorldSummary : public QObject
{
    Q_OBJECT
private slots:
    void readsLevelDat()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(writeLevel(dir, kFull, QStringLiteral("gzip")));
        const WorldSummary s = JavaWorld::readSummary(dir);
        QCOMPARE(s.name, QStringLiteral("Hällo"));
        QCOMPARE(s.spawnX, -120);
        QCOMPARE(s.spawnZ, 77);
        QCOMPARE(s.lastPlayed, Q_INT64_C(1700000000123));
        QCOMPARE(s.currentTick, Q_INT64_C(98765432101));
        QCOMPARE(s.version, 3837);
        QCOMPARE(s.gameMode, QStringLiteral("Spectator"));
        QCOMPARE(s.difficulty, QStringLiteral("Normal"));
        QVERIFY(s.commandsEnabled);
        QVERIFY(s.icon.isNull());

        // An existing world fills its summary when it is opened; a new one does not.
        QCOMPARE(JavaWorld(dir, false).summary.name, QStringLiteral("Hällo"));
        QVERIFY(JavaWorld(dir, true).summary.name.isEmpty());
    }

    void fieldValuesAndTypes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("gameMode");
        QTest::addColumn<QString>("difficulty");
        QTest::addColumn<int>("spawnX");
        QTest::newRow("game type 4") << QByteArray(R"([["GameType", 3, 4]])") << "-" << "-" << 0;
        QTest::newRow("game type 0") << QByteArray(R"([["GameType", 3, 0]])") << "Survival" << "-" << 0;
        QTest::newRow("difficulty 3, 4")
            << QByteArray(R"([["Difficulty", 1, 3], ["Difficulty", 1, 4]])") << "-" << "-" << 0; // last one counts
        QTest::newRow("difficulty 0") << QByteArray(R"([["Difficulty", 1, 0]])") << "-" << "Peaceful" << 0;
        QTest::newRow("wrong types are skipped")
            << QByteArray(R"([["GameType", 1, 1], ["Difficulty", 3, 1], ["SpawnX", 4, 5]])") << "-" << "-" << 0;
        QTest::newRow("negative game type") << QByteArray(R"([["GameType", 3, -1], ["SpawnX", 3, 5]])") << "-" << "-" << 5;
    }

    void fieldValuesAndTypes()
    {
        QFETCH(QByteArray, data);
        const QString dir = vxltest::makeTempDir();
        QVERIFY(writeLevel(dir, "{\"hasData\": true, \"data\": " + data + "}", QStringLiteral("gzip")));
        const WorldSummary s = JavaWorld::readSummary(dir);
        QTEST(s.gameMode, "gameMode");
        QTEST(s.difficulty, "difficulty");
        QTEST(s.spawnX, "spawnX");
    }

    void unreadableLevelDatKeepsDefaultsAndIcon_data()
    {
        QTest::addColumn<QString>("packing");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("name");
        QTest::newRow("no level.dat") << QString() << true << QString();
        QTest::newRow("uncompressed") << "plain" << true << "Hällo"; // only gzip is inflated; plain NBT reads as is
        QTest::newRow("truncated gzip") << "truncated" << true << QString();
        QTest::newRow("not gzip after the magic") << "garbage" << true << QString();
        QTest::newRow("no Data compound") << "gzip" << false << QString();
    }

    void unreadableLevelDatKeepsDefaultsAndIcon()
    {
        QFETCH(QString, packing);
        QFETCH(bool, hasData);
        QFETCH(QString, name);
        const QString dir = vxltest::makeTempDir();
        writeIcon(dir);
        if (!packing.isEmpty()) {
            QByteArray level = kFull;
            if (!hasData)
                level.replace("\"hasData\": true", "\"hasData\": false");
            QVERIFY(writeLevel(dir, level, packing));
        }
        const WorldSummary s = JavaWorld::readSummary(dir);
        QCOMPARE(s.name, name);
        if (name.isEmpty()) {
            QCOMPARE(s.gameMode, QStringLiteral("-"));
            QCOMPARE(s.difficulty, QStringLiteral("-"));
            QCOMPARE(s.version, 0);
            QCOMPARE(s.lastPlayed, qint64(0));
            QVERIFY(!s.commandsEnabled);
        }
        QCOMPARE(s.icon.size(), QSize(64, 64));
        QCOMPARE(QColor(s.icon.pixel(5, 5)), QColor(10, 200, 30));
    }

    void readsOnAWorkerThreadWithIcon()
    {
        const QString dir = vxltest::makeTempDir();
        writeIcon(dir);
        QVERIFY(writeLevel(dir, kFull, QStringLiteral("gzip")));
        WorldSummary s;
        QThread* worker = QThread::create([&] { s = JavaWorld::readSummary(dir); });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(s.name, QStringLiteral("Hällo"));
        QVERIFY(!s.icon.isNull());
        QCOMPARE(s.icon.size(), QSize(64, 64));
    }

    void realWorlds_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::newRow("1.12.2") << "JAVA_1_12_2.zip";
        QTest::newRow("1.20.5") << "JAVA_1_20_5.zip";
    }

    void realWorlds()
    {
        VXL_REQUIRE_TESTDATA(data);
        QFETCH(QString, zip);
        const QString dir = vxltest::makeTempDir(QStringLiteral("real"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/") + zip, dir, &why), qPrintable(why));
        QProcess py;
        py.start(vxltest::python3(),
                 {QStringLiteral("-c"), QString::fromLatin1(kReadLevel), dir + QStringLiteral("/level.dat")});
        QVERIFY(py.waitForFinished(30000) && py.exitCode() == 0);
        QMap<QString, QString> expected;
        for (const QByteArray& line : py.readAllStandardOutput().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                expected.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        QVERIFY(expected.contains(QStringLiteral("LevelName")));
        QVERIFY(expected.contains(QStringLiteral("DataVersion")));

        const WorldSummary s = JavaWorld::readSummary(dir);
        QCOMPARE(s.name, expected.value(QStringLiteral("LevelName")));
        QCOMPARE(s.version, expected.value(QStringLiteral("DataVersion")).toInt());
        QCOMPARE(s.spawnX, expected.value(QStringLiteral("SpawnX")).toInt());
        QCOMPARE(s.spawnZ, expected.value(QStringLiteral("SpawnZ")).toInt());
        QCOMPARE(s.lastPlayed, expected.value(QStringLiteral("LastPlayed")).toLongLong());
        QCOMPARE(s.currentTick, expected.value(QStringLiteral("Time")).toLongLong());
        QCOMPARE(s.gameMode, WorldSummary::gameModeName(expected.value(QStringLiteral("GameType")).toInt()));
        QCOMPARE(s.difficulty, WorldSummary::difficultyName(expected.value(QStringLiteral("Difficulty")).toInt()));
        QCOMPARE(s.commandsEnabled, expected.value(QStringLiteral("allowCommands")).toInt() != 0);
        QVERIFY(!s.icon.isNull());
    }
};

VXL_TEST_MAIN(TestJavaWorldSummary)
#include "tst_javaworldsummary.moc"
