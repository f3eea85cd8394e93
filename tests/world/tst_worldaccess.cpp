#include "testsupport.h"
#include "world/readynotifier.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"
#include "world/worldsummary.h"

#include <QSignalSpy>
#include <QThread>

using Kind = VirtualWorldPath::Kind;
using Folder = VirtualWorldPath::RegionFolder;

Q_DECLARE_METATYPE(VirtualWorldPath::Kind)

// A world that stores plain paths in memory: enough to check the base class.
class MemoryWorld : public WorldAccess
{
public:
    explicit MemoryWorld(const QString& folder) : WorldAccess(folder, BEDROCK) {}
    QByteArray readFile(const QString& p) override { return m_files.value(p); }
    bool writeFile(const QString& p, const QByteArray& d, bool create) override
    {
        if (!create && !m_files.contains(p))
            return false;
        m_files.insert(p, d);
        return true;
    }
    bool removeFile(const QString& p) override
    {
        m_files.remove(p);
        return true;
    }
    void setSuspended(bool s) override { suspended = s; }
    QStringList* listFiles() override
    {
        if (!fileList)
            fileList = new QStringList;
        *fileList = m_files.keys();
        return fileList;
    }

private:
    QMap<QString, QByteArray> m_files;
};

class TestWorldAccess : public QObject
{
    Q_OBJECT
private slots:
    void parsesVirtualPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("key");

