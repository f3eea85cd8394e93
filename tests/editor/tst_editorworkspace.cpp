#include "testsupport.h"
#include "modalanswer.h"

#include "app/workspacewidget.h"
#include "editor/chunkselectionmodule.h"
#include "editor/editorworkspace.h"
#include "editor/leveldbbrowsermodule.h"
#include "editor/nbteditormodule.h"
#include "editor/worldfileselectionmodule.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/tagstring.h"
#include "services/appsettings.h"
#include "services/fileutils.h"
#include "services/instance.h"
#include "services/notifs.h"
#include "services/ziputils.h"
#include "widgets/closeabletabwidget.h"
#include "widgets/custombutton.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "world/consolecodec.h"
#include "world/consoleworld.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"
#include "world/xmemcodecloader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QUndoCommand>
#include <QtEndian>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le64(quint64 v)
{
    QByteArray b(8, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// A Java Edition chunk tree; `padding` bytes of a byte array make it big.
QByteArray javaChunkNbt(int x, int z, int padding = 0)
{
    TagCompound root;
    root.appendNew(QSharedPointer<Tag>(new TagInt("DataVersion", 3700)));
    root.appendNew(QSharedPointer<Tag>(new TagInt("xPos", x)));
    root.appendNew(QSharedPointer<Tag>(new TagInt("zPos", z)));
    root.appendNew(QSharedPointer<Tag>(new TagString("Status", "minecraft:full")));
    root.appendNew(QSharedPointer<Tag>(new TagList("sections")));
    if (padding > 0)
        root.appendNew(QSharedPointer<Tag>(new TagByteArray("padding", padding)));
    return NBTParser(false).serialize(&root);
}

QByteArray zlib(const QByteArray& data)
{
    QByteArray c = qCompress(data);
    return c.mid(4); // drop Qt's size prefix: a bare zlib stream
}

// A region record: u32 BE length (type byte + payload), type byte, payload.
QByteArray record(quint8 type, const QByteArray& payload)
{
    return be32(quint32(payload.size() + 1)) + char(type) + payload;
}

// A region file holding `records` by header index (lx + 32 × lz).
QByteArray regionFile(const QMap<int, QByteArray>& records)
{
    QByteArray header(8192, 0);
    QByteArray body;
    int sector = 2;
    for (auto it = records.begin(); it != records.end(); ++it) {
        QByteArray data = it.value();
        const int sectors = (data.size() + 4095) / 4096;
        data.append(QByteArray(sectors * 4096 - data.size(), 0));
        const QByteArray entry = be32(quint32(sector) << 8 | quint32(sectors));
        header.replace(it.key() * 4, 4, entry);
        body += data;
        sector += sectors;
    }
    return header + body;
}

QByteArray gzipNbt(const char* name)
{
    TagCompound root;
    root.appendNew(QSharedPointer<Tag>(new TagString("name", name)));
    return gCompress(NBTParser(false).serialize(&root));
}

bool unzip(const QString& zip, const QString& into)
{
    const ZipUtils::Result r = ZipUtils::extractFile(zip, into);
    if (!r.ok)
        qWarning("%s", qPrintable(r.error));
    return r.ok;
}

// Every file below `dir` with its size, to see that a world was not touched.
QStringList snapshot(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.filePath() + QLatin1Char('=') + QString::number(it.fileInfo().size()) + QLatin1Char('@')
                     + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    files.sort();
    return files;
}

// A small hand-made Java Edition world (x, z of each chunk given):
//   region/r.0.0.mca   (3,4) zlib, (5,6) gzip, (7,8) type 3, (9,9) length 0,
//                      (10,10) zlib of a 300 KB tree
//   DIM-1/region/r.-1.0.mca (1,5) zlib
//   data/map_0.dat gzip NBT, level.dat gzip NBT, notes.dat text
QString makeJavaWorld()
{
    const QString dir = vxltest::makeTempDir(QStringLiteral("java"));
    QMap<int, QByteArray> overworld;
    overworld.insert(3 + 32 * 4, record(2, zlib(javaChunkNbt(3, 4))));
    overworld.insert(5 + 32 * 6, record(1, gCompress(javaChunkNbt(5, 6))));
    overworld.insert(7 + 32 * 8, record(3, zlib(javaChunkNbt(7, 8))));
    overworld.insert(9 + 32 * 9, be32(0) + QByteArray(8, 0));
    overworld.insert(10 + 32 * 10, record(2, zlib(javaChunkNbt(10, 10, 300000))));
    vxltest::writeFile(dir + QStringLiteral("/region/r.0.0.mca"), regionFile(overworld));
    QMap<int, QByteArray> nether;
    nether.insert(1 + 32 * 5, record(2, zlib(javaChunkNbt(-31, 5))));
    vxltest::writeFile(dir + QStringLiteral("/DIM-1/region/r.-1.0.mca"), regionFile(nether));
    vxltest::writeFile(dir + QStringLiteral("/data/map_0.dat"), gzipNbt("map"));
    vxltest::writeFile(dir + QStringLiteral("/level.dat"), gzipNbt("level"));
    vxltest::writeFile(dir + QStringLiteral("/notes.dat"), QByteArray("just some text"));
    return dir;
}

OpenedFile* recordOf(EditorWorkspace& ws, const QString& path)
{
    for (OpenedFile* r : qAsConst(ws.openedFiles)) {
        if (r->path == path)
            return r;
    }
    return nullptr;
}

QStandardItem* topItemNamed(QStandardItemModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->data(WorldFileSelectionModule::NameRole).toString() == name)
            return model->item(row);
    }
    return nullptr;
}

