#include "world/consoleworld.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "save/wholefile.h"
#include "platform/notifs.h"
#include "save/killpoint.h"
#include "world/ps3savedata.h"
#include "world/virtualworldpath.h"
#include "world/xmemcodecloader.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QSignalSpy>

#include <atomic>
#include <thread>
#include <vector>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_consoleworld {

namespace {

quint32 be32(const QByteArray& d, int at)
{
    return qFromBigEndian<quint32>(d.constData() + at);
}

QByteArray payload(int size, char fill)
{
    // A payload's first byte is its flags byte; the rest is opaque here.
    QByteArray out(size, fill);
    out[0] = char(0x80);
    out[1] = char(size >> 16);
    out[2] = char(size >> 8);
    out[3] = char(size);
    return out;
}

QByteArray regionOf(ConsoleWorld& world, const QString& name)
{
    const ConsoleSaveArchive archive = world.archive();
    const int i = archive.indexOf(name);
    return i < 0 ? QByteArray() : archive.files[i].data;
}

quint32 entryOf(ConsoleWorld& world, const QString& region, int x, int z)
{
    return be32(regionOf(world, region), 4 * (z * 32 + x));
}

QByteArray levelDat()
{
    TagCompound root;
    auto* data = new TagCompound("Data");
    data->addChild(new TagInt("SpawnX", -120));
    data->addChild(new TagInt("SpawnZ", 344));
    data->addChild(new TagInt("GameType", 1));
    data->addChild(new TagByte("Difficulty", 2));
    data->addChild(new TagLong("Time", 123456789012LL));
    data->addChild(new TagString("LevelName", "ignored"));
    root.addChild(data);
    return NBTParser(false).serialize(&root);
}

QByteArray containerWith(const QList<ConsoleSaveFile>& files)
{
    ConsoleSaveArchive archive;
    archive.version = QByteArray::fromHex("000b000b");
    archive.files = files.toVector();
    return archive.serialize();
}

QByteArray pngBytes(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

class TestConsoleWorld : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initConsoleRle();
        // The built-in LZX codec (no library file is present).
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
    }
    void cleanupTestCase() { XMemCodecLoader::unload(); }

    void chunkWrittenIntoAMissingRegion()
    {
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        QVERIFY(world.readyNotifier->isReady());
        const QString path = QStringLiteral("r.0.0.mcr/:CHUNK/3,4");
        const QByteArray data = payload(5000, 'c');

        QVERIFY(!world.writeFile(path, data, false));
        QVERIFY(world.listFiles()->isEmpty());

        QVERIFY(world.writeFile(path, data, true));
        QCOMPARE(*world.listFiles(), QStringList {QStringLiteral("r.0.0.mcr")});
        const QByteArray region = regionOf(world, QStringLiteral("r.0.0.mcr"));
        QCOMPARE(region.size(), 8192 + 8192);
        QCOMPARE(be32(region, 4 * (4 * 32 + 3)), quint32(2 * 256 + 2));
        QCOMPARE(region.mid(8192, 5000), data);
        QCOMPARE(region.mid(8192 + 5000), QByteArray(8192 - 5000, '\0'));
        QCOMPARE(region.left(8192).count('\0'), 8192 - 2); // only the entry's two bytes
        QCOMPARE(world.readFile(path), data + QByteArray(8192 - 5000, '\0'));
        QVERIFY(world.hasFile(path));
        QVERIFY(!world.hasFile(QStringLiteral("r.0.0.mcr/:CHUNK/4,3")));
        QVERIFY(world.readFile(QStringLiteral("r.0.0.mcr/:CHUNK/4,3")).isEmpty());
        QVERIFY(world.hasFile(QStringLiteral("r.0.0.mcr")));
    }

    void resizedAndRemovedChunksMoveTheChunksBehind()
    {
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::PS3, true);
        const QString region = QStringLiteral("DIM-1r.-1.0.mcr");
        const QString a = region + QStringLiteral("/:CHUNK/0,0");
        const QString b = region + QStringLiteral("/:CHUNK/31,0");
        const QString c = region + QStringLiteral("/:CHUNK/0,31");
        const QByteArray dataB = payload(100, 'b');
        const QByteArray dataC = payload(4097, 'c');
        QVERIFY(world.writeFile(a, payload(5000, 'a'), true));
        QVERIFY(world.writeFile(b, dataB, true));
        QVERIFY(world.writeFile(c, dataC, true));
        QCOMPARE(entryOf(world, region, 31, 0), quint32(4 * 256 + 1));
        QCOMPARE(entryOf(world, region, 0, 31), quint32(5 * 256 + 2));