        QTest::newRow("overworld bundle") << ":DB/:CHUNK/0,-1,5" << Kind::ChunkBundle << 0 << -1 << 5 << QString() << QByteArray();
        QTest::newRow("nether bundle") << ":DB/:CHUNK/1,3,-4" << Kind::ChunkBundle << 1 << 3 << -4 << QString() << QByteArray();
        QTest::newRow("bundle, missing and bad parts read 0") << ":DB/:CHUNK/2,x" << Kind::ChunkBundle << 2 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("record key") << ":DB/7e6c6f63616c5f706c61796572" << Kind::DatabaseRecord << 0 << 0 << 0 << QString() << QByteArray("~local_player");
        QTest::newRow("record key, upper case") << ":DB/7E6C" << Kind::DatabaseRecord << 0 << 0 << 0 << QString() << QByteArray("~l");
        QTest::newRow("empty key") << ":DB/" << Kind::DatabaseRecord << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("odd hex") << ":DB/7e6" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("not hex") << ":DB/zz" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("java nether chunk") << "DIM-1/region/r.0.0.mca/:CHUNK/5,6" << Kind::RegionChunk << 0 << 5 << 6 << "DIM-1/region/r.0.0.mca" << QByteArray();
        QTest::newRow("console nether chunk") << "DIM-1r.0.0.mcr/:CHUNK/5,6" << Kind::RegionChunk << 0 << 5 << 6 << "DIM-1r.0.0.mcr" << QByteArray();
        QTest::newRow("local x out of range") << "region/r.0.0.mca/:CHUNK/32,0" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("negative local") << "region/r.0.0.mca/:CHUNK/-1,0" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("chunk without coordinates") << "region/r.0.0.mca/:CHUNK/" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("region outside the folder") << "../r.0.0.mca/:CHUNK/0,0" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("absolute region") << "/tmp/r.0.0.mca/:CHUNK/0,0" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("plain") << "level.dat" << Kind::PlainFile << 0 << 0 << 0 << "level.dat" << QByteArray();
        QTest::newRow("plain in folder") << "db/CURRENT" << Kind::PlainFile << 0 << 0 << 0 << "db/CURRENT" << QByteArray();
        QTest::newRow("absolute") << "/etc/passwd" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("backslash absolute") << "\\x\\y" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("drive") << "C:/x" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("dot dot") << "data/../../x" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("dot dot, backslash") << "data\\..\\..\\x" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("backslash after a dot") << "./\\x" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("region, backslash after a dot") << "./\\r.0.0.mca/:CHUNK/0,0" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("folder itself") << "./" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("empty") << "" << Kind::Invalid << 0 << 0 << 0 << QString() << QByteArray();
        QTest::newRow("region spelt oddly") << "entities/.//r.0.0.mca/:CHUNK/1,2" << Kind::RegionChunk << 0 << 1 << 2 << "entities/r.0.0.mca" << QByteArray();
        QTest::newRow("plain spelt oddly") << "./data//map_0.dat" << Kind::PlainFile << 0 << 0 << 0 << "data/map_0.dat" << QByteArray();
        QTest::newRow("dots inside a name") << "data/..map" << Kind::PlainFile << 0 << 0 << 0 << "data/..map" << QByteArray();
    }

    void parsesVirtualPaths()
    {
        QFETCH(QString, path);
        QFETCH(Kind, kind);
        const VirtualWorldPath p = VirtualWorldPath::parse(path);
        QCOMPARE(p.kind(), kind);
        if (kind == Kind::ChunkBundle) {
            QTEST(p.dimension(), "dimension");
            QTEST(p.x(), "x");
            QTEST(p.z(), "z");
        } else if (kind == Kind::RegionChunk) {
            QTEST(p.localX(), "x");
            QTEST(p.localZ(), "z");
            QTEST(p.file(), "file");
        } else if (kind == Kind::PlainFile) {
            QTEST(p.file(), "file");
        } else if (kind == Kind::DatabaseRecord) {
            QTEST(p.key(), "key");
        }
    }

    void regionArithmetic_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("local");
        QTest::newRow("-1") << -1 << -1 << 31;
        QTest::newRow("32") << 32 << 1 << 0;
        QTest::newRow("-32") << -32 << -1 << 0;
        QTest::newRow("-33") << -33 << -2 << 31;
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("31") << 31 << 0 << 31;
        QTest::newRow("large negative") << -1000001 << -31251 << 31;
    }

    void regionArithmetic()
    {
        QFETCH(int, chunk);
        QFETCH(int, region);
        QFETCH(int, local);
        QCOMPARE(VirtualWorldPath::regionCoord(chunk), region);
        QCOMPARE(VirtualWorldPath::localCoord(chunk), local);
        QCOMPARE(32 * region + local, chunk);
    }

    void buildsPaths_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("java nether") << VirtualWorldPath::javaChunk(1, 5, 6) << "DIM-1/region/r.0.0.mca/:CHUNK/5,6";
        QTest::newRow("java overworld negative") << VirtualWorldPath::javaChunk(0, -1, -33) << "region/r.-1.-2.mca/:CHUNK/31,31";
        QTest::newRow("java end entities") << VirtualWorldPath::javaChunk(2, 32, 0, Folder::Entities) << "DIM1/entities/r.1.0.mca/:CHUNK/0,0";
        QTest::newRow("java poi") << VirtualWorldPath::javaChunk(0, -32, 1, Folder::Poi) << "poi/r.-1.0.mca/:CHUNK/0,1";
        QTest::newRow("console nether") << VirtualWorldPath::consoleChunk(1, 5, 6) << "DIM-1r.0.0.mcr/:CHUNK/5,6";
        QTest::newRow("console end") << VirtualWorldPath::consoleChunk(2, -1, 0) << "DIM1/r.-1.0.mcr/:CHUNK/31,0";
        QTest::newRow("console overworld") << VirtualWorldPath::consoleChunk(0, 40, 2) << "r.1.0.mcr/:CHUNK/8,2";
        QTest::newRow("bundle") << VirtualWorldPath::chunkBundle(0, -1, 5) << ":DB/:CHUNK/0,-1,5";
        QTest::newRow("record key") << VirtualWorldPath::databaseRecord("~local_player") << ":DB/7e6c6f63616c5f706c61796572";
        QTest::newRow("empty key") << VirtualWorldPath::databaseRecord(QByteArray()) << ":DB/";
    }

    void buildsPaths()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
        // Every built path parses back to a valid path of its kind.
        QVERIFY(VirtualWorldPath::parse(built).isValid());
    }

    void buildChunkPath_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("java overworld") << 0 << 0 << -1 << 33 << "" << "region/r.-1.1.mca/:CHUNK/31,1";
        QTest::newRow("java nether entities") << 0 << 1 << 5 << 5 << "entities" << "DIM-1/entities/r.0.0.mca/:CHUNK/5,5";
        QTest::newRow("java end poi") << 0 << 2 << 0 << 0 << "poi" << "DIM1/poi/r.0.0.mca/:CHUNK/0,0";
        QTest::newRow("java other folder") << 0 << 0 << 3 << 4 << "backup" << "backup/r.0.0.mca/:CHUNK/3,4";
        QTest::newRow("bedrock end") << 1 << 2 << -3 << 4 << "" << ":DB/:CHUNK/2,-3,4";
        QTest::newRow("bedrock folder") << 1 << 0 << -40 << 7 << "x" << ":DB/x/0,-40,7";
        QTest::newRow("console nether") << 2 << 1 << 40 << -40 << "" << "DIM-1r.1.-2.mcr/:CHUNK/8,24";
        QTest::newRow("console end") << 3 << 2 << 0 << 0 << "" << "DIM1/r.0.0.mcr/:CHUNK/0,0";
        QTest::newRow("console ignores folder") << 4 << 0 << 1 << 1 << "entities" << "r.0.0.mcr/:CHUNK/1,1";
        QTest::newRow("dimension 3 no prefix") << 0 << 3 << 0 << 0 << "" << "region/r.0.0.mca/:CHUNK/0,0";
        QTest::newRow("console dimension 3") << 2 << 3 << 0 << 0 << "" << "r.0.0.mcr/:CHUNK/0,0";
        QTest::newRow("x -1") << 0 << 0 << -1 << 0 << "" << "region/r.-1.0.mca/:CHUNK/31,0";
        QTest::newRow("x -32") << 0 << 0 << -32 << 0 << "" << "region/r.-1.0.mca/:CHUNK/0,0";
        QTest::newRow("x -33") << 0 << 0 << -33 << 0 << "" << "region/r.-2.0.mca/:CHUNK/31,0";
        QTest::newRow("x 31") << 0 << 0 << 31 << 0 << "" << "region/r.0.0.mca/:CHUNK/31,0";
        QTest::newRow("x 32") << 0 << 0 << 32 << 0 << "" << "region/r.1.0.mca/:CHUNK/0,0";
        QTest::newRow("unknown edition") << 7 << 0 << 0 << 0 << "" << "";
        QTest::newRow("negative edition") << -1 << 0 << 0 << 0 << "" << "";
    }

    void buildChunkPath()
    {
        QFETCH(int, edition);
        QFETCH(int, dimension);
        QFETCH(int, x);
        QFETCH(int, z);
        QFETCH(QString, folder);
        QTEST(::buildChunkPath(edition, dimension, x, z, folder), "expected");
    }

    // The free builder and the world's own builders name every chunk alike,
    // and the parser reads each path back to the same chunk.
    void buildChunkPathMatchesWorldBuilders()
    {
        const QVector<int> coords {-1000, -33, -32, -1, 0, 1, 31, 32, 33, 999};
        const QVector<QPair<QString, Folder>> folders {
            {QString(), Folder::Region},
            {QStringLiteral("entities"), Folder::Entities},
            {QStringLiteral("poi"), Folder::Poi}};
        for (int dim = 0; dim <= 2; ++dim) {
            for (int x : coords) {
                for (int z : coords) {
                    const QString where = QStringLiteral("dim %1 (%2, %3)").arg(dim).arg(x).arg(z);
                    for (const auto& f : folders) {
                        const QString java = ::buildChunkPath(0, dim, x, z, f.first);
                        QVERIFY2(java == VirtualWorldPath::javaChunk(dim, x, z, f.second), qPrintable(where));
                        const VirtualWorldPath p = VirtualWorldPath::parse(java);
                        QCOMPARE(p.kind(), Kind::RegionChunk);
                        QCOMPARE(32 * VirtualWorldPath::regionCoord(x) + p.localX(), x);
                        QCOMPARE(32 * VirtualWorldPath::regionCoord(z) + p.localZ(), z);
                    }
                    const QString bundle = ::buildChunkPath(1, dim, x, z, QString());
                    QCOMPARE(bundle, VirtualWorldPath::chunkBundle(dim, x, z));
                    const VirtualWorldPath b = VirtualWorldPath::parse(bundle);
                    QCOMPARE(b.kind(), Kind::ChunkBundle);
                    QCOMPARE(b.dimension(), dim);
                    QCOMPARE(b.x(), x);
                    QCOMPARE(b.z(), z);
                    for (int edition = 2; edition <= 4; ++edition) {
                        const QString console = ::buildChunkPath(edition, dim, x, z, QStringLiteral("poi"));
                        QCOMPARE(console, VirtualWorldPath::consoleChunk(dim, x, z));
                        const VirtualWorldPath c = VirtualWorldPath::parse(console);
                        QCOMPARE(c.kind(), Kind::RegionChunk);
                        QCOMPARE(c.file(), VirtualWorldPath::consoleRegionFile(dim, VirtualWorldPath::regionCoord(x),
                                                                               VirtualWorldPath::regionCoord(z)));
                        QCOMPARE(32 * VirtualWorldPath::regionCoord(z) + c.localZ(), z);
                    }
                }
            }
        }
    }

    void keyRoundTripsEveryByte()
    {
        QByteArray key;
        for (int i = 0; i < 256; ++i)
            key.append(char(i));
        const VirtualWorldPath p = VirtualWorldPath::parse(VirtualWorldPath::databaseRecord(key));
        QCOMPARE(p.kind(), Kind::DatabaseRecord);
        QCOMPARE(p.key(), key);
    }

    void summaryDefaultsAndCopies()
    {
        WorldSummary s;
        QCOMPARE(s.gameMode, QStringLiteral("-"));
        QCOMPARE(s.difficulty, QStringLiteral("-"));
        QVERIFY(s.name.isEmpty());
        QVERIFY(s.icon.isNull());
        QCOMPARE(s.lastPlayed, qint64(0));
        QVERIFY(!s.commandsEnabled);

        s.name = QStringLiteral("World");
        s.icon = QImage(4, 4, QImage::Format_ARGB32);
        s.icon.fill(Qt::red);
        s.gameMode = WorldSummary::gameModeName(3);
        WorldSummary copy(s);
        WorldSummary assigned;
        assigned = s;
        for (const WorldSummary* c : {&copy, &assigned}) {
            QCOMPARE(c->name, QStringLiteral("World"));
            QCOMPARE(c->gameMode, QStringLiteral("Spectator"));
            QCOMPARE(c->icon.pixel(1, 1), QColor(Qt::red).rgba());
        }
    }

    void gameModeAndDifficultyNames()
    {
        QCOMPARE(WorldSummary::gameModeName(0), QStringLiteral("Survival"));
        QCOMPARE(WorldSummary::gameModeName(2), QStringLiteral("Adventure"));
        QCOMPARE(WorldSummary::gameModeName(3, false), QStringLiteral("-"));
        QCOMPARE(WorldSummary::gameModeName(-1), QStringLiteral("-"));
        QCOMPARE(WorldSummary::difficultyName(3), QStringLiteral("Hard"));
        QCOMPARE(WorldSummary::difficultyName(4), QStringLiteral("-"));
    }

    void readyNotifierReachesOtherThreadsQueued()
    {
        ReadyNotifier notifier;
        QVERIFY(!notifier.isReady());
        QThread* seenOn = nullptr;
        QObject receiver;
        connect(&notifier, &ReadyNotifier::ready, &receiver, [&] { seenOn = QThread::currentThread(); });
        QSignalSpy spy(&notifier, &ReadyNotifier::ready);
        QThread* worker = QThread::create([&] { notifier.setReady(); });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QVERIFY(notifier.isReady());
        QTRY_COMPARE(seenOn, QThread::currentThread());
        QCOMPARE(spy.count(), 1);
    }

    void baseFieldsAndOwnedList()
    {
        auto* world = new MemoryWorld(QStringLiteral("/some/world"));
        QVERIFY(world->suspended);
        QVERIFY(world->timeStamp.isNull());
        QCOMPARE(world->path, QStringLiteral("/some/world"));
        QCOMPARE(world->platform, int(WorldAccess::BEDROCK));
        QVERIFY(world->readyNotifier && !world->readyNotifier->isReady());
        QVERIFY(!world->fileList);

        QVERIFY(!world->writeFile(QStringLiteral("a"), "1", false));
        QVERIFY(world->readFile(QStringLiteral("a")).isEmpty());
        QVERIFY(world->writeFile(QStringLiteral("a"), "1", true));
        QStringList* first = world->listFiles();
        QVERIFY(world->writeFile(QStringLiteral("b"), "2", true));
        QStringList* second = world->listFiles();
        QCOMPARE(second, first);
        QCOMPARE(*second, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
        delete world; // frees the notifier and the list (checked by the sanitizer run)
    }
};

VXL_TEST_MAIN(TestWorldAccess)
#include "tst_worldaccess.moc"