QString hexKey(const QByteArray& key)
{
    return QStringLiteral(":DB/") + QString::fromLatin1(key.toHex());
}

} // namespace

// Child: opens the Bedrock world args[0] with the working directory args[1]
// under a file-size limit, so that its working copy fails part way as on a
// full disk. Exit 0 when nothing was opened on the incomplete copy.
VXL_TEST_GUI_CHILD(openWithSmallFileLimit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {256 * 1024, 256 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    setUiScaleFactors(1.0f, 1.0f);
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), args.at(1));
    AppSettings::instance()->setValue(QStringLiteral("editor/general/copyBedrock"), true);
    WorkspaceWidget view(true, true, nullptr);
    QString temporary;
    {
        EditorWorkspace ws(&view, args.at(0), Workspace::Bedrock);
        temporary = ws.temporaryPath();
        if (ws.world || ws.chunkModule || ws.levelDbModule || ws.fileList->isScanFinished())
            return 1;
        if (ws.lastCopyError().isEmpty() || QFileInfo::exists(temporary + QStringLiteral("/WORLD")))
            return 2;
    }
    return QFileInfo::exists(temporary) ? 4 : 0;
}

class TestEditorWorkspace : public QObject
{
    Q_OBJECT

    QString m_workingDir;
    QString m_javaWorld;
    std::unique_ptr<WorkspaceWidget> m_javaView;
    std::unique_ptr<EditorWorkspace> m_java;
    QString m_bedrockWorld;
    std::unique_ptr<WorkspaceWidget> m_bedrockView;
    std::unique_ptr<EditorWorkspace> m_bedrock;

    // The hand-made Java world, opened once for the table tests.
    EditorWorkspace* javaWorkspace()
    {
        if (!m_java) {
            m_javaWorld = makeJavaWorld();
            m_javaView.reset(new WorkspaceWidget(true, true, nullptr));
            m_java.reset(new EditorWorkspace(m_javaView.get(), m_javaWorld, Workspace::Java));
        }
        return m_java.get();
    }

    // A copy of the game's Bedrock world, opened once, with records added to
    // its working copy.
    EditorWorkspace* bedrockWorkspace()
    {
        if (!m_bedrock) {
            const QString data = vxltest::testDataDir();
            if (data.isEmpty())
                return nullptr;
            m_bedrockWorld = vxltest::makeTempDir(QStringLiteral("bedrock"));
            if (!unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), m_bedrockWorld))
                return nullptr;
            m_bedrockView.reset(new WorkspaceWidget(true, true, nullptr));
            m_bedrock.reset(new EditorWorkspace(m_bedrockView.get(), m_bedrockWorld, Workspace::Bedrock));
            WorldAccess* world = m_bedrock->world;
            if (!world)
                return nullptr;
            TagCompound player;
            player.appendNew(QSharedPointer<Tag>(new TagInt("PlayerGameMode", 1)));
            world->writeFile(hexKey("~local_player"), NBTParser(true).serialize(&player), true);
            world->writeFile(hexKey("meta_empty"), le32(0), true);
            TagList list("entry");
            world->writeFile(hexKey("meta_list"), le32(1) + le64(7) + NBTParser(true).serialize(&list), true);
            world->writeFile(hexKey("meta_short"), le32(5) + le64(7), true);
            TagCompound entry("entry");
            entry.appendNew(QSharedPointer<Tag>(new TagInt("LastSavedBaseGameVersion", 1)));
            world->writeFile(hexKey("meta_one"), le32(1) + le64(42) + NBTParser(true).serialize(&entry), true);
            world->writeFile(hexKey("garbage"), QByteArray("not nbt at all"), true);
            world->writeFile(QStringLiteral("short_level.dat"), QByteArray("abcde"), true);
        }
        return m_bedrock.get();
    }