        // In place, without create: the chunk exists.
        const QByteArray bigger = payload(9000, 'A');
        QVERIFY(world.writeFile(a, bigger, false));
        QCOMPARE(entryOf(world, region, 0, 0), quint32(2 * 256 + 3));
        QCOMPARE(entryOf(world, region, 31, 0), quint32(5 * 256 + 1));
        QCOMPARE(entryOf(world, region, 0, 31), quint32(6 * 256 + 2));
        QCOMPARE(world.readFile(a).left(9000), bigger);
        QCOMPARE(world.readFile(b).left(100), dataB);
        QCOMPARE(world.readFile(c).left(4097), dataC);
        QCOMPARE(regionOf(world, region).size(), 8192 + 6 * 4096);

        QVERIFY(world.removeFile(a));
        QVERIFY(world.readFile(a).isEmpty());
        QVERIFY(!world.hasFile(a));
        QCOMPARE(entryOf(world, region, 0, 0), 0u);
        QCOMPARE(entryOf(world, region, 31, 0), quint32(2 * 256 + 1));
        QCOMPARE(entryOf(world, region, 0, 31), quint32(3 * 256 + 2));
        QCOMPARE(world.readFile(b).left(100), dataB);
        QCOMPARE(world.readFile(c).left(4097), dataC);
        QCOMPARE(regionOf(world, region).size(), 8192 + 3 * 4096);
        QVERIFY(world.removeFile(a)); // already gone: no error
        QVERIFY(world.removeFile(QStringLiteral("r.9.9.mcr/:CHUNK/1,1")));
    }

    void secondTableIsKept()
    {
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        QByteArray region(8192, '\0');
        qToBigEndian<quint32>(0xDEADBEEF, region.data() + 4096 + 4 * 5);
        QVERIFY(world.writeFile(QStringLiteral("r.1.0.mcr"), region, true));
        QVERIFY(world.writeFile(QStringLiteral("r.1.0.mcr/:CHUNK/5,0"), payload(300, 'x'), true));
        const QByteArray after = regionOf(world, QStringLiteral("r.1.0.mcr"));
        QCOMPARE(be32(after, 4096 + 4 * 5), 0xDEADBEEFu);
        QCOMPARE(after.mid(4096, 4096).count('\0'), 4096 - 4);
    }

    void chunkPathsName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("region");
        QTest::addColumn<int>("index");
        QTest::newRow("End") << QStringLiteral("DIM1/r.0.0.mcr/:CHUNK/3,4") << QStringLiteral("DIM1/r.0.0.mcr") << 3 + 32 * 4;
        QTest::newRow("Nether") << QStringLiteral("DIM-1r.-2.7.mcr/:CHUNK/31,0") << QStringLiteral("DIM-1r.-2.7.mcr") << 31;
        QTest::newRow("Overworld") << QStringLiteral("r.5.-5.mcr/:CHUNK/0,31") << QStringLiteral("r.5.-5.mcr") << 32 * 31;
    }
    void chunkPathsName()
    {
        QFETCH(QString, path);
        QFETCH(QString, region);
        QFETCH(int, index);
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        QVERIFY(world.writeFile(path, payload(10, 'e'), true));
        QCOMPARE(*world.listFiles(), QStringList {region});
        QCOMPARE(be32(regionOf(world, region), 4 * index), quint32(2 * 256 + 1));
        QVERIFY(world.hasFile(path));
    }

    void badChunkWritesChangeNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("256 sectors") << QStringLiteral("r.0.0.mcr/:CHUNK/1,1") << payload(255 * 4096 + 1, 'z');
        QTest::newRow("empty payload") << QStringLiteral("r.0.0.mcr/:CHUNK/1,1") << QByteArray();
        QTest::newRow("not a region file") << QStringLiteral("level.dat/:CHUNK/0,0") << payload(100, 'l');
        QTest::newRow("x out of range") << QStringLiteral("r.0.0.mcr/:CHUNK/32,0") << payload(100, 'o');
        QTest::newRow("no coordinates") << QStringLiteral("r.0.0.mcr/:CHUNK/") << payload(100, 'o');
        QTest::newRow("leaves the folder") << QStringLiteral("../r.0.0.mcr/:CHUNK/0,0") << payload(100, 'o');
    }
    void badChunkWritesChangeNothing()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, data);
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        QVERIFY(world.writeFile(QStringLiteral("level.dat"), QByteArray("level"), true));
        QVERIFY(world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/0,0"), payload(100, 'k'), true));
        const QByteArray before = world.archive().serialize();
        vxltest::LogCapture log;
        QVERIFY(!world.writeFile(path, data, true));
        QVERIFY(log.contains(QStringLiteral("ERROR-")));
        QCOMPARE(world.archive().serialize(), before);
        world.removeFile(path);
        QCOMPARE(world.archive().serialize(), before);
    }

    void largestChunkFits()
    {
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        QVERIFY(world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/1,1"), payload(255 * 4096, 'z'), true));
        QCOMPARE(entryOf(world, QStringLiteral("r.0.0.mcr"), 1, 1), quint32(2 * 256 + 255));
    }

    void plainFilesAreArchiveEntries()
    {
        const QString dir = vxltest::makeTempDir();
        ConsoleWorld world(dir, WorldAccess::X360, true);
        QVERIFY(!world.writeFile(QStringLiteral("level.dat"), QByteArray("one"), false));
        QVERIFY(world.writeFile(QStringLiteral("level.dat"), QByteArray("one"), true));
        QVERIFY(world.writeFile(QStringLiteral("players/1.dat"), QByteArray("p"), true));
        QVERIFY(world.writeFile(QStringLiteral("level.dat"), QByteArray("two"), false));
        QCOMPARE(world.readFile(QStringLiteral("level.dat")), QByteArray("two"));
        QVERIFY(world.readFile(QStringLiteral("Level.dat")).isEmpty());
        QVERIFY(!world.hasFile(QStringLiteral("Level.dat")));

        // Names are data: odd ones are stored in the archive, nothing reaches
        // the file system.
        const QString escape = QStringLiteral("../../escaped.dat");
        QVERIFY(world.writeFile(escape, QByteArray("e"), true));
        QVERIFY(world.writeFile(QStringLiteral("/tmp/absolute.dat"), QByteArray("a"), true));
        QCOMPARE(world.readFile(escape), QByteArray("e"));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/") + escape));
        QVERIFY(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        vxltest::LogCapture log;
        QVERIFY(!world.writeFile(QString(65, QLatin1Char('n')), QByteArray("n"), true));
        QVERIFY(log.contains(QStringLiteral("ERROR-")));
        QVERIFY(world.writeFile(QString(64, QLatin1Char('n')), QByteArray("n"), true));

        QVERIFY(world.removeFile(QStringLiteral("players/1.dat")));
        QVERIFY(world.removeFile(QStringLiteral("players/1.dat")));
        QStringList* list = world.listFiles();
        QCOMPARE(*list, (QStringList {QStringLiteral("level.dat"), escape, QStringLiteral("/tmp/absolute.dat"),
                                      QString(64, QLatin1Char('n'))}));
        QCOMPARE(world.listFiles(), list);
        QVERIFY(!world.saveData().isEmpty());
    }

    void xbox360FolderWithTwoSavesOpensEmpty()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/one.dat"), QByteArray("garbage one")));
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/two.dat"), QByteArray("garbage two")));
        QSignalSpy spy(Notifs::instance(), &Notifs::msgReceived);
        ConsoleWorld world(dir, WorldAccess::X360, false);
        QVERIFY(world.readyNotifier->isReady());
        QVERIFY(world.saveFile().isEmpty());
        QVERIFY(world.listFiles()->isEmpty());
        QVERIFY(!world.isDamaged());
        QCOMPARE(spy.count(), 0);
    }

    void unreadableSaveOpensReadOnly_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Xbox 360 garbage") << int(WorldAccess::X360) << QStringLiteral("save.dat")
                                          << QByteArray("not an LZX save at all");
        QTest::newRow("Xbox 360 empty file") << int(WorldAccess::X360) << QStringLiteral("save.dat") << QByteArray();
        QTest::newRow("PS3 damaged stream") << int(WorldAccess::PS3) << QStringLiteral("GAMEDATA")
                                            << QByteArray::fromHex("00000000000000400000004000112233");
        QTest::newRow("Wii U damaged stream") << int(WorldAccess::WIIU) << QStringLiteral("world.wii")
                                              << QByteArray::fromHex("0000000000000040789c0000");
    }
    void unreadableSaveOpensReadOnly()
    {
        QFETCH(int, platform);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        const QString dir = vxltest::makeTempDir();
        const QString save = dir + QLatin1Char('/') + file;
        QVERIFY(vxltest::writeFile(save, bytes));
        QSignalSpy spy(Notifs::instance(), &Notifs::msgReceived);
        ConsoleWorld world(dir, platform, true);
        QVERIFY(world.readyNotifier->isReady());
        QVERIFY(world.isDamaged());
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(0).toString().startsWith(QLatin1String("ERROR-")));
        QVERIFY(spy.at(0).at(0).toString().contains(file));

        vxltest::LogCapture log;
        QVERIFY(!world.writeFile(QStringLiteral("level.dat"), QByteArray("x"), true));
        QVERIFY(!world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/0,0"), payload(50, 'x'), true));
        QVERIFY(!world.removeFile(QStringLiteral("level.dat")));
        QVERIFY(world.saveData().isEmpty());
        QVERIFY(!world.writeSave(save));
        QCOMPARE(readWholeFile(save), bytes);
        QVERIFY(log.contains(QStringLiteral("ERROR-")));
    }

    void saveErrorSaysWhatTheDiskHolds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("links"); // the file system has hard links
        QTest::newRow("a folder under the companion's name") << "before" << true;
        QTest::newRow("companion's rename fails: save put back") << "rename" << true;
        QTest::newRow("companion's rename fails, no links: save new") << "rename" << false;
    }

    // A Wii U save and its ".ext" change together; when they cannot, the
    // reason the page is given says what the save file holds now, as
    // python3 reads it: untouched, or new with the rest to follow.
    void saveErrorSaysWhatTheDiskHolds()
    {
        QFETCH(QString, fault);
        QFETCH(bool, links);
        const QString dir = vxltest::makeTempDir();
        const QString save = dir + QStringLiteral("/w.wii");
        QVERIFY(vxltest::writeFile(save, "the old save"));
        if (fault == "before")
            QVERIFY(QDir().mkpath(save + QStringLiteral(".ext/inside")));
        else
            QVERIFY(vxltest::writeFile(save + QStringLiteral(".ext"), "the old ext"));
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        QVERIFY(world.writeFile(QStringLiteral("level.dat"), QByteArray("NEW level"), true));
        const QByteArray newSave = world.saveData();
        QVERIFY(!newSave.isEmpty());

        // Once the save file is renamed in, a folder takes its companion's name.
        int renames = 0;
        setKillPointHookForTesting([&renames, links](const char* step, const QString& target) {
            if (qstrcmp(step, "stage-link") == 0)
                return links ? 0 : EXDEV;
            if (qstrcmp(step, "stage-rename") == 0 && ++renames == 2 && QFile::remove(target))
                QDir().mkpath(target + QStringLiteral("/inside"));
            return 0;
        });
        const bool saved = world.writeSave(save, {{save + QStringLiteral(".ext"), QByteArray("new ext")}});
        setKillPointHookForTesting({});
        QVERIFY(!saved);

        const QString onDisk = QString::fromLatin1(
            vxltest::runPython("import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())",
                               {save})
                .trimmed());
        const bool isNew = !links && fault == "rename";
        const QByteArray expected = isNew ? newSave : QByteArray("the old save");
        QCOMPARE(onDisk, QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
        const QString said = world.saveError();
        QVERIFY2(said.contains(save + QStringLiteral(".ext")), qPrintable(said));
        QCOMPARE(said.contains(QStringLiteral("Nothing was changed")), !isNew);
        QCOMPARE(said.contains(QStringLiteral("finished when the world is opened again")), isNew);
    }

    void damagedArchiveIndexOpensReadOnly()
    {
        const QString dir = vxltest::makeTempDir();
        QByteArray container = containerWith({{QStringLiteral("level.dat"), QByteArray("a")},
                                              {QStringLiteral("r.0.0.mcr"), QByteArray("b")}});
        container.replace(12 + 2 + 144, 18, QByteArray("\0l\0e\0v\0e\0l\0.\0d\0a\0t", 18)); // a second "level.dat"
        const QByteArray save = compressSaveWiiU(container);
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/w.wii"), save));
        ConsoleWorld world(dir, WorldAccess::WIIU, false);
        QCOMPARE(*world.listFiles(), QStringList {QStringLiteral("level.dat")});
        QVERIFY(world.isDamaged());
        QVERIFY(!world.writeSave(dir + QStringLiteral("/w.wii")));
        QCOMPARE(readWholeFile(dir + QStringLiteral("/w.wii")), save);
    }

    // An Xbox 360 save in the early container layout opens with no files,
    // says why (its ready notifier fails with the words the user is shown,
    // so that no later step reports a damaged level.dat instead), and is
    // never written.
    void earlyXbox360LayoutOpensNothing()
    {
        const QString dir = vxltest::makeTempDir();
        // Header (index offset, index size in bytes, version 00 00 00 01),
        // one file's data, one 136-byte entry (name units, length, offset).
        QByteArray name(128, '\0');
        for (int i = 0; i < 9; ++i)
            name[2 * i + 1] = "level.dat"[i];
        const QByteArray data = levelDat();
        QByteArray container;
        QDataStream out(&container, QIODevice::WriteOnly);
        out << quint32(12 + data.size()) << quint32(136) << quint32(1);
        out.writeRawData(data.constData(), data.size());
        out.writeRawData(name.constData(), name.size());
        out << quint32(data.size()) << quint32(12);
        QCOMPARE(container.size(), 12 + data.size() + 136);
        const QByteArray save = compressSaveXbox360(container);
        QVERIFY(!save.isEmpty());
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/save.dat"), save));

        QSignalSpy spy(Notifs::instance(), &Notifs::msgReceived);
        ConsoleWorld world(dir, WorldAccess::X360, false);
        QVERIFY(!world.readyNotifier->isReady());
        QVERIFY(world.readyNotifier->hasFailed());
        QCOMPARE(world.readyNotifier->failureMessage(),
                 QStringLiteral("This Xbox 360 save uses an early save layout that Voxelry cannot read yet."));
        QVERIFY(world.isDamaged());
        QVERIFY(world.listFiles()->isEmpty());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(),
                 QStringLiteral("ERROR-This Xbox 360 save uses an early save layout that Voxelry cannot read yet."));
        QVERIFY(!world.writeFile(QStringLiteral("level.dat"), QByteArray("x"), true));
        QVERIFY(!world.writeSave(dir + QStringLiteral("/save.dat")));
        QCOMPARE(readWholeFile(dir + QStringLiteral("/save.dat")), save);
    }

    void summaryAndNamesByEdition()
    {
        const QByteArray container = containerWith({{QStringLiteral("level.dat"), levelDat()}});

        const QString wiiu = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(wiiu + QStringLiteral("/save.wii"), compressSaveWiiU(container)));
        QByteArray ext(256, '\0');
        const QByteArray name("Island Home");
        for (int i = 0; i < name.size(); ++i)
            ext[2 * i + 1] = name[i];
        ext[0] = 0x7F; // high bytes are not part of the name
        QVERIFY(vxltest::writeFile(wiiu + QStringLiteral("/savegame.ext"), ext + pngBytes(Qt::red)));
        ConsoleWorld wiiuWorld(wiiu, WorldAccess::WIIU, false);
        QCOMPARE(wiiuWorld.summary.name, QStringLiteral("Island Home"));
        QCOMPARE(wiiuWorld.summary.icon.pixelColor(3, 3), QColor(Qt::red));
        QCOMPARE(wiiuWorld.summary.spawnX, -120);
        QCOMPARE(wiiuWorld.summary.spawnZ, 344);
        QCOMPARE(wiiuWorld.summary.gameMode, QStringLiteral("Creative"));
        QCOMPARE(wiiuWorld.summary.difficulty, QStringLiteral("Normal"));
        QCOMPARE(wiiuWorld.summary.currentTick, 123456789012LL);
        QCOMPARE(ConsoleWorld::readWorldName(wiiu), QStringLiteral("Island Home"));

        const QString ps3 = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(ps3 + QStringLiteral("/GAMEDATA"), compressSavePs3(container)));
        QVERIFY(vxltest::writeFile(ps3 + QStringLiteral("/THUMB"), pngBytes(Qt::blue)));
        {
            ConsoleWorld untitled(ps3, WorldAccess::PS3, false);
            QCOMPARE(untitled.summary.name, QStringLiteral("GAMEDATA"));
            QVERIFY(untitled.compressOnSave);
        }
        PS3SaveData(QDir(ps3)).writeParamSfo(QByteArray(16, '\1'), QByteArray(16, '\2'), 1, "Castle", "DIR");
        ConsoleWorld ps3World(ps3, WorldAccess::PS3, false);
        QCOMPARE(ps3World.summary.name, QStringLiteral("Castle"));
        QCOMPARE(ps3World.summary.icon.pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(ps3World.summary.gameMode, QStringLiteral("Creative"));
        QCOMPARE(ConsoleWorld::readWorldName(ps3), QStringLiteral("Castle"));
        // Chosen as its file, the save is named by the PARAM.SFO beside it.
        QCOMPARE(ConsoleWorld::readWorldName(ps3 + QStringLiteral("/GAMEDATA")), QStringLiteral("Castle"));

        const QString x360 = vxltest::makeTempDir();
        QCOMPARE(ConsoleWorld::readWorldName(x360), QFileInfo(x360).fileName());
        QVERIFY(vxltest::writeFile(x360 + QStringLiteral("/savegame.dat"), QByteArray("x")));
        QCOMPARE(ConsoleWorld::readWorldName(x360 + QStringLiteral("/savegame.dat")), QStringLiteral("savegame.dat"));
    }

    void ps3SaveStoredUncompressedIsSavedSo()
    {
        const QString dir = vxltest::makeTempDir();
        const QByteArray container = containerWith({{QStringLiteral("level.dat"), levelDat()}});
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/GAMEDATA"), container));
        ConsoleWorld world(dir, WorldAccess::PS3, false);
        QVERIFY(!world.compressOnSave);
        QVERIFY(!world.isDamaged());
        QCOMPARE(world.readFile(QStringLiteral("level.dat")), levelDat());
        QCOMPARE(world.saveData(), container);
        QVERIFY(world.writeFile(QStringLiteral("extra.dat"), QByteArray("x"), true));
        QVERIFY(world.writeSave(dir + QStringLiteral("/GAMEDATA")));
        QCOMPARE(ConsoleSaveArchive::parse(readWholeFile(dir + QStringLiteral("/GAMEDATA"))).files.size(), 2);
    }

    void missingSaveGivesANewArchive()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/GAMEDATA"), QByteArray())); // nothing to read: not found
        ConsoleWorld world(dir, WorldAccess::PS3, true);
        QVERIFY(!world.isDamaged());
        QVERIFY(world.saveFile().isEmpty());
        QCOMPARE(world.archive().version.toHex(), QByteArray("000a000a"));
        const QByteArray save = world.saveData();
        QCOMPARE(decompressSavePs3(save).toHex(), QByteArray("0000000c00000000000a000a"));
    }

    void operationsFromSeveralThreads()
    {
        ConsoleWorld world(vxltest::makeTempDir(), WorldAccess::WIIU, true);
        std::atomic<int> good {0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&world, &good, t] {
                for (int i = 0; i < 40; ++i) {
                    const QString path = VirtualWorldPath::consoleChunk(t % 3, i, t);
                    const QByteArray data = payload(100 + 300 * i, char('a' + t));
                    if (world.writeFile(path, data, true) && world.readFile(path).left(data.size()) == data)
                        ++good;
                    world.listFiles();
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        QCOMPARE(good.load(), 160);
        for (int t = 0; t < 4; ++t) {
            for (int i = 0; i < 40; ++i) {
                const QByteArray data = payload(100 + 300 * i, char('a' + t));
                QCOMPARE(world.readFile(VirtualWorldPath::consoleChunk(t % 3, i, t)).left(data.size()), data);
            }
        }
    }
};

} // namespace tst_consoleworld

VXL_TEST_MAIN(tst_consoleworld::TestConsoleWorld)
#include "tst_consoleworld.moc"