private slots:
    void initTestCase()
    {
        setUiScaleFactors(1.0f, 1.0f);
        initConsoleRle();
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        m_workingDir = vxltest::makeTempDir(QStringLiteral("working"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), m_workingDir);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), false);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyBedrock"), true);
    }

    void cleanupTestCase()
    {
        m_java.reset();
        m_javaView.reset();
        m_bedrock.reset();
        m_bedrockView.reset();
        XMemCodecLoader::unload();
    }

    // ---- single-file mode ----

    void singleFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: "NEW_FILE"
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("becomesNew");
        QTest::newRow("gzip nbt") << gzipNbt("hello") << QStringList {"gzip", "nbt"} << false;
        QTest::newRow("plain nbt") << gUncompress(gzipNbt("hello")) << QStringList {"nbt"} << false;
        QTest::newRow("new file") << QByteArray() << QStringList {"nbt"} << true;
        QTest::newRow("text file") << QByteArray("this is not nbt\n") << QStringList {"nbt"} << true;
        QTest::newRow("damaged gzip") << gzipNbt("hello").left(12) << QStringList {"nbt"} << true;
    }
    void singleFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, steps);
        QFETCH(bool, becomesNew);
        QString path = QStringLiteral("NEW_FILE");
        if (!bytes.isEmpty()) {
            path = vxltest::makeTempDir() + QStringLiteral("/file.nbt");
            QVERIFY(vxltest::writeFile(path, bytes));
        }
        const QStringList workspacesBefore = snapshot(m_workingDir);
        vxltest::LogCapture log;
        WorkspaceWidget view(true, true, nullptr);
        {
            EditorWorkspace ws(&view, path, Workspace::File);
            QVERIFY(ws.fileRecord);
            QCOMPARE(ws.fileRecord->steps, steps);
            QCOMPARE(ws.fileRecord->type, 6);
            const QString expected = becomesNew ? QStringLiteral("NEW_FILE") : path;
            QCOMPARE(ws.fileRecord->path, expected);
            QCOMPARE(ws.worldPath(), expected);
            QCOMPARE(log.contains(QStringLiteral("Couldn't parse file as NBT. Resorting to a new file.")),
                     becomesNew && !bytes.isEmpty());
            NBTEditorModule* page = ws.fileRecord->page;
            QVERIFY(page);
            QCOMPARE(view.moduleStack->indexOf(page), 0);
            const NBTFileContext& context = page->fileContext();
            QCOMPARE(context.type, 6);
            QCOMPARE(context.edition, 0);
            QVERIFY(context.path.isEmpty());
            QVERIFY(context.standaloneFile);
            Tag* root = page->rootTag();
            QVERIFY(root);
            QCOMPARE(root->type, Tag::COMPOUND);
            QCOMPARE(root->getName(), QByteArray());
            QCOMPARE(static_cast<TagCompound*>(root)->childCount, becomesNew ? 0 : 1);
            QVERIFY(ws.temporaryPath().isEmpty());
            QVERIFY(!ws.world);
            QVERIFY(!ws.tabs);
            QVERIFY(!ws.chunkLocatorButton);
        }
        QCOMPARE(view.moduleStack->count(), 0);
        QCOMPARE(snapshot(m_workingDir), workspacesBefore);
        if (!bytes.isEmpty())
            QCOMPARE(readWholeFile(path), bytes); // the file itself is never touched by opening
    }

    // ---- world mode on the game's worlds ----

    void worldMode_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("levelType");
        QTest::addColumn<QStringList>("levelSteps");
        QTest::newRow("java") << "JAVA_1_20_5.zip" << int(Workspace::Java) << 14 << QStringList {"gzip", "nbt"};
        QTest::newRow("bedrock") << "BEDROCK_R20_80.zip" << int(Workspace::Bedrock) << 10
                                 << QStringList {"level_version_10", "file_size", "nbt"};
    }
    void worldMode()
    {
        QFETCH(QString, zip);
        QFETCH(int, platform);
        QFETCH(int, levelType);
        QFETCH(QStringList, levelSteps);
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("world"));
        QVERIFY(unzip(data + QStringLiteral("/worlds/") + zip, world));
        const QStringList before = snapshot(world);
        WorkspaceWidget view(true, true, nullptr);
        QString temporary;
        {
            EditorWorkspace ws(&view, world, platform);
            QVERIFY(ws.world);
            temporary = ws.temporaryPath();
            QVERIFY(QFileInfo(temporary).isDir());
            const QString parent = QDir(m_workingDir).absoluteFilePath(
                QStringLiteral("EDITOR/workspaces/%1/").arg(instanceIndex));
            QVERIFY2(QFileInfo(temporary).absoluteFilePath().startsWith(parent), qPrintable(temporary));
            if (platform == Workspace::Bedrock)
                QCOMPARE(ws.worldPath(), QFileInfo(temporary + QStringLiteral("/WORLD")).absoluteFilePath());
            else
                QCOMPARE(ws.worldPath(), world);

            QCOMPARE(ws.chunkLocatorButton->text(), QStringLiteral("Chunk Locator"));
            QCOMPARE(ws.worldSettingsButton->text(), QStringLiteral("World Settings"));
            QCOMPARE(ws.levelDbButton->text(), QStringLiteral("LevelDB Search"));
            QCOMPARE(ws.levelDbButton->isVisibleTo(&view), platform == Workspace::Bedrock);
            QVERIFY(ws.chunkLocatorButton->isVisibleTo(&view));
            QVERIFY(ws.chunkModule);
            QCOMPARE(bool(ws.levelDbModule), platform == Workspace::Bedrock);
            QCOMPARE(view.moduleStack->indexOf(ws.tabs), 0);
            QCOMPARE(view.moduleStack->indexOf(ws.chunkModule), 1);
            if (ws.levelDbModule)
                QCOMPARE(view.moduleStack->indexOf(ws.levelDbModule), 2);
            QVERIFY(ws.fileList->isScanFinished());
            QVERIFY(ws.fileList->findItemByPath(ws.fileList->filesModel()->invisibleRootItem(),
                                                QStringLiteral("level.dat")));

            QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
            QCOMPARE(ws.openedFiles.size(), 1);
            OpenedFile* level = ws.openedFiles.first();
            QCOMPARE(level->path, QStringLiteral("level.dat"));
            QCOMPARE(level->type, levelType);
            QCOMPARE(level->steps, levelSteps);
            QCOMPARE(ws.tabs->tabText(0), QStringLiteral("level.dat"));
            const NBTFileContext& context = level->page->fileContext();
            QCOMPARE(context.type, levelType);
            QCOMPARE(context.edition, platform);
            QCOMPARE(context.path, QStringLiteral("level.dat"));
            QVERIFY(!context.standaloneFile);
            QVERIFY(level->page->rootTag());
        }
        QVERIFY(!QFileInfo::exists(temporary));
        QCOMPARE(snapshot(world), before);
    }

    // ---- Java Edition entries ----

    void regionChunkLocation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<QString>("folder");
        QTest::newRow("overworld") << "region/r.0.0.mca/:CHUNK/3,4" << true << 0 << 3 << 4 << "region";
        QTest::newRow("nether") << "DIM-1/region/r.-1.0.mca/:CHUNK/1,5" << true << 1 << -31 << 5 << "region";
        QTest::newRow("end entities") << "DIM1/entities/r.2.-3.mca/:CHUNK/0,31" << true << 2 << 64 << -65
                                      << "entities";
        QTest::newRow("wraps nether") << "DIM-1/region/r.-1.0.mca/:CHUNK/300,5" << true << 1 << 12 << 5 << "region";
        QTest::newRow("wraps overworld") << "region/r.0.0.mca/:CHUNK/300,5" << true << 0 << 44 << 5 << "region";
        QTest::newRow("console overworld") << "r.1.-1.mcr/:CHUNK/2,3" << true << 0 << 34 << -29 << "";
        QTest::newRow("console nether") << "DIM-1r.0.0.mcr/:CHUNK/1,1" << true << 1 << 1 << 1 << "";
        QTest::newRow("console end") << "DIM1/r.-1.0.mcr/:CHUNK/1,1" << true << 2 << -31 << 1 << "DIM1";
        QTest::newRow("no chunk part") << "region/r.0.0.mca" << false << 0 << 0 << 0 << "";
        QTest::newRow("no coordinates") << "region/r.0.0.mca/:CHUNK" << false << 0 << 0 << 0 << "";
        QTest::newRow("one coordinate") << "region/r.0.0.mca/:CHUNK/4" << false << 0 << 0 << 0 << "";
        QTest::newRow("no region name") << ":CHUNK/1,1" << false << 0 << 0 << 0 << "";
        QTest::newRow("bad region name") << "region/r0/:CHUNK/1,1" << false << 0 << 0 << 0 << "";
    }
    void regionChunkLocation()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        int dimension = -7;
        int x = -7;
        int z = -7;
        QString folder = QStringLiteral("untouched");
        QCOMPARE(EditorWorkspace::regionChunkLocation(path, &dimension, &x, &z, &folder), valid);
        if (!valid)
            return;
        QTEST(dimension, "dimension");
        QTEST(x, "x");
        QTEST(z, "z");
        QTEST(folder, "folder");
    }

    void javaEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("tab");   // empty: no tab
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("message"); // a log line expected
        QTest::newRow("zlib chunk") << "region/r.0.0.mca/:CHUNK/3,4" << "" << 128 << "Chunk 3, 4 (region)"
                                    << QStringList {"zlib"} << "";
        QTest::newRow("gzip chunk") << "region/r.0.0.mca/:CHUNK/5,6" << "" << 128 << "Chunk 5, 6 (region)"
                                    << QStringList {"gzip"} << "";
        QTest::newRow("unknown compression")
            << "region/r.0.0.mca/:CHUNK/7,8" << "" << 128 << "" << QStringList()
            << "Invalid chunk compression: region/r.0.0.mca/:CHUNK/7,8";
        QTest::newRow("record length 0") << "region/r.0.0.mca/:CHUNK/9,9" << "" << 128 << "" << QStringList() << "";
        QTest::newRow("300 KB chunk") << "region/r.0.0.mca/:CHUNK/10,10" << "" << 128 << "Chunk 10, 10 (region)"
                                      << QStringList {"zlib"} << "";
        QTest::newRow("nether chunk") << "DIM-1/region/r.-1.0.mca/:CHUNK/1,5" << "" << 128
                                      << "Nether Chunk -31, 5 (region)" << QStringList {"zlib"} << "";
        QTest::newRow("named chunk") << "DIM-1/region/r.-1.0.mca/:CHUNK/1,5" << "X" << 128 << "X (region)"
                                     << QStringList {"zlib"} << "";
        QTest::newRow("absent chunk") << "region/r.0.0.mca/:CHUNK/0,0" << "" << 128 << "" << QStringList() << "";
        QTest::newRow("map") << "data/map_0.dat" << "map_0.dat" << 38 << "map_0.dat" << QStringList {"gzip", "nbt"}
                             << "";
        QTest::newRow("text file") << "notes.dat" << "notes.dat" << 6 << "" << QStringList()
                                   << "ERROR-This is not a valid NBT file.";
        QTest::newRow("file as chunk") << "level.dat" << "" << 128 << "" << QStringList() << "";
        QTest::newRow("file without generic bit") << "level.dat" << "level.dat" << 10 << "" << QStringList()
                                                  << "ERROR-This is not a valid NBT file.";
    }
    void javaEntries()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, tab);
        QFETCH(QStringList, steps);
        QFETCH(QString, message);
        EditorWorkspace* ws = javaWorkspace();
        QVERIFY(ws->world);
        // Each row opens into a fresh tab list.
        while (!ws->openedFiles.isEmpty())
            ws->tabClosed_handler(ws->openedFiles.first()->page);
        QCOMPARE(ws->tabs->count(), 0);

        vxltest::LogCapture log;
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        ws->openWorldFile(path, name, type);
        if (tab.isEmpty()) {
            QCOMPARE(ws->tabs->count(), 0);
            QVERIFY(ws->openedFiles.isEmpty());
        } else {
            QCOMPARE(ws->tabs->count(), 1);
            QCOMPARE(ws->tabs->tabText(0), tab);
            OpenedFile* opened = recordOf(*ws, path);
            QVERIFY(opened);
            QCOMPARE(opened->steps, steps);
            QCOMPARE(opened->type, type);
            QCOMPARE(ws->tabs->currentWidget(), opened->page.data());
            QCOMPARE(opened->page->fileContext().edition, 0);
            QCOMPARE(opened->page->fileContext().path, path);
        }
        if (message.startsWith(QLatin1String("ERROR-"))) {
            QCOMPARE(notes.count(), 1);
            QCOMPARE(notes.first().first().toString(), message);
        } else {
            QCOMPARE(notes.count(), 0);
            if (!message.isEmpty())
                QVERIFY2(log.contains(message), qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
    }

    void bigChunkOpensWhole()
    {
        EditorWorkspace* ws = javaWorkspace();
        ws->openWorldFile(QStringLiteral("region/r.0.0.mca/:CHUNK/10,10"), QString(), 128);
        OpenedFile* opened = recordOf(*ws, QStringLiteral("region/r.0.0.mca/:CHUNK/10,10"));
        QVERIFY(opened);
        auto* root = static_cast<TagCompound*>(opened->page->rootTag());
        Tag* padding = nullptr;
        for (int i = 0; i < root->childCount; ++i) {
            if (root->child(i)->getName() == "padding")
                padding = root->child(i);
        }
        QVERIFY(padding);
        QCOMPARE(static_cast<TagByteArray*>(padding)->getSize(), 300000);
    }

    // ---- Bedrock entries ----

    void bedrockEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("tab"); // empty: no tab
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("children"); // of the root, -1: not checked
        QTest::addColumn<bool>("message");
        const auto key = [](const char* k) { return hexKey(k); };
        const auto hex = [](const char* k) { return QString::fromLatin1(QByteArray(k).toHex()); };
        QTest::newRow("player") << key("~local_player") << hex("~local_player") << 22 << "~local_player"
                                << QStringList {"nbt"} << 1 << false;
        QTest::newRow("metadata count 0") << key("meta_empty") << hex("meta_empty") << 258 << "meta_empty"
                                          << QStringList {"metadata_dict"} << 0 << false;
        QTest::newRow("metadata entry") << key("meta_one") << hex("meta_one") << 258 << "meta_one"
                                        << QStringList {"metadata_dict"} << 1 << false;
        QTest::newRow("metadata list entry") << key("meta_list") << hex("meta_list") << 258 << "" << QStringList()
                                             << -1 << true;
        QTest::newRow("metadata count past data") << key("meta_short") << hex("meta_short") << 258 << ""
                                                  << QStringList() << -1 << true;
        QTest::newRow("garbage generic") << key("garbage") << hex("garbage") << 6 << "" << QStringList() << -1
                                         << true;
        QTest::newRow("garbage type 64") << key("garbage") << hex("garbage") << 64 + 2 + 4 << "" << QStringList()
                                         << -1 << false;
        QTest::newRow("garbage as chunk") << key("garbage") << "" << 128 << "" << QStringList() << -1 << false;
        QTest::newRow("absent record") << key("nothing_here") << hex("nothing_here") << 6 << "" << QStringList()
                                       << -1 << false;
        QTest::newRow("short level.dat") << "short_level.dat" << "level.dat" << 10 << "" << QStringList() << -1
                                         << true;
        QTest::newRow("level.dat") << "level.dat" << "level.dat" << 10 << "level.dat"
                                   << QStringList {"level_version_10", "file_size", "nbt"} << -1 << false;
    }
    void bedrockEntries()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, tab);
        QFETCH(QStringList, steps);
        QFETCH(int, children);
        QFETCH(bool, message);
        VXL_REQUIRE_TESTDATA(data);
        EditorWorkspace* ws = bedrockWorkspace();
        QVERIFY(ws && ws->world);
        while (!ws->openedFiles.isEmpty())
            ws->tabClosed_handler(ws->openedFiles.first()->page);

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        ws->openWorldFile(path, name, type);
        if (message) {
            QCOMPARE(notes.count(), 1);
            QCOMPARE(notes.first().first().toString(), QStringLiteral("ERROR-This is not a valid NBT file."));
        } else {
            QCOMPARE(notes.count(), 0);
        }
        if (tab.isEmpty()) {
            QCOMPARE(ws->tabs->count(), 0);
            return;
        }
        QCOMPARE(ws->tabs->count(), 1);
        QCOMPARE(ws->tabs->tabText(0), tab);
        OpenedFile* opened = recordOf(*ws, path);
        QVERIFY(opened);
        QCOMPARE(opened->steps, steps);
        QCOMPARE(opened->page->fileContext().edition, 1);
        QCOMPARE(opened->page->fileContext().type, type);
        auto* root = static_cast<TagCompound*>(opened->page->rootTag());
        QVERIFY(root);
        if (children >= 0)
            QCOMPARE(root->childCount, children);
        if (type == 258 && children == 1)
            QCOMPARE(root->child(0)->getName(), QByteArray("42"));
    }

    void bedrockChunk()
    {
        VXL_REQUIRE_TESTDATA(data);
        EditorWorkspace* ws = bedrockWorkspace();
        QVERIFY(ws && ws->world);
        // The first stored chunk near the origin.
        QString chunkPath;
        for (int i = 0; i < 32 * 32 && chunkPath.isEmpty(); ++i) {
            const QString p = VirtualWorldPath::chunkBundle(0, i % 32 - 16, i / 32 - 16);
            if (!ws->world->readFile(p).isEmpty())
                chunkPath = p;
        }
        QVERIFY(!chunkPath.isEmpty());
        const QStringList coords = chunkPath.mid(11).split(QLatin1Char(','));
        ws->openWorldFile(chunkPath, QString(), 128);
        OpenedFile* opened = recordOf(*ws, chunkPath);
        QVERIFY(opened);
        QVERIFY(opened->steps.isEmpty());
        QCOMPARE(ws->tabs->tabText(ws->tabs->indexOf(opened->page)),
                 QStringLiteral("Chunk %1, %2").arg(coords.at(1), coords.at(2)));
        QVERIFY(opened->page->rootTag());
        // A path that names no chunk opens nothing and says nothing.
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const int tabs = ws->tabs->count();
        ws->openWorldFile(QStringLiteral(":DB/:CHUNK"), QString(), 128);
        QCOMPARE(ws->tabs->count(), tabs);
        QCOMPARE(notes.count(), 0);
    }

    // ---- tab and module bookkeeping ----

    void modulesAndTabs()
    {
        VXL_REQUIRE_TESTDATA(data);
        EditorWorkspace* ws = bedrockWorkspace();
        QVERIFY(ws && ws->world);
        WorkspaceWidget* view = m_bedrockView.get();
        while (!ws->openedFiles.isEmpty())
            ws->tabClosed_handler(ws->openedFiles.first()->page);

        // The same path twice: one tab, back on the tabs module.
        ws->openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 10);
        ws->openWorldFile(hexKey("~local_player"), QString::fromLatin1(QByteArray("~local_player").toHex()), 22);
        QCOMPARE(ws->tabs->count(), 2);
        ws->setCurrentModule(1);
        QSignalSpy changed(ws, &EditorWorkspace::moduleChanged);
        ws->openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 10);
        QCOMPARE(ws->tabs->count(), 2);
        QCOMPARE(ws->openedFiles.size(), 2);
        QCOMPARE(ws->tabs->currentIndex(), 0);
        QCOMPARE(view->moduleStack->currentIndex(), 0);
        QCOMPARE(changed.count(), 1);

        // The ":DB" entry of the file list goes to the LevelDB browser.
        QStandardItem* db = topItemNamed(ws->fileList->filesModel(), QStringLiteral(":DB"));
        QVERIFY(db);
        emit ws->fileList->entry_activated(db->index());
        QCOMPARE(view->moduleStack->currentIndex(), 2);
        QCOMPARE(ws->levelDbButton->property("checked").toString(), QStringLiteral("true"));
        QCOMPARE(ws->chunkLocatorButton->property("checked").toString(), QStringLiteral("false"));
        QCOMPARE(ws->tabs->count(), 2);

        // The checked button clicked again returns to the tabs.
        QTest::mouseClick(ws->chunkLocatorButton, Qt::LeftButton);
        QCOMPARE(view->moduleStack->currentIndex(), 1);
        QCOMPARE(ws->chunkLocatorButton->property("checked").toString(), QStringLiteral("true"));
        QCOMPARE(ws->levelDbButton->property("checked").toString(), QStringLiteral("false"));
        QTest::mouseClick(ws->chunkLocatorButton, Qt::LeftButton);
        QCOMPARE(view->moduleStack->currentIndex(), 0);
        QCOMPARE(ws->chunkLocatorButton->property("checked").toString(), QStringLiteral("false"));
        QCOMPARE(ws->levelDbButton->property("checked").toString(), QStringLiteral("false"));
        // The modules ask for the tabs themselves.
        ws->setCurrentModule(2);
        emit ws->levelDbModule->moduleChangeRequested(0);
        QCOMPARE(view->moduleStack->currentIndex(), 0);
        QCOMPARE(ws->levelDbButton->property("checked").toString(), QStringLiteral("false"));
        // An index without a module leaves the buttons alone.
        ws->setCurrentModule(1);
        ws->setCurrentModule(7);
        QVERIFY(ws->chunkLocatorButton->isChecked());
        ws->setCurrentModule(0);

        // An edit marks its own tab.
        OpenedFile* player = recordOf(*ws, hexKey("~local_player"));
        QVERIFY(player);
        player->page->pushCommand(new QUndoCommand(QStringLiteral("edit")));
        QVERIFY(player->page->property("changeMade").toBool());
        QVERIFY(!ws->openedFiles.first()->page->property("changeMade").toBool());
        player->page->undoStack()->undo();
        QVERIFY(!player->page->property("changeMade").toBool());

        // A fetched player name renames only the matching tab.
        emit ws->fileList->playerNameFetched(hexKey("~local_player"), QStringLiteral("Steve"));
        emit ws->fileList->playerNameFetched(QStringLiteral("players/absent.dat"), QStringLiteral("Alex"));
        QCOMPARE(ws->tabs->tabText(ws->tabs->indexOf(player->page)), QStringLiteral("Steve"));
        QCOMPARE(ws->tabs->tabText(ws->tabs->indexOf(ws->openedFiles.first()->page)), QStringLiteral("level.dat"));

        // Closing the last tab darkens the module area; a new tab lightens it.
        ws->tabs->closeTab(1);
        QCOMPARE(ws->openedFiles.size(), 1);
        QVERIFY(!view->moduleStack->styleSheet().contains(QLatin1String("#1d2128")));
        ws->tabs->closeTab(0);
        QVERIFY(ws->openedFiles.isEmpty());
        QCOMPARE(ws->tabs->count(), 0);
        QVERIFY(view->moduleStack->styleSheet().contains(QLatin1String("#1d2128")));
        ws->openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 10);
        QVERIFY(view->moduleStack->styleSheet().contains(QLatin1String("#232830")));
    }

    void deleteWorldFile_data()
    {
        QTest::addColumn<QString>("answer"); // "" no question, "yes", "no", "escape"
        QTest::addColumn<bool>("deleted");
        QTest::newRow("clean tab") << "" << true;
        QTest::newRow("changed, yes") << "yes" << true;
        QTest::newRow("changed, no") << "no" << false;
        QTest::newRow("changed, escape") << "escape" << false;
    }
    void deleteWorldFile()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        const QString dir = makeJavaWorld();
        vxltest::writeFile(dir + QStringLiteral("/playerdata/p.dat"), gzipNbt("player"));
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        QVERIFY(ws.world);
        const QString map = QStringLiteral("data/map_0.dat");
        QVERIFY(ws.fileList->findItemByPath(ws.fileList->mapsModel()->invisibleRootItem(), map));
        ws.openWorldFile(map, QStringLiteral("map_0.dat"), 38);
        ws.openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 14);
        ws.openWorldFile(QStringLiteral("playerdata/p.dat"), QStringLiteral("p.dat"), 22);
        QCOMPARE(ws.tabs->count(), 3);
        // The map's tab dragged from the first place to the last.
        ws.tabs->tabBar()->moveTab(0, 2);
        QCOMPARE(ws.tabs->tabText(2), QStringLiteral("map_0.dat"));
        OpenedFile* opened = recordOf(ws, map);
        if (!answer.isEmpty())
            opened->page->pushCommand(new QUndoCommand(QStringLiteral("edit")));

        bool asked = false;
        if (!answer.isEmpty()) {
            vxltest::answerDialog<SmallDialog>(&ws, [&](SmallDialog* question) {
                asked = true;
                if (answer == QLatin1String("yes"))
                    question->button1->click();
                else if (answer == QLatin1String("no"))
                    question->button2->click();
                else
                    QTest::keyClick(question, Qt::Key_Escape);
            });
        }
        emit ws.fileList->deleteWorldFileRequested(map);
        QCOMPARE(asked, !answer.isEmpty());
        QCOMPARE(ws.worldChanged, deleted);
        QCOMPARE(QFileInfo::exists(dir + QLatin1Char('/') + map), !deleted);
        QCOMPARE(bool(ws.fileList->findItemByPath(ws.fileList->mapsModel()->invisibleRootItem(), map)), !deleted);
        QCOMPARE(bool(ws.fileList->findItemByPath(ws.fileList->filesModel()->invisibleRootItem(), map)), !deleted);
        QCOMPARE(bool(recordOf(ws, map)), !deleted);
        QStringList texts;
        for (int i = 0; i < ws.tabs->count(); ++i)
            texts << ws.tabs->tabText(i);
        if (deleted)
            QCOMPARE(texts, (QStringList {"level.dat", "p.dat"}));
        else
            QCOMPARE(texts, (QStringList {"level.dat", "p.dat", "map_0.dat"}));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/level.dat")));
    }

    // ---- legacy console saves ----

    void consoleChunks()
    {
        const QString source = vxltest::makeTempDir(QStringLiteral("x360"));
        {
            ConsoleWorld world(source, WorldAccess::X360, true);
            TagCompound chunk;
            auto* level = new TagCompound("Level");
            level->appendNew(QSharedPointer<Tag>(new TagInt("xPos", 1)));
            level->appendNew(QSharedPointer<Tag>(new TagInt("zPos", 1)));
            chunk.appendNew(QSharedPointer<Tag>(level));
            const QByteArray bytes = NBTParser(false).serialize(&chunk);
            const QByteArray packed = compressChunkXbox360(bytes, true, false);
            QVERIFY(!packed.isEmpty());
            QVERIFY(world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/1,1"), packed, true));
            QVERIFY(world.writeFile(QStringLiteral("DIM-1r.0.0.mcr/:CHUNK/1,1"), packed, true));
            QVERIFY(world.writeFile(QStringLiteral("DIM1/r.-1.0.mcr/:CHUNK/2,3"),
                                    compressChunkXbox360(bytes, false, false), true));
            QVERIFY(world.writeFile(QStringLiteral("level.dat"), gUncompress(gzipNbt("level")), true));
            QVERIFY(world.writeSave(source + QStringLiteral("/save.dat")));
        }
        const QString save = source + QStringLiteral("/save.dat");
        const QByteArray saved = readWholeFile(save);
        WorkspaceWidget view(true, true, nullptr);
        {
            EditorWorkspace ws(&view, save, Workspace::X360);
            QVERIFY(ws.world);
            QVERIFY(!static_cast<ConsoleWorld*>(ws.world)->isDamaged());
            QVERIFY(ws.worldPath().startsWith(ws.temporaryPath()));

            struct Case
            {
                QString path;
                QString tab;
                QStringList steps;
            };
            const QList<Case> cases {
                {QStringLiteral("r.0.0.mcr/:CHUNK/1,1"), QStringLiteral("Chunk 1, 1"), {"decompress", "further"}},
                {QStringLiteral("DIM-1r.0.0.mcr/:CHUNK/1,1"), QStringLiteral("Nether Chunk 1, 1"),
                 {"decompress", "further"}},
                {QStringLiteral("DIM1/r.-1.0.mcr/:CHUNK/2,3"), QStringLiteral("End Chunk -30, 3"), {"decompress"}},
            };
            for (const Case& c : cases) {
                ws.openWorldFile(c.path, QString(), 128);
                OpenedFile* opened = recordOf(ws, c.path);
                QVERIFY2(opened, qPrintable(c.path));
                QCOMPARE(ws.tabs->tabText(ws.tabs->indexOf(opened->page)), c.tab);
                QCOMPARE(opened->steps, c.steps);
                QCOMPARE(opened->page->fileContext().edition, 2);
            }
            QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
            OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
            QVERIFY(level);
            QCOMPARE(level->type, 14);
            QCOMPARE(level->steps, QStringList {"nbt"});
        }
        QCOMPARE(readWholeFile(save), saved);
    }

    // ---- a world whose working copy cannot be made ----

    void failedCopyOpensNothing()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("bedrock"));
        QVERIFY(unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), world));
        const QStringList before = snapshot(world);
        // The working directory is a file: no workspace folder can be made.
        const QString blocked = vxltest::makeTempDir() + QStringLiteral("/file");
        QVERIFY(vxltest::writeFile(blocked, QByteArray("x")));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), blocked);
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        WorkspaceWidget view(true, true, nullptr);
        {
            EditorWorkspace ws(&view, world, Workspace::Bedrock);
            AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), m_workingDir);
            QCOMPARE(notes.count(), 1);
            QVERIFY(notes.first().first().toString().startsWith(QLatin1String("ERROR-")));
            QVERIFY(!ws.world);
            QVERIFY(!ws.chunkModule);
            QVERIFY(!ws.levelDbModule);
            QVERIFY(ws.worldPath().isEmpty());
            QVERIFY(!ws.fileList->isScanFinished());
            QVERIFY(!ws.worldSettingsButton->isEnabled());
            QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
            ws.openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 10);
            emit ws.fileList->deleteWorldFileRequested(QStringLiteral("level.dat"));
            QCOMPARE(ws.tabs->count(), 0);
            QVERIFY(!ws.worldChanged);
            QCOMPARE(view.moduleStack->count(), 1);
        }
        QCOMPARE(snapshot(world), before);
    }

    void copyFailingPartWayOpensNothing()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("bedrock"));
        QVERIFY(unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), world));
        const QStringList before = snapshot(world);
        const QString working = vxltest::makeTempDir(QStringLiteral("working"));
        QScopedPointer<QProcess> child(vxltest::startChild(QStringLiteral("openWithSmallFileLimit"), {world, working}));
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
        QCOMPARE(snapshot(world), before);
    }

    // ---- destruction ----

    void destructionLeavesNothing()
    {
        const QString dir = makeJavaWorld();
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), true);
        auto view = std::make_unique<WorkspaceWidget>(true, true, nullptr);
        auto ws = std::make_unique<EditorWorkspace>(view.get(), dir, Workspace::Java);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), false);
        QVERIFY(ws->world);
        const QString temporary = ws->temporaryPath();
        QVERIFY(ws->worldPath().startsWith(temporary));
        ws->openWorldFile(QStringLiteral("region/r.0.0.mca/:CHUNK/3,4"), QString(), 128);
        ws->openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 14);
        const QPointer<NBTEditorModule> first = ws->openedFiles.at(0)->page.data();
        const QPointer<NBTEditorModule> second = ws->openedFiles.at(1)->page.data();
        const QPointer<ChunkSelectionModule> locator = ws->chunkModule.data();
        const QPointer<WorldFileSelectionModule> files = ws->fileList.data();
        ws.reset();
        QVERIFY(!first && !second && !locator && !files);
        QVERIFY(!QFileInfo::exists(temporary));
        // Only the tabs widget stays in the view's stack.
        QCOMPARE(view->moduleStack->count(), 1);
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/region/r.0.0.mca")));
    }
};

VXL_TEST_MAIN(TestEditorWorkspace)
#include "tst_editorworkspace.moc"
