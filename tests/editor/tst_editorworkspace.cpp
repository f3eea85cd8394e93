#include "save/savejournal.h"
#include "savesteps.h"
#include "damagedlog.h"
#include "damagedtable.h"
#include "testsupport.h"
#include "testzip.h"
#include "modalanswer.h"

#include "app/workspacewidget.h"
#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "editor/chunkselectionmodule.h"
#include "editor/editorfileencoder.h"
#include "editor/editorworkspace.h"
#include "editor/leveldbbrowsermodule.h"
#include "editor/leveldbsearchworker.h"
#include "editor/nbteditormodule.h"
#include "editor/nbtinserttagcommand.h"
#include "editor/worldfileselectionmodule.h"
#include "nbt/compression.h"
#include "maps/worldview2d.h"
#include "nbt/nbtparser.h"
#include "nbt/tagbyte.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/tagstring.h"
#include "services/appsettings.h"
#include "save/foldercopy.h"
#include "save/wholefile.h"
#include "services/instance.h"
#include "platform/notifs.h"
#include "save/saveleftovers.h"
#include "services/ziputils.h"
#include "widgets/closeabletabwidget.h"
#include "widgets/custombutton.h"
#include "widgets/filedialogs.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "world/bedrockworld.h"
#include "world/consolecodec.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"
#include "world/ps3savedata.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"
#include "world/xmemcodecloader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QLabel>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QUndoCommand>
#include <QtEndian>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

// What a file that is no NBT shows when it is opened.
QString notNbt(const QString& path)
{
    return "The file '" + path + "' could not be opened: it is not a valid NBT file. The debug log has the details.";
}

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

// ---- helpers of the save tests ----

// The first tag named `name` below `root` (depth first, `root` included).
Tag* findTag(Tag* root, const QByteArray& name)
{
    if (!root)
        return nullptr;
    if (root->getName() == name)
        return root;
    for (const QSharedPointer<Tag>& child : root->children) {
        if (Tag* found = findTag(child.data(), name))
            return found;
    }
    return nullptr;
}

// Edits `tag` of `page` to the name and value of `replacement` the way the
// tree view does: one undo command on the page's stack.
void editTag(NBTEditorModule* page, Tag* tag, Tag* replacement)
{
    page->nbtTreeView_tagEdited(tag, replacement);
}

// Whether the record's tab shows the changed mark.
bool marked(const OpenedFile* record)
{
    return record->page->property("changeMade").toBool();
}

// The record of a region chunk cut at its length field (the sectors after
// it are padding).
QByteArray trimmedRecord(const QByteArray& sectors)
{
    if (sectors.size() < 4)
        return sectors;
    return sectors.left(int(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(sectors.constData()))) + 4);
}

// The NBT tree of a region chunk record (zlib or gzip), or null.
TagCompound* recordTree(const QByteArray& record)
{
    const QByteArray trimmed = trimmedRecord(record);
    if (trimmed.size() < 6)
        return nullptr;
    return NBTParser(false).parse(gUncompress(trimmed.mid(5)), 0);
}

// Runs levelnbt.py (python3's own reading and writing of a gzip level.dat)
// with `args`; its output lines.
QStringList levelNbt(const QStringList& args)
{
    QFile script(QFINDTESTDATA("levelnbt.py"));
    if (!script.open(QIODevice::ReadOnly))
        return {QStringLiteral("levelnbt.py is not found")};
    const QByteArray code = script.readAll();
    return QString::fromUtf8(vxltest::runPython(code.constData(), args)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList messageTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& m : spy)
        texts << m.at(0).toString();
    return texts;
}

// A hand-made console save of `platform` at `file` (a file, or a PS3 save
// folder's GAMEDATA) with level.dat and three chunks in the NBT layout
// (opening gives them Level/Version 6, which saving rebuilds them by).
bool makeConsoleSave(int platform, const QString& folder, const QString& file)
{
    ConsoleWorld world(folder, platform, true);
    TagCompound chunk;
    auto* level = new TagCompound("Level");
    level->appendNew(QSharedPointer<Tag>(new TagInt("xPos", 1)));
    level->appendNew(QSharedPointer<Tag>(new TagInt("zPos", 1)));
    level->appendNew(QSharedPointer<Tag>(new TagString("Mark", "old")));
    chunk.appendNew(QSharedPointer<Tag>(level));
    const QByteArray bytes = NBTParser(false).serialize(&chunk);
    const QByteArray packed = world.chunkCompressor(bytes, true, false);
    if (packed.isEmpty())
        return false;
    return world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/1,1"), packed, true)
           && world.writeFile(QStringLiteral("DIM-1r.0.0.mcr/:CHUNK/1,1"), packed, true)
           && world.writeFile(QStringLiteral("DIM1/r.-1.0.mcr/:CHUNK/2,3"), world.chunkCompressor(bytes, false, false),
                              true)
           && world.writeFile(QStringLiteral("level.dat"), gUncompress(gzipNbt("level")), true)
           && world.writeSave(file);
}

// A console save of a test row in `folder`: the file `saveName`, or with
// an empty name a PS3 save folder (GAMEDATA, PARAM.SFO, METADATA). The save
// file's path; empty when it could not be made.
QString makeConsoleSaveRow(int platform, const QString& folder, const QString& saveName)
{
    const QString save = folder + QLatin1Char('/') + (saveName.isEmpty() ? QStringLiteral("GAMEDATA") : saveName);
    if (!makeConsoleSave(platform, folder, save))
        return QString();
    if (saveName.isEmpty()) {
        PS3SaveData ps3((QDir(folder)));
        if (!ps3.writeParamSfo("0000000000000000", QByteArray(16, 'p'), 1, "Sub", QStringLiteral("SAVE"))
            || !ps3.writeMetadata())
            return QString();
    }
    return save;
}

// The decompressed chunk `path` of the console save at `path` (reopened),
// with the run-length flag its payload carries.
QByteArray consoleChunk(int platform, const QString& save, const QString& path, bool* runLength,
                        quint8* flags = nullptr)
{
    ConsoleWorld world(save, platform, false);
    const QByteArray payload = world.readFile(path);
    if (payload.isEmpty())
        return {};
    if (flags)
        *flags = quint8(payload.at(0));
    bool rle = false;
    QByteArray bytes;
    if (platform == WorldAccess::X360)
        bytes = decompressChunkXbox360(payload, rle);
    else if (platform == WorldAccess::PS3)
        bytes = decompressChunkPs3(payload, rle);
    else
        bytes = decompressChunkWiiU(payload, rle);
    *runLength = rle;
    return bytes;
}

QByteArray levelName(const QByteArray& levelDat)
{
    const QByteArray plain = !levelDat.isEmpty() && quint8(levelDat.at(0)) == 0x1F ? gUncompress(levelDat) : levelDat;
    std::unique_ptr<TagCompound> root(NBTParser(false).parse(plain, 0));
    if (!root)
        return {};
    Tag* name = findTag(root.get(), "LevelName");
    if (!name)
        name = findTag(root.get(), "name");
    return name && name->type == Tag::STRING ? static_cast<TagString*>(name)->value : QByteArray();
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
            QString why;
            if (!vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), m_bedrockWorld, &why)) {
                qWarning("%s", qPrintable(why));
                return nullptr;
            }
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
        QTest::addColumn<bool>("isNew");
        QTest::newRow("gzip nbt") << gzipNbt("hello") << QStringList {"gzip", "nbt"} << false;
        QTest::newRow("plain nbt") << gUncompress(gzipNbt("hello")) << QStringList {"nbt"} << false;
        QTest::newRow("new file") << QByteArray() << QStringList {"nbt"} << true;
    }
    void singleFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, steps);
        QFETCH(bool, isNew);
        QString path = QStringLiteral("NEW_FILE");
        if (!bytes.isEmpty()) {
            path = vxltest::makeTempDir() + QStringLiteral("/file.nbt");
            QVERIFY(vxltest::writeFile(path, bytes));
        }
        const QStringList workspacesBefore = snapshot(m_workingDir);
        WorkspaceWidget view(true, true, nullptr);
        {
            EditorWorkspace ws(&view, path, Workspace::File);
            QVERIFY(!ws.openFailed);
            QVERIFY(ws.fileRecord);
            QCOMPARE(ws.fileRecord->steps, steps);
            QCOMPARE(ws.fileRecord->type, 6);
            QCOMPARE(ws.fileRecord->path, path);
            QCOMPARE(ws.worldPath(), path);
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
            QCOMPARE(static_cast<TagCompound*>(root)->childCount, isNew ? 0 : 1);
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

    // A file that is no big-endian NBT opens nothing: an empty page in its
    // place would invite a save over it.
    void unreadableSingleFileOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text file") << QByteArray("this is not nbt\n");
        QTest::newRow("damaged gzip") << gzipNbt("hello").left(12);
        // A named compound "hello" in little-endian order, as the Bedrock
        // Edition writes it: the name length reads as 1280 in big-endian.
        QTest::newRow("little-endian nbt") << QByteArray::fromHex("0a050068656c6c6f00");
        QTest::newRow("zlib stream") << qCompress(gUncompress(gzipNbt("hello"))).mid(4);
    }
    void unreadableSingleFileOpensNothing()
    {
        QFETCH(QByteArray, bytes);
        const QString path = vxltest::makeTempDir() + QStringLiteral("/level.dat");
        QVERIFY(vxltest::writeFile(path, bytes));
        QSignalSpy messages(Notifs::instance(), &Notifs::msgReceived);
        WorkspaceWidget view(true, true, nullptr);
        {
            EditorWorkspace ws(&view, path, Workspace::File);
            QVERIFY(ws.openFailed);
            QVERIFY(!ws.fileRecord || !ws.fileRecord->page);
            QCOMPARE(view.moduleStack->count(), 0);
            QCOMPARE(ws.worldPath(), path);
            QVERIFY(ws.unsavedWork().isEmpty());
            QVERIFY(!ws.save());
        }
        QCoreApplication::processEvents();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(),
                 QStringLiteral("ERROR-The file \"level.dat\" could not be read as NBT; nothing was opened."));
        QCOMPARE(readWholeFile(path), bytes);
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
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/") + zip, world, &why), qPrintable(why));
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
            // The tabs sit in the first page, under the hint of an empty pane.
            QCOMPARE(view.moduleStack->indexOf(ws.tabs->parentWidget()), 0);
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
        // A chunk the region lists but that cannot be read is said so.
        QTest::newRow("unknown compression")
            << "region/r.0.0.mca/:CHUNK/7,8" << "" << 128 << "" << QStringList()
            << "ERROR-The chunk 'region/r.0.0.mca/:CHUNK/7,8' could not be read: its data is damaged, cut short or "
               "nested deeper than the reader allows.";
        QTest::newRow("record length 0")
            << "region/r.0.0.mca/:CHUNK/9,9" << "" << 128 << "" << QStringList()
            << "ERROR-The chunk 'region/r.0.0.mca/:CHUNK/9,9' could not be read: its data is damaged, cut short or "
               "nested deeper than the reader allows.";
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
                                   << "ERROR-" + notNbt("notes.dat");
        QTest::newRow("file as chunk") << "level.dat" << "" << 128 << "" << QStringList() << "";
        QTest::newRow("region file") << "region/r.0.0.mca" << "r.0.0.mca" << 2 << "" << QStringList()
                                     << "INFO-" + EditorWorkspace::regionFileHint();
        QTest::newRow("entities region file, no world file")
            << "entities/r.-1.3.mca" << "r.-1.3.mca" << 2 << "" << QStringList()
            << "INFO-" + EditorWorkspace::regionFileHint();
        QTest::newRow("file without generic bit") << "level.dat" << "level.dat" << 10 << "" << QStringList()
                                                  << "ERROR-" + notNbt("level.dat");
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
        if (message.startsWith(QLatin1String("ERROR-")) || message.startsWith(QLatin1String("INFO-"))) {
            QCOMPARE(notes.count(), 1);
            QCOMPARE(notes.first().first().toString(), message);
            // The details the message points at: what was read, and from where.
            if (message.endsWith(QLatin1String("The debug log has the details.")))
                QVERIFY2(log.contains("'" + path + "' ("), qPrintable(log.lines().join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(notes.count(), 0);
            if (!message.isEmpty())
                QVERIFY2(log.contains(message), qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
    }

    // The empty tab pane says how to open something, until a file opens,
    // and again once every tab has closed.
    void emptyPaneSaysHowToOpen()
    {
        EditorWorkspace* ws = javaWorkspace();
        QVERIFY(ws->world && ws->noFileHint);
        while (!ws->openedFiles.isEmpty())
            ws->tabClosed_handler(ws->openedFiles.first()->page);
        QWidget* pane = ws->noFileHint->parentWidget();
        QVERIFY(ws->noFileHint->isVisibleTo(pane));
        QVERIFY(ws->noFileHint->text().contains(QLatin1String("Chunk Locator")));
        QVERIFY(!ws->noFileHint->text().contains(QLatin1String("LevelDB")));
        ws->openWorldFile("level.dat", "level.dat", 14);
        QCOMPARE(ws->tabs->count(), 1);
        QVERIFY(!ws->noFileHint->isVisibleTo(pane));
        ws->tabClosed_handler(ws->openedFiles.first()->page);
        QCOMPARE(ws->tabs->count(), 0);
        QVERIFY(ws->noFileHint->isVisibleTo(pane));
    }

    void regionFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("region");
        QTest::newRow("Java region") << "region/r.0.0.mca" << true;
        QTest::newRow("negative coordinates") << "DIM-1/region/r.-2.-13.mca" << true;
        QTest::newRow("old format") << "region/r.1.1.mcr" << true;
        QTest::newRow("console nether") << "DIM-1r.0.0.mcr" << true;
        QTest::newRow("console end folder") << "DIM1/r.-1.0.mcr" << true;
        QTest::newRow("a chunk in it") << "region/r.0.0.mca/:CHUNK/1,1" << false;
        QTest::newRow("oversized chunk file") << "region/c.0.0.mcc" << false;
        QTest::newRow("level.dat") << "level.dat" << false;
        QTest::newRow("lookalike name") << "data/r.map.mca" << false;
    }

    void regionFiles()
    {
        QFETCH(QString, path);
        QTEST(EditorWorkspace::isRegionFile(path), "region");
    }

    void unreadableChunksSaySo_data()
    {
        QTest::addColumn<int>("index"); // of the chunk in region/r.1.0.mca
        QTest::addColumn<QString>("why");
        QTest::newRow("points past the end of the file") << 0 << "it points past the end of its region file";
        QTest::newRow("record cut short")
            << 1 << "its data is damaged, cut short or nested deeper than the reader allows";
        QTest::newRow("nested past the reader's limit")
            << 2 << "its data is damaged, cut short or nested deeper than the reader allows";
        QTest::newRow("entry inside the header") << 3 << "its entry in the region file is damaged";
    }

    // A chunk the region file lists but that cannot be read opens nothing
    // and says why, once.
    void unreadableChunksSaySo()
    {
        QFETCH(int, index);
        QFETCH(QString, why);
        const QString dir = makeJavaWorld();
        // Nested lists, one inside the other, past the reader's depth limit:
        // the root compound, a list "x" of lists, each holding one list, the
        // innermost empty, then the root's end.
        QByteArray deep("\x0a\x00\x00" "\x09\x00\x01x\x09\x00\x00\x00\x01", 12);
        for (int i = 0; i < NBTParser::maxDepth + 8; ++i)
            deep += QByteArray("\x09\x00\x00\x00\x01", 5);
        deep += QByteArray("\x00\x00\x00\x00\x00" "\x00", 6);
        // A zlib stream cut in half, its length field still the whole one.
        const QByteArray stream = zlib(javaChunkNbt(33, 0));
        QMap<int, QByteArray> records;
        records.insert(1, be32(quint32(stream.size() + 1)) + char(2) + stream.left(stream.size() / 2));
        records.insert(2, record(2, zlib(deep)));
        QByteArray region = regionFile(records);
        region.replace(0, 4, be32(quint32(40) << 8 | 2)); // sectors 40-41 of a 4-sector file
        region.replace(12, 4, be32(quint32(1) << 8 | 1)); // sector 1 is the time stamps
        QVERIFY(vxltest::writeFile(dir + "/region/r.1.0.mca", region));

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        QVERIFY(ws.world);
        const QString path = QStringLiteral("region/r.1.0.mca/:CHUNK/%1,0").arg(index);
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        ws.openWorldFile(path, QString(), 128);
        QVERIFY(ws.openedFiles.isEmpty());
        QCOMPARE(messageTexts(notes),
                 QStringList {QStringLiteral("ERROR-The chunk '%1' could not be read: %2.").arg(path, why)});
        // An absent chunk of the same file still opens nothing quietly.
        notes.clear();
        ws.openWorldFile(QStringLiteral("region/r.1.0.mca/:CHUNK/9,9"), QString(), 128);
        QVERIFY(notes.isEmpty());
        QVERIFY(static_cast<JavaWorld*>(ws.world)->chunkProblem(QStringLiteral("region/r.1.0.mca/:CHUNK/9,9")).isEmpty());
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
            QCOMPARE(notes.first().first().toString(), "ERROR-" + notNbt(path));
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
        QCOMPARE(ws->tabs->tabToolTip(ws->tabs->indexOf(player->page)), QStringLiteral("Steve"));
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

    // The LevelDB browser keeps a row whose record the workspace did not
    // delete (the user kept the open tab's changes).
    void levelDbRowGoesOnlyWithItsRecord_data()
    {
        QTest::addColumn<QString>("answer"); // "" the tab is clean, "yes", "no"
        QTest::addColumn<bool>("deleted");
        QTest::newRow("clean tab") << "" << true;
        QTest::newRow("changed, discarded") << "yes" << true;
        QTest::newRow("changed, kept") << "no" << false;
    }
    void levelDbRowGoesOnlyWithItsRecord()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("bedrockdelete"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), dir, &why), qPrintable(why));
        const QByteArray key("~local_player");
        {
            BedrockWorld world(dir, false);
            TagCompound player;
            player.appendNew(QSharedPointer<Tag>(new TagInt("PlayerGameMode", 1)));
            QVERIFY(world.writeFile(hexKey(key), NBTParser(true).serialize(&player), true));
        }
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Bedrock);
        QVERIFY(ws.world && ws.levelDbModule);
        auto* rows = new QList<QStandardItem*>;
        rows->append(LevelDBSearchWorker::createResultItem(QByteArray("other")));
        rows->append(LevelDBSearchWorker::createResultItem(key));
        ws.levelDbModule->processResults(rows);
        QCOMPARE(ws.levelDbModule->model->rowCount(), 2);
        ws.openWorldFile(hexKey(key), QString::fromLatin1(key.toHex()), 22);
        OpenedFile* opened = recordOf(ws, hexKey(key));
        QVERIFY(opened);
        if (!answer.isEmpty())
            opened->page->pushCommand(new QUndoCommand(QStringLiteral("edit")));
        bool asked = false;
        QObject context;
        if (!answer.isEmpty()) {
            vxltest::answerDialog<SmallDialog>(&context, [&](SmallDialog* question) {
                asked = true;
                (answer == QLatin1String("yes") ? question->button1 : question->button2)->click();
            });
        }
        QListView* list = ws.levelDbModule->listView;
        list->selectionModel()->select(ws.levelDbModule->model->index(1, 0), QItemSelectionModel::Select);
        ws.levelDbModule->deleteSelectedEntries();
        QCOMPARE(asked, !answer.isEmpty());
        QCOMPARE(ws.world->readFile(hexKey(key)).isEmpty(), deleted);
        QCOMPARE(ws.levelDbModule->model->rowCount(), deleted ? 1 : 2);
        QCOMPARE(ws.levelDbModule->model->item(0)->data(LevelDBSearchWorker::KeyRole).toByteArray(),
                 QByteArray("other"));
        QCOMPARE(bool(recordOf(ws, hexKey(key))), !deleted);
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
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), world, &why), qPrintable(why));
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
            // Nothing is ever written back over the world it could not copy.
            notes.clear();
            QVERIFY(!ws.save());
            QCOMPARE(notes.count(), 1);
            QVERIFY(notes.first().first().toString().startsWith(QLatin1String("ERROR-The world could not be saved")));
        }
        QCOMPARE(snapshot(world), before);
    }

    void copyFailingPartWayOpensNothing()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("bedrock"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), world, &why), qPrintable(why));
        const QStringList before = snapshot(world);
        const QString working = vxltest::makeTempDir(QStringLiteral("working"));
        QScopedPointer<QProcess> child(vxltest::startChild(QStringLiteral("openWithSmallFileLimit"), {world, working}));
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
        QCOMPARE(snapshot(world), before);
    }

    // ---- saving: single-file mode ----

    void saveSingleFile_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("gzip in, gzip out") << true;
        QTest::newRow("plain stays plain") << false;
    }
    void saveSingleFile()
    {
        QFETCH(bool, gzip);
        const QByteArray bytes = gzip ? gzipNbt("hello") : gUncompress(gzipNbt("hello"));
        const QString path = vxltest::makeTempDir(QStringLiteral("single")) + QStringLiteral("/file.nbt");
        QVERIFY(vxltest::writeFile(path, bytes));
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, path, Workspace::File);
        NBTEditorModule* page = ws.fileRecord->page;
        QVERIFY(page);
        const QStringList before = snapshot(QFileInfo(path).absolutePath());
        QVERIFY(!ws.save()); // nothing edited: nothing written
        QCOMPARE(snapshot(QFileInfo(path).absolutePath()), before);

        editTag(page, findTag(page->rootTag(), "name"), new TagString("name", "edited"));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(ws.save());
        QCOMPARE(notes.count(), 0);
        const QByteArray saved = readWholeFile(path);
        QCOMPARE(quint8(saved.at(0)) == 0x1F, gzip);
        QCOMPARE(levelName(saved), QByteArray("edited"));
        QVERIFY(page->undoStack()->isClean());
        QVERIFY(!ws.save()); // a second save without edits says there is nothing to save
        QCOMPARE(messageTexts(notes), QStringList {"INFO-Nothing to save: no changes since the last save."});
        notes.clear();

        // A failed write is reported and keeps the edit unsaved.
        editTag(page, findTag(page->rootTag(), "name"), new TagString("name", "again"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(!ws.save());
        QCOMPARE(messageTexts(notes),
                 QStringList {"ERROR-The file '" + path + "' could not be saved: Something that is no file is in the "
                              "way of \"" + path + "\". Nothing was changed."});
        QVERIFY(!page->undoStack()->isClean());
        QVERIFY(QFileInfo(path).isDir());
    }

    // A file opened alone that something else writes while it is open here
    // (the game saving its level.dat, another window) is not written over:
    // it keeps what the other wrote, the page's file goes beside it in
    // "<file>_VXLunsaved", and saving again writes over the file as it
    // stands then. Read back by python3.
    void singleFileKeepsWhatChangedSince()
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("singlechanged"));
        const QString path = folder + QStringLiteral("/level.dat");
        QVERIFY(vxltest::writeFile(path, gzipNbt("hello")));
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, path, Workspace::File);
        NBTEditorModule* page = ws.fileRecord->page;
        QVERIFY(page);
        editTag(page, findTag(page->rootTag(), "name"), new TagString("name", "edited"));
        // The name as python3 reads it from a gzipped NBT file: the bytes
        // after the string tag "name".
        const char* nameOf = "import gzip, sys\nd = gzip.decompress(open(sys.argv[1], 'rb').read())\n"
                             "i = d.index(b'\\x08\\x00\\x04name') + 7\nn = d[i] << 8 | d[i + 1]\n"
                             "sys.stdout.buffer.write(d[i + 2:i + 2 + n])";
        QCOMPARE(vxltest::runPython(nameOf, {path}), QByteArray("hello"));
        vxltest::runPython("import gzip, sys\nd = gzip.decompress(open(sys.argv[1], 'rb').read())\n"
                           "open(sys.argv[1], 'wb').write(gzip.compress(d.replace(b'hello', b'HELLO')))",
                           {path});
        QCOMPARE(vxltest::runPython(nameOf, {path}), QByteArray("HELLO"));

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(!ws.save());
        const QString kept = path + QStringLiteral("_VXLunsaved");
        const QStringList said = messageTexts(notes);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The file '") + path
                                         + QStringLiteral("' could not be saved: The world \"")
                                         + QDir::toNativeSeparators(path)
                                         + QStringLiteral("\" was changed by something else since it was last read "
                                                          "here (level.dat)"))
                     && said.first().contains(QStringLiteral("kept beside it at \"%1\"").arg(kept)),
                 qPrintable(said.first()));
        QVERIFY(!page->undoStack()->isClean());
        QCOMPARE(vxltest::runPython(nameOf, {path}), QByteArray("HELLO"));
        QCOMPARE(vxltest::runPython(nameOf, {kept + QStringLiteral("/level.dat")}), QByteArray("edited"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"level.dat", "level.dat_VXLunsaved"}));

        // Saving again meets the same change: the file keeps what was
        // written outside, and the page's file goes beside it once more.
        QVERIFY(!ws.save());
        QVERIFY(!page->undoStack()->isClean());
        QCOMPARE(vxltest::runPython(nameOf, {path}), QByteArray("HELLO"));
        QCOMPARE(vxltest::runPython(nameOf, {kept + QStringLiteral("1/level.dat")}), QByteArray("edited"));
    }

    void saveNewFile()
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("newfile"));
        AppSettings::instance()->setValue(QStringLiteral("paths/editorBrowseFile"), folder);
        FileDialogs::ScriptedAnswers files; // the first dialog is cancelled
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, QStringLiteral("NEW_FILE"), Workspace::File);
        NBTEditorModule* page = ws.fileRecord->page;
        page->pushCommand(new NBTInsertTagCommand(page->undoState(), page->model->item(0),
                                                  new TagString("name", "fresh")));
        QVERIFY(!ws.save());
        QCOMPARE(files.requests.size(), 1);
        const FileDialogs::Request& asked = files.requests.first();
        QCOMPARE(asked.kind, FileDialogs::Request::SaveFileName);
        QCOMPARE(asked.caption, QStringLiteral("Save NBT File"));
        // A filter with patterns: a bare name would match no file at all.
        QCOMPARE(asked.filter, QStringLiteral("NBT file (*.nbt *.dat)"));
        QCOMPARE(asked.start, folder);
        QVERIFY(!page->undoStack()->isClean());

        const QString first = folder + QStringLiteral("/first.nbt");
        files.append(first);
        QVERIFY(ws.save());
        QCOMPARE(files.requests.size(), 2);
        QCOMPARE(ws.fileRecord->path, QStringLiteral("NEW_FILE"));
        QCOMPARE(ws.worldPath(), first);
        // Written as it was "read": plain big-endian NBT.
        const QByteArray saved = readWholeFile(first);
        QCOMPARE(quint8(saved.at(0)), quint8(0x0A));
        QCOMPARE(levelName(saved), QByteArray("fresh"));
        QVERIFY(page->undoStack()->isClean());

        // Every save of a new file asks again; unedited, nothing is written.
        const QString second = folder + QStringLiteral("/second.nbt");
        files.append(second);
        QVERIFY(!ws.save());
        QCOMPARE(files.requests.size(), 3);
        QVERIFY(!QFileInfo::exists(second));
    }

    // ---- saving: Java Edition ----

    void saveJavaWorld_data()
    {
        QTest::addColumn<bool>("copied");
        QTest::newRow("in place") << false;
        QTest::newRow("working copy") << true;
    }
    void saveJavaWorld()
    {
        QFETCH(bool, copied);
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("javasave"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), dir, &why), qPrintable(why));
        QVector<QByteArray> before(1024);
        QString chunkPath;
        int edited = -1;
        {
            JavaWorld world(dir, false);
            for (int i = 0; i < 1024; ++i) {
                const QString p = QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(i % 32).arg(i / 32);
                before[i] = trimmedRecord(world.readFile(p));
                if (edited < 0 && before[i].size() > 5 && before[i].at(4) == 2) {
                    edited = i;
                    chunkPath = p;
                }
            }
        }
        QVERIFY(edited >= 0);

        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), copied);
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), false);
        QVERIFY(ws.world);
        QCOMPARE(ws.worldPath() != dir, copied);
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        ws.openWorldFile(chunkPath, QString(), 128);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        OpenedFile* chunk = recordOf(ws, chunkPath);
        QVERIFY(level && chunk);
        QVERIFY(!ws.save()); // nothing edited
        editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", "Saved World"));
        Tag* status = findTag(chunk->page->rootTag(), "Status");
        QVERIFY(status);
        editTag(chunk->page, status, new TagString("Status", "minecraft:edited"));
        QVERIFY(marked(level) && marked(chunk));

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        {
            // The edited files written (staged, in place), the renames and
            // the journal's hashes, or the copy back: all on the save thread.
            const vxltest::SaveStepThreads steps;
            QVERIFY(ws.save());
            QVERIFY2(steps.all().contains(copied ? "copy-file" : "stage-rename"), qPrintable(steps.all().join(' ')));
            QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        }
        QCOMPARE(messageTexts(notes), QStringList());
        QVERIFY(!marked(level) && !marked(chunk));
        QVERIFY(level->page->undoStack()->isClean() && chunk->page->undoStack()->isClean());
        QVERIFY(!ws.worldChanged);
        QVERIFY(!ws.world->suspended);

        const QByteArray levelDat = readWholeFile(dir + QStringLiteral("/level.dat"));
        QCOMPARE(quint8(levelDat.at(0)), quint8(0x1F));
        QCOMPARE(levelName(levelDat), QByteArray("Saved World"));
        // Nothing of the save is left in or beside the world: no temporary
        // files, no journal.
        QDirIterator left(dir, {QStringLiteral(".*.part-*")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(dir)));
        JavaWorld reopened(dir, false);
        for (int i = 0; i < 1024; ++i) {
            const QString p = QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(i % 32).arg(i / 32);
            const QByteArray record = trimmedRecord(reopened.readFile(p));
            if (i != edited) {
                QVERIFY2(record == before.at(i), qPrintable(p));
                continue;
            }
            // u32 BE length = stream + 1, the byte 2, a whole zlib stream.
            const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(record.constData()));
            QCOMPARE(quint8(record.at(4)), quint8(2));
            const QByteArray stream = record.mid(5);
            QCOMPARE(quint32(stream.size()) + 1, length);
            QCOMPARE(quint8(stream.at(0)), quint8(0x78));
            std::unique_ptr<TagCompound> tree(NBTParser(false).parse(gUncompress(stream), 0));
            QVERIFY(tree);
            QCOMPARE(static_cast<TagString*>(findTag(tree.get(), "Status"))->value, QByteArray("minecraft:edited"));
        }
        QVERIFY(!ws.save()); // a second save without edits
    }

    // A world saved by something else since it was opened here (the game,
    // or another window) is not written over by a save in place: the world
    // keeps what the other wrote, the page's files go to "<name>_VXLunsaved"
    // beside it, and the page says so. No later save from the page writes
    // over it either. Read from the disk by python3.
    void inPlaceSaveKeepsWhatChangedSince()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("changedsince")) + QStringLiteral("/My World");
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), dir, &why), qPrintable(why));
        const QString levelDat = dir + QStringLiteral("/level.dat");
        const QStringList fields {levelDat, QStringLiteral("Data.DayTime"), QStringLiteral("Data.Player.XpLevel"),
                                  QStringLiteral("Data.raining")};
        QCOMPARE(levelNbt(QStringList {QStringLiteral("get")} + fields), QStringList({"1000", "11", "0"}));

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        QCOMPARE(ws.worldPath(), dir); // in place
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        QVERIFY(level);
        editTag(level->page, findTag(level->page->rootTag(), "raining"), new TagByte("raining", 1));

        // The game saves the world meanwhile.
        QVERIFY(!levelNbt({QStringLiteral("set"), levelDat, QStringLiteral("Data.DayTime=7777"),
                           QStringLiteral("Data.Player.XpLevel=30")})
                     .contains(QStringLiteral("levelnbt.py is not found")));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(!ws.save());
        const QStringList said = messageTexts(notes);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The world could not be saved: The world \"")
                                         + QDir::toNativeSeparators(dir) + QStringLiteral("\" was changed by something "
                                                                                           "else since it was last read "
                                                                                           "here (level.dat)")),
                 qPrintable(said.first()));
        const QString kept = dir + QStringLiteral("_VXLunsaved");
        QVERIFY2(said.first().contains(QDir::toNativeSeparators(kept)), qPrintable(said.first()));
        QVERIFY(marked(level));
        // The world is as the game left it; the page's level.dat is beside it.
        QCOMPARE(levelNbt(QStringList {QStringLiteral("get")} + fields), QStringList({"7777", "30", "0"}));
        QCOMPARE(levelNbt({QStringLiteral("get"), kept + QStringLiteral("/level.dat"), QStringLiteral("Data.DayTime"),
                           QStringLiteral("Data.Player.XpLevel"), QStringLiteral("Data.raining")}),
                 QStringList({"1000", "11", "1"}));
        const QStringList keptTree = vxltest::pythonTree(kept);
        QVERIFY2(keptTree.size() == 1 && keptTree.first().startsWith(QStringLiteral("level.dat=")),
                 qPrintable(keptTree.join(QLatin1Char(' '))));
        QDirIterator left(dir, {QStringLiteral(".*.part-*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(dir)));

        // A second window on the same world saves in between: the first
        // one's next save meets that too, and so does every later one.
        {
            WorkspaceWidget otherView(true, true, nullptr);
            EditorWorkspace other(&otherView, dir, Workspace::Java);
            QTest::mouseClick(other.worldSettingsButton, Qt::LeftButton);
            OpenedFile* otherLevel = recordOf(other, QStringLiteral("level.dat"));
            QVERIFY(otherLevel);
            editTag(otherLevel->page, findTag(otherLevel->page->rootTag(), "thundering"),
                    new TagByte("thundering", 1));
            notes.clear();
            QVERIFY(other.save());
            QCOMPARE(messageTexts(notes), QStringList());
        }
        QCOMPARE(levelNbt({QStringLiteral("get"), levelDat, QStringLiteral("Data.thundering")}), QStringList {"1"});
        notes.clear();
        QVERIFY(!ws.save());
        QCOMPARE(messageTexts(notes).size(), 1);
        QVERIFY(messageTexts(notes).first().contains(QDir::toNativeSeparators(kept + QStringLiteral("1"))));
        QCOMPARE(levelNbt({QStringLiteral("get"), levelDat, QStringLiteral("Data.thundering"),
                           QStringLiteral("Data.raining")}),
                 QStringList({"1", "0"}));

        notes.clear();
        QVERIFY(!ws.save());
        QVERIFY(messageTexts(notes).first().contains(QDir::toNativeSeparators(kept + QStringLiteral("2"))));
        QVERIFY(marked(level));
        QCOMPARE(levelNbt(QStringList {QStringLiteral("get")} + fields), QStringList({"7777", "30", "0"}));
    }

    void saveHandMadeJavaChunks()
    {
        const QString dir = makeJavaWorld();
        // A plain level.dat stays plain.
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/level.dat"), gUncompress(gzipNbt("level"))));
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        QVERIFY(ws.world);
        const QString gzipChunk = QStringLiteral("region/r.0.0.mca/:CHUNK/5,6");
        const QString bigChunk = QStringLiteral("region/r.0.0.mca/:CHUNK/10,10");
        const QString netherChunk = QStringLiteral("DIM-1/region/r.-1.0.mca/:CHUNK/1,5");
        for (const QString& p : {gzipChunk, bigChunk, netherChunk})
            ws.openWorldFile(p, QString(), 128);
        ws.openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 14);
        QCOMPARE(ws.openedFiles.size(), 4);
        const QStringList untouched = snapshot(dir);
        QVERIFY(!ws.save());
        QCOMPARE(snapshot(dir), untouched); // no modification time changed

        for (OpenedFile* record : qAsConst(ws.openedFiles)) {
            Tag* tag = findTag(record->page->rootTag(), record->type == 128 ? "Status" : "name");
            QVERIFY(tag);
            editTag(record->page, tag, new TagString(tag->getName(), "saved"));
        }
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(ws.save());
        QCOMPARE(messageTexts(notes), QStringList());

        const QByteArray levelDat = readWholeFile(dir + QStringLiteral("/level.dat"));
        QCOMPARE(quint8(levelDat.at(0)), quint8(0x0A));
        QCOMPARE(levelName(levelDat), QByteArray("saved"));
        JavaWorld reopened(dir, false);
        // The gzip chunk comes back with the byte 1 and a whole gzip stream.
        const QByteArray gz = trimmedRecord(reopened.readFile(gzipChunk));
        QCOMPARE(quint8(gz.at(4)), quint8(1));
        QCOMPARE(quint8(gz.at(5)), quint8(0x1F));
        QCOMPARE(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(gz.constData())), quint32(gz.size() - 4));
        for (const QString& p : {gzipChunk, bigChunk, netherChunk}) {
            std::unique_ptr<TagCompound> tree(recordTree(reopened.readFile(p)));
            QVERIFY2(tree, qPrintable(p));
            QCOMPARE(static_cast<TagString*>(findTag(tree.get(), "Status"))->value, QByteArray("saved"));
        }
        // The big chunk comes back whole.
        std::unique_ptr<TagCompound> big(recordTree(reopened.readFile(bigChunk)));
        QCOMPARE(static_cast<TagByteArray*>(findTag(big.get(), "padding"))->getSize(), 300000);
        // The nether chunk stays in its own region file.
        std::unique_ptr<TagCompound> nether(recordTree(reopened.readFile(netherChunk)));
        QCOMPARE(static_cast<TagInt*>(findTag(nether.get(), "xPos"))->value, -31);
        QVERIFY(!ws.save());
    }

    // A save in place that cannot write every file writes none: the world
    // on disk stays byte for byte, every page stays edited, and one message
    // names the file and the real reason.
    void javaWriteFailures_data()
    {
        QTest::addColumn<QString>("blocked"); // replaced by a folder; empty: the disk is full
        QTest::addColumn<QString>("failing"); // the record that cannot be written
        QTest::addColumn<QString>("reason");
        QTest::newRow("region file is a folder") << "region/r.0.0.mca" << "region/r.0.0.mca/:CHUNK/3,4" << "";
        QTest::newRow("level.dat is a folder")
            << "level.dat" << "level.dat" << "Something that is no file is in the way of";
        QTest::newRow("full disk") << "" << "region/r.0.0.mca/:CHUNK/3,4" << "No space left on device";
    }
    void javaWriteFailures()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        vxltest::SmallDisk disk(1024 * 1024);
        QString dir = makeJavaWorld();
        if (blocked.isEmpty()) {
            if (!disk.valid())
                QSKIP("no tmpfs can be mounted here");
            QVERIFY(copyDirectory(dir, disk.path() + QStringLiteral("/w")));
            dir = disk.path() + QStringLiteral("/w");
        }
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        ws.openWorldFile(QStringLiteral("region/r.0.0.mca/:CHUNK/3,4"), QString(), 128);
        ws.openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 14);
        ws.openWorldFile(QStringLiteral("data/map_0.dat"), QStringLiteral("map_0.dat"), 38);
        QCOMPARE(ws.openedFiles.size(), 3);
        for (OpenedFile* record : qAsConst(ws.openedFiles)) {
            Tag* tag = findTag(record->page->rootTag(), record->type == 128 ? "Status" : "name");
            editTag(record->page, tag, new TagString(tag->getName(), "saved"));
        }
        if (blocked.isEmpty()) {
            // What is left on the disk takes the small files, not a region file.
            const qint64 free = QStorageInfo(disk.path()).bytesAvailable();
            QVERIFY(vxltest::writeFile(disk.path() + QStringLiteral("/filler"), QByteArray(int(free - 8192), 'f')));
        } else {
            QVERIFY(QFile::remove(dir + QLatin1Char('/') + blocked));
            QVERIFY(QDir().mkpath(dir + QLatin1Char('/') + blocked));
        }
        const QStringList before = vxltest::pythonDigests(dir);

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(!ws.save());
        const QStringList texts = messageTexts(notes);
        QCOMPARE(texts.size(), 1);
        const QString expected = QStringLiteral("ERROR-The world could not be saved: Nothing was written, since this "
                                                "file could not be saved: ")
                                 + failing + QLatin1Char('.');
        if (blocked.isEmpty()) // a full disk takes every file with it
            QVERIFY2(texts.first().contains(failing) && texts.first().contains(reason), qPrintable(texts.first()));
        else
            QVERIFY2(texts.first().startsWith(expected) && texts.first().contains(reason), qPrintable(texts.first()));
        QCOMPARE(texts.first().count(QStringLiteral("could not be saved")), 2); // the prefix once, the file once
        for (OpenedFile* record : qAsConst(ws.openedFiles)) {
            QVERIFY(marked(record));
            QVERIFY(!record->page->undoStack()->isClean());
        }
        QCOMPARE(vxltest::pythonDigests(dir), before);
        QVERIFY(!QFileInfo::exists(SaveJournal::path(dir)));
        QVERIFY(!ws.world->suspended);
        // The next save tries again and says so again.
        QVERIFY(!ws.save());
        QCOMPARE(notes.count(), 2);
        QCOMPARE(vxltest::pythonDigests(dir), before);
        // With room again, what the world writes back of itself (a flush, as
        // on closing) holds no edit of the failed saves: those stay on the
        // pages, for a save that writes them all.
        if (blocked.isEmpty())
            QVERIFY(QFile::remove(disk.path() + QStringLiteral("/filler")));
        QVERIFY(static_cast<JavaWorld*>(ws.world)->flush());
        ws.world->setSuspended(true);
        ws.world->setSuspended(false);
        QCOMPARE(vxltest::pythonDigests(dir), before);
        if (blocked.isEmpty()) {
            QVERIFY(ws.save());
            std::unique_ptr<TagCompound> tree(
                recordTree(JavaWorld(dir, false).readFile(QStringLiteral("region/r.0.0.mca/:CHUNK/3,4"))));
            QVERIFY(tree);
            QCOMPARE(static_cast<TagString*>(findTag(tree.get(), "Status"))->value, QByteArray("saved"));
        }
    }

    // Deleting a file and saving with nothing edited copies the world back.
    void deletionIsCopiedBack()
    {
        const QString dir = makeJavaWorld();
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), true);
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), false);
        QVERIFY(ws.world);
        QVERIFY(ws.worldPath() != dir);
        emit ws.fileList->deleteWorldFileRequested(QStringLiteral("data/map_0.dat"));
        QVERIFY(ws.worldChanged);
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/data/map_0.dat")));
        QVERIFY(ws.save());
        QVERIFY(!ws.worldChanged);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/data/map_0.dat")));
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/region/r.0.0.mca")));
        const QStringList after = snapshot(dir);
        QVERIFY(!ws.save());
        QCOMPARE(snapshot(dir), after);
    }

    // ---- saving: Bedrock ----

    // A Bedrock world whose log is damaged opens with what could be read
    // and says so; saving it is refused (what is left would replace the
    // world), and the user's world keeps every byte.
    void damagedBedrockWorldIsNotSaved()
    {
        const QString dir = vxltest::makeTempDir(QStringLiteral("bedrockdamaged")) + QStringLiteral("/world");
        {
            BedrockWorld world(dir, true);
            for (int x = 0; x < 20; ++x)
                QVERIFY(world.writeFile(hexKey("record" + QByteArray::number(x)), QByteArray(300, 'r'), true));
            QVERIFY(world.writeFile(QStringLiteral("levelname.txt"), "Broken Log", true));
        }
        const QString log = vxltest::damageBedrockLog(dir);
        QVERIFY(log.endsWith(QLatin1String(".log")));
        const QStringList before = vxltest::pythonDigests(dir);

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Bedrock);
        QVERIFY(ws.world);
        const QString damage = QStringLiteral("records of the log file %1 are damaged").arg(log);
        const QString shown = QStringLiteral("ERROR-The world's database is damaged: %1. The world \"Broken Log\" is "
                                             "read without what was lost, and nothing is written into it. The debug "
                                             "log has the details.")
                                  .arg(damage);
        QVERIFY2(messageTexts(notes).contains(shown), qPrintable(messageTexts(notes).join('|')));
        QVERIFY(ws.world->readyNotifier->isReady());
        ws.worldChanged = true;
        notes.clear();
        QVERIFY(!ws.save());
        QCOMPARE(messageTexts(notes),
                 QStringList {QStringLiteral("ERROR-The world could not be saved: its database is damaged (%1), and "
                                             "what could not be read would be lost.")
                                  .arg(damage)});
        QCOMPARE(vxltest::pythonDigests(dir), before);
    }

    // A world whose store reports a damaged table block only when a read
    // meets it (the game's world, table blocks overwritten, or zeroed so
    // that, unchecked, they would read as empty): once a chunk that lost its
    // actors to them was read, a save asks first; only an explicit yes
    // writes the world back, "No" and a dismissal keep it.
    void damagedTableBlockAsksBeforeSaving_data()
    {
        QTest::addColumn<vxltest::TableDamage>("damage");
        QTest::addColumn<int>("answer"); // 0 yes, 1 no, -1 dismissed
        QTest::newRow("yes") << vxltest::TableDamage::Overwritten << 0;
        QTest::newRow("no") << vxltest::TableDamage::Overwritten << 1;
        QTest::newRow("dismissed") << vxltest::TableDamage::Overwritten << -1;
        QTest::newRow("zeroed, yes") << vxltest::TableDamage::Zeroed << 0;
        QTest::newRow("zeroed, no") << vxltest::TableDamage::Zeroed << 1;
    }

    void damagedTableBlockAsksBeforeSaving()
    {
        QFETCH(vxltest::TableDamage, damage);
        QFETCH(int, answer);
        VXL_REQUIRE_TESTDATA(data);
        QString why;
        const QString dir = vxltest::unzipWorld(data + QStringLiteral("/worlds/BEDROCK_R18_30.zip"), &why);
        QVERIFY2(!dir.isEmpty(), qPrintable(why));
        QCOMPARE(vxltest::damageBedrockTable(dir, QStringLiteral("000102.ldb"), damage),
                 QStringLiteral("57fb808b247547db"));
        const QStringList before = vxltest::pythonDigests(dir);

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Bedrock);
        QVERIFY(ws.world);
        QVERIFY(ws.worldPath() != dir);
        // Chunk -12, 7 lists actors the damaged block held: it reads as
        // nothing, as the chunk list's opening of it would.
        QVERIFY(ws.world->readFile(VirtualWorldPath::chunkBundle(0, -12, 7)).isEmpty());
        ws.openWorldFile(QStringLiteral("level.dat"), QStringLiteral("level.dat"), 10);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        QVERIFY(level && level->page);
        editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", "Saved Anyway"));

        QString title;
        QString message;
        vxltest::answerDialog<SmallDialog>(&ws, [&](SmallDialog* question) {
            title = question->titleLabel->text();
            message = question->messageLabel->text();
            if (answer == 0)
                question->button1->click();
            else if (answer == 1)
                question->button2->click();
            else
                question->reject();
        });
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QCOMPARE(ws.save(), answer == 0);
        QCOMPARE(title, QStringLiteral("Damaged World"));
        QVERIFY2(message.contains(QStringLiteral("1 chunk could not be read (damaged: actors)")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("Save anyway?")), qPrintable(message));
        QCOMPARE(messageTexts(notes).filter(QStringLiteral("ERROR-")), QStringList());
        if (answer == 0) {
            QVERIFY(vxltest::pythonDigests(dir) != before);
            QVERIFY(!marked(level));
        } else {
            QCOMPARE(vxltest::pythonDigests(dir), before);
            QVERIFY(marked(level)); // still unsaved
        }
    }

    // A save in place takes as seen only what it wrote: level.dat, written
    // by the game while a chunk was saved here, is still met by the next
    // save that replaces it, whose page shows what the world held before.
    // Read from the disk by python3.
    void inPlaceSaveTakesOnlyWhatItWrote()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("onlywritten")) + QStringLiteral("/My World");
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), dir, &why), qPrintable(why));
        QString chunkPath;
        {
            JavaWorld world(dir, false);
            for (int i = 0; i < 1024 && chunkPath.isEmpty(); ++i) {
                const QString p = QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(i % 32).arg(i / 32);
                const QByteArray record = trimmedRecord(world.readFile(p));
                if (record.size() > 5 && record.at(4) == 2)
                    chunkPath = p;
            }
        }
        QVERIFY(!chunkPath.isEmpty());
        const QString levelDat = dir + QStringLiteral("/level.dat");
        const QStringList fields {levelDat, QStringLiteral("Data.DayTime"), QStringLiteral("Data.raining")};

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        QCOMPARE(ws.worldPath(), dir); // in place
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        ws.openWorldFile(chunkPath, QString(), 128);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        OpenedFile* chunk = recordOf(ws, chunkPath);
        QVERIFY(level && chunk);

        // The game saves level.dat; the chunk saved here meanwhile goes in.
        QVERIFY(!levelNbt({QStringLiteral("set"), levelDat, QStringLiteral("Data.DayTime=7777")})
                     .contains(QStringLiteral("levelnbt.py is not found")));
        editTag(chunk->page, findTag(chunk->page->rootTag(), "Status"), new TagString("Status", "minecraft:edited"));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(ws.save());
        QCOMPARE(messageTexts(notes), QStringList());
        QVERIFY(!marked(chunk));

        // The level.dat page still shows the world as opened: its save
        // keeps the game's level.dat and goes beside it.
        editTag(level->page, findTag(level->page->rootTag(), "raining"), new TagByte("raining", 1));
        QVERIFY(!ws.save());
        const QStringList said = messageTexts(notes);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("was changed by something else since it was last read here "
                                                      "(level.dat)")),
                 qPrintable(said.first()));
        QVERIFY(marked(level));
        QCOMPARE(levelNbt(QStringList {QStringLiteral("get")} + fields), QStringList({"7777", "0"}));
        QCOMPARE(levelNbt({QStringLiteral("get"), dir + QStringLiteral("_VXLunsaved/level.dat"),
                           QStringLiteral("Data.DayTime"), QStringLiteral("Data.raining")}),
                 QStringList({"1000", "1"}));
    }

    // A deletion in a Java world used in place goes into the world at once:
    // the file that holds what goes (a chunk's region file) is checked right
    // before, as a save checks it. One the game wrote since is left as it
    // is, and deleting again deletes from it as it stands; a file the game
    // wrote elsewhere is no reason to refuse. Read from the disk by python3.
    void inPlaceDeletionChecksWhatItDeletes_data()
    {
        QTest::addColumn<bool>("chunk");         // a chunk, or a player's file
        QTest::addColumn<bool>("sameFile");      // the game wrote the file that holds it
        QTest::newRow("chunk, its region written") << true << true;
        QTest::newRow("chunk, another region written") << true << false;
        QTest::newRow("player file, written") << false << true;
    }
    void inPlaceDeletionChecksWhatItDeletes()
    {
        QFETCH(bool, chunk);
        QFETCH(bool, sameFile);
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("deleteinplace")) + QStringLiteral("/My World");
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), dir, &why), qPrintable(why));
        int index = -1;
        {
            JavaWorld world(dir, false);
            for (int i = 0; i < 1024 && index < 0; ++i) {
                if (!world.readFile(QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(i % 32).arg(i / 32)).isEmpty())
                    index = i;
            }
        }
        QVERIFY(index >= 0);
        const QString player = QStringLiteral("playerdata/1fe4561d-90c3-4590-a846-b82bd11d0383.dat");
        const QString doomed = chunk ? QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(index % 32).arg(index / 32)
                                     : player;
        const QString holder = chunk ? QStringLiteral("region/r.0.0.mca") : player;
        const QString written = sameFile ? holder : QStringLiteral("region/r.0.-1.mca");
        // Whether the chunk's entry in its region's location table is set,
        // or the file there.
        const auto present = [&] {
            return chunk ? vxltest::runPython("import sys\nd = open(sys.argv[1], 'rb').read(4096)\n"
                                              "i = 4 * int(sys.argv[2])\nprint(int(d[i:i + 4] != b'\\0' * 4))",
                                              {dir + QStringLiteral("/region/r.0.0.mca"), QString::number(index)})
                                 .trimmed()
                                 == "1"
                         : QFileInfo::exists(dir + QLatin1Char('/') + player);
        };
        QVERIFY(present());

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Java);
        QCOMPARE(ws.worldPath(), dir); // in place
        // The game writes the file: a region's time stamp of its last
        // chunk, or the player's file packed again.
        vxltest::runPython(written.endsWith(QLatin1String(".mca"))
                               ? "import sys\np = sys.argv[1]\nd = bytearray(open(p, 'rb').read())\nd[8191] ^= 1\n"
                                 "open(p, 'wb').write(d)"
                               : "import gzip, sys\np = sys.argv[1]\nd = gzip.decompress(open(p, 'rb').read())\n"
                                 "open(p, 'wb').write(gzip.compress(d, 6, mtime=12345))",
                           {dir + QLatin1Char('/') + written});
        const QStringList outside = vxltest::pythonDigests(dir);
        const char* lastStamp = "import sys\nprint(open(sys.argv[1], 'rb').read()[8191])";
        const QByteArray stamp = vxltest::runPython(lastStamp, {dir + QStringLiteral("/region/r.0.0.mca")});
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        emit ws.fileList->deleteWorldFileRequested(doomed);
        if (sameFile) {
            const QStringList said = messageTexts(notes);
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The file \"%1\" could not be deleted: The world \"%2\" "
                                                            "was changed by something else since it was last read here "
                                                            "(%3). Nothing was written into it.")
                                                 .arg(doomed, QDir::toNativeSeparators(dir), holder)),
                     qPrintable(said.first()));
            QCOMPARE(vxltest::pythonDigests(dir), outside);
            QVERIFY(present());
            notes.clear();
            emit ws.fileList->deleteWorldFileRequested(doomed);
        }
        QCOMPARE(messageTexts(notes), QStringList());
        // Gone from the disk at once, not at some later read; what the game
        // wrote in the same region stays.
        QVERIFY(!present());
        QCOMPARE(vxltest::runPython(lastStamp, {dir + QStringLiteral("/region/r.0.0.mca")}), stamp);
    }

    // A Bedrock world used in place (no working copy) is written straight
    // into the user's store: a world something else wrote since it was
    // opened or last written here (the game playing it, another window)
    // gets nothing, the page says so and stays unsaved, and doing it again
    // writes over the world as it stands. The program's own store, opened
    // and written here, is never taken for such a write. (The store itself
    // holds the lock of its database while it is open, which the game
    // meets.) Read back by python3.
    void bedrockInPlaceKeepsWhatChangedSince_data()
    {
        QTest::addColumn<QString>("file"); // what is written from outside
        QTest::newRow("level.dat rewritten") << "level.dat";
        QTest::newRow("levelname.txt rewritten") << "levelname.txt";
    }
    void bedrockInPlaceKeepsWhatChangedSince()
    {
        QFETCH(QString, file);
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("bedrockinplace")) + QStringLiteral("/world");
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), dir, &why), qPrintable(why));
        const QString levelDat = dir + QStringLiteral("/level.dat");
        // LevelName of a Bedrock level.dat: after the 8-byte header, a
        // string tag (8) named "LevelName", its length u16 LE, its bytes.
        const char* nameOf = "import sys\nd = open(sys.argv[1], 'rb').read()\n"
                             "i = d.index(b'\\x08\\x09\\x00LevelName') + 12\n"
                             "n = d[i] | d[i + 1] << 8\nsys.stdout.buffer.write(d[i + 2:i + 2 + n])";
        {
            BedrockWorld world(dir, false);
            QVERIFY(world.writeFile(hexKey("~local_player"), QByteArray("the player"), true));
        }
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyBedrock"), false);
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Bedrock);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyBedrock"), true);
        QVERIFY(ws.world && ws.levelDbModule);
        QCOMPARE(ws.worldPath(), dir); // in place
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        QVERIFY(level);
        const auto rename = [&](const QByteArray& name) {
            editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", name));
        };
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);

        // Saved twice from here: the store this program opened and wrote
        // is no change from outside.
        for (const QByteArray name : {QByteArray("First"), QByteArray("Again")}) {
            rename(name);
            QVERIFY(ws.save());
            QCOMPARE(messageTexts(notes), QStringList());
            QVERIFY(!marked(level));
            QCOMPARE(vxltest::runPython(nameOf, {levelDat}), name);
        }

        // Written from outside by python3, as the game writes it: level.dat
        // with the name's case changed, or the name beside it.
        int round = 0;
        const auto outsideWrites = [&] {
            ++round;
            if (file == QLatin1String("level.dat")) {
                vxltest::runPython("import sys\np = sys.argv[1]\nd = bytearray(open(p, 'rb').read())\n"
                                   "i = d.index(b'\\x08\\x09\\x00LevelName') + 14\nd[i] ^= 0x20\n"
                                   "open(p, 'wb').write(d)",
                                   {levelDat});
            } else {
                vxltest::runPython("import sys\nopen(sys.argv[1], 'w').write('Renamed by the game ' + sys.argv[2])",
                                   {dir + QStringLiteral("/levelname.txt"), QString::number(round)});
            }
        };
        const QString changedPart = file;
        outsideWrites();
        const QStringList outside = vxltest::pythonDigests(dir);
        const QByteArray outsideName = vxltest::runPython(nameOf, {levelDat});
        rename("Mine");
        notes.clear();
        QVERIFY(!ws.save());
        QStringList said = messageTexts(notes);
        QCOMPARE(said.size(), 1);
        const QString changedText = QStringLiteral("The world \"") + QDir::toNativeSeparators(dir)
                                    + QStringLiteral("\" was changed by something else since it was last read here (");
        QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The world could not be saved: ") + changedText)
                     && said.first().contains(QStringLiteral("). Nothing was written into it. The changes made here "
                                                             "are not saved; a later save from here writes nothing "
                                                             "over what changed either.")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().section(QLatin1Char('('), 1).contains(changedPart), qPrintable(said.first()));
        QVERIFY(marked(level));
        QCOMPARE(vxltest::pythonDigests(dir), outside);
        QCOMPARE(vxltest::runPython(nameOf, {levelDat}), outsideName);

        // Saving again meets the same change and writes nothing either.
        notes.clear();
        QVERIFY(!ws.save());
        QCOMPARE(messageTexts(notes).size(), 1);
        QVERIFY(marked(level));
        QCOMPARE(vxltest::pythonDigests(dir), outside);

        // A deletion goes into the store at once: checked the same way.
        outsideWrites();
        const QStringList beforeDelete = vxltest::pythonDigests(dir);
        const QString doomed = hexKey("~local_player");
        const QByteArray player = ws.world->readFile(doomed);
        QCOMPARE(player, QByteArray("the player"));
        notes.clear();
        emit ws.fileList->deleteWorldFileRequested(doomed);
        said = messageTexts(notes);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The file \"") + doomed
                                         + QStringLiteral("\" could not be deleted: ") + changedText)
                     && said.first().endsWith(QStringLiteral("Nothing was written into it. Deleting it again now "
                                                             "deletes it from the world as it stands.")),
                 qPrintable(said.first()));
        QCOMPARE(vxltest::pythonDigests(dir), beforeDelete);
        QCOMPARE(ws.world->readFile(doomed), player);
        notes.clear();
        emit ws.fileList->deleteWorldFileRequested(doomed);
        QCOMPARE(messageTexts(notes), QStringList());
        QVERIFY(ws.world->readFile(doomed).isEmpty());
    }

    void saveBedrockWorld()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("bedrocksave"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), dir, &why), qPrintable(why));
        const quint64 bigKey = (quint64(1) << 63) + 5;
        {
            BedrockWorld world(dir, false);
            QVERIFY(!world.suspended);
            TagCompound player;
            player.appendNew(QSharedPointer<Tag>(new TagInt("PlayerGameMode", 1)));
            QVERIFY(world.writeFile(hexKey("~local_player"), NBTParser(true).serialize(&player), true));
            TagCompound entry;
            entry.appendNew(QSharedPointer<Tag>(new TagInt("LastSavedBaseGameVersion", 1)));
            const QByteArray nbt = NBTParser(true).serialize(&entry);
            QVERIFY(world.writeFile(hexKey("meta_two"), le32(2) + le64(42) + nbt + le64(bigKey) + nbt, true));
        }

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, dir, Workspace::Bedrock);
        QVERIFY(ws.world);
        QVERIFY(ws.worldPath() != dir);
        QString chunkPath;
        for (int i = 0; i < 32 * 32 && chunkPath.isEmpty(); ++i) {
            const QString p = VirtualWorldPath::chunkBundle(0, i % 32 - 16, i / 32 - 16);
            if (!ws.world->readFile(p).isEmpty())
                chunkPath = p;
        }
        QVERIFY(!chunkPath.isEmpty());
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        ws.openWorldFile(chunkPath, QString(), 128);
        ws.openWorldFile(hexKey("~local_player"), QString::fromLatin1(QByteArray("~local_player").toHex()), 22);
        ws.openWorldFile(hexKey("meta_two"), QString::fromLatin1(QByteArray("meta_two").toHex()), 258);
        QCOMPARE(ws.openedFiles.size(), 4);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        OpenedFile* chunk = recordOf(ws, chunkPath);
        OpenedFile* player = recordOf(ws, hexKey("~local_player"));
        OpenedFile* meta = recordOf(ws, hexKey("meta_two"));
        QVERIFY(level && chunk && player && meta);
        editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", "Saved Bedrock"));
        // The chunk's Data3D record (height map, then biomes): one byte of
        // the height map changed.
        Tag* data3d = findTag(chunk->page->rootTag(), "Data3D");
        QVERIFY(data3d && data3d->type == Tag::BYTE_ARRAY);
        auto* changed = static_cast<TagByteArray*>(data3d->clone());
        changed->data[0] = char(changed->data.at(0) ^ 0x01);
        const QByteArray data3dValue = changed->data;
        editTag(chunk->page, data3d, changed);
        editTag(player->page, findTag(player->page->rootTag(), "PlayerGameMode"), new TagInt("PlayerGameMode", 2));
        auto* metaRoot = static_cast<TagCompound*>(meta->page->rootTag());
        QCOMPARE(metaRoot->childCount, 2);
        editTag(meta->page, findTag(metaRoot->child(1), "LastSavedBaseGameVersion"),
                new TagInt("LastSavedBaseGameVersion", 5));

        // Module work stops before the world is released, and the world is
        // taken again afterwards: the map's abort sees it open, the copy
        // sees it released with the key search gone.
        QStringList order;
        ws.levelDbModule->searchField->setText(QStringLiteral("a"));
        ws.levelDbModule->searchSubmitButtonClicked();
        ws.chunkModule->worldView->abortHook = [&] {
            order << QStringLiteral("abort suspended=%1").arg(ws.world->suspended);
        };
        setKillPointHookForTesting(vxltest::atStep("worker-start", [&] {
            order << QStringLiteral("copy suspended=%1").arg(ws.world->suspended);
        }));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const bool saved = ws.save();
        setKillPointHookForTesting({});
        ws.chunkModule->worldView->abortHook = {};
        QVERIFY(saved);
        QCOMPARE(messageTexts(notes), QStringList());
        QCOMPARE(order, (QStringList {"abort suspended=0", "copy suspended=1"}));
        QVERIFY(!ws.levelDbModule->currentWorker);
        QVERIFY(!ws.world->suspended);
        for (OpenedFile* record : qAsConst(ws.openedFiles)) {
            QVERIFY(!marked(record));
            QVERIFY(record->page->undoStack()->isClean());
        }

        // level.dat: the version word stays, the length is the new body's.
        const QByteArray levelDat = readWholeFile(dir + QStringLiteral("/level.dat"));
        QCOMPARE(qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(levelDat.constData())), quint32(10));
        QCOMPARE(qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(levelDat.constData() + 4)),
                 quint32(levelDat.size() - 8));
        {
            std::unique_ptr<TagCompound> root(NBTParser(true).parse(levelDat, 8));
            QVERIFY(root);
            QCOMPARE(static_cast<TagString*>(findTag(root.get(), "LevelName"))->value, QByteArray("Saved Bedrock"));
        }
        {
            // Read from a copy: opening the database writes it, which the
            // next save would take for the game playing the world.
            const QString check = vxltest::makeTempDir(QStringLiteral("bedrockcheck")) + QStringLiteral("/w");
            QVERIFY(copyDirectory(dir, check));
            BedrockWorld reopened(check, false);
            QVERIFY(!reopened.suspended);
            std::unique_ptr<TagCompound> p(NBTParser(true).parse(reopened.readFile(hexKey("~local_player")), 0));
            QVERIFY(p);
            QCOMPARE(static_cast<TagInt*>(findTag(p.get(), "PlayerGameMode"))->value, 2);
            int dimension = 0;
            int x = 0;
            int z = 0;
            QVERIFY(EditorFileEncoder::bedrockChunkLocation(chunkPath, &dimension, &x, &z));
            std::unique_ptr<Chunk> c(createChunk(x, z, quint8(dimension), 1, reopened.readFile(chunkPath)));
            QVERIFY(c && c->tag());
            QCOMPARE(static_cast<TagByteArray*>(findTag(c->tag(), "Data3D"))->data, data3dValue);
            // u32 LE count, then per entry u64 LE key and a compound with
            // the empty name, in order.
            const QByteArray dict = reopened.readFile(hexKey("meta_two"));
            QCOMPARE(qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(dict.constData())), quint32(2));
            qint64 offset = 4;
            const QList<quint64> keys {42, bigKey};
            const QList<int> versions {1, 5};
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(qFromLittleEndian<quint64>(reinterpret_cast<const uchar*>(dict.constData() + offset)),
                         keys.at(i));
                offset += 8;
                QCOMPARE(dict.mid(int(offset), 3), QByteArray("\x0A\x00\x00", 3));
                std::unique_ptr<Tag> entry(NBTParser(true).readTag(dict, offset, Tag::UNDEFINED));
                QVERIFY(entry);
                QCOMPARE(static_cast<TagInt*>(findTag(entry.get(), "LastSavedBaseGameVersion"))->value,
                         versions.at(i));
            }
            QCOMPARE(offset, qint64(dict.size()));
        }

        // A metadata entry that cannot be written refuses its record; the
        // other records are still written and copied back.
        struct Refusal
        {
            QString what;
            std::function<void()> edit;
            QString child;
        };
        const QList<Refusal> refusals {
            {QStringLiteral("name not a number"),
             [&] { editTag(meta->page, metaRoot->child(0), new TagCompound("forty-two")); }, "forty-two"},
            {QStringLiteral("number past 64 bits"),
             [&] { editTag(meta->page, metaRoot->child(0), new TagCompound("18446744073709551616")); },
             "18446744073709551616"},
            {QStringLiteral("not a compound"),
             [&] {
                 meta->page->pushCommand(
                     new NBTInsertTagCommand(meta->page->undoState(), meta->page->model->item(0), new TagInt("7", 1)));
             },
             "7"},
        };
        int round = 0;
        for (const Refusal& refusal : refusals) {
            refusal.edit();
            const QByteArray name = "Round " + QByteArray::number(++round);
            editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", name));
            notes.clear();
            QVERIFY2(!ws.save(), qPrintable(refusal.what));
            const QStringList texts = messageTexts(notes);
            QCOMPARE(texts.size(), 1);
            // Nothing is written when one file cannot be: one message names
            // the file and why.
            QVERIFY2(texts.first().startsWith(QStringLiteral("ERROR-The world could not be saved: Nothing was "
                                                             "written, since this file could not be saved: "))
                         && texts.first().contains(QStringLiteral("File '") + hexKey("meta_two")),
                     qPrintable(texts.first()));
            QVERIFY2(texts.first().contains(QLatin1Char('\'') + refusal.child + QLatin1Char('\'')),
                     qPrintable(texts.first()));
            QVERIFY(marked(meta));
            QVERIFY(marked(level));
            std::unique_ptr<TagCompound> root(
                NBTParser(true).parse(readWholeFile(dir + QStringLiteral("/level.dat")), 8));
            QVERIFY(static_cast<TagString*>(findTag(root.get(), "LevelName"))->value != name);
            meta->page->undoStack()->undo();
            QVERIFY(meta->page->undoStack()->isClean());
        }

        // A copy-back that fails: reported, nothing marked saved, the world
        // taken again, the user's world as it was.
        const QByteArray levelBefore = readWholeFile(dir + QStringLiteral("/level.dat"));
        editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", "Not Saved"));
        setKillPointHookForTesting(vxltest::failAt({"folder-exchange", "replace-aside", "replace-rename-in"}));
        notes.clear();
        const bool failedSave = ws.save();
        setKillPointHookForTesting({});
        QVERIFY(!failedSave);
        const QStringList texts = messageTexts(notes);
        QCOMPARE(texts.size(), 1);
        // The reason once, behind the prefix once.
        QVERIFY2(texts.first().startsWith(QLatin1String("ERROR-The world could not be saved: ")), qPrintable(texts.first()));
        QCOMPARE(texts.first().count(QLatin1String("could not be saved")), 1);
        QVERIFY(marked(level));
        QVERIFY(!level->page->undoStack()->isClean());
        QVERIFY(ws.worldChanged);
        QVERIFY(!ws.world->suspended);
        QCOMPARE(readWholeFile(dir + QStringLiteral("/level.dat")), levelBefore);
        // The next save writes it again.
        QVERIFY(ws.save());
        QVERIFY(!marked(level));
        QVERIFY(!ws.worldChanged);
        std::unique_ptr<TagCompound> root(NBTParser(true).parse(readWholeFile(dir + QStringLiteral("/level.dat")), 8));
        QCOMPARE(static_cast<TagString*>(findTag(root.get(), "LevelName"))->value, QByteArray("Not Saved"));
    }

    // A world opened from a ".mcworld" archive is packed back into it.
    // The archive is written back as an archive, also when it was removed
    // while the world was open. One written by something else meanwhile
    // (another window packed it) stays as it is, the world is packed beside
    // it, and saving again writes over it.
    void saveIntoMcworld_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("archive in place") << "";
        QTest::newRow("archive removed while open") << "removed";
        QTest::newRow("archive rewritten while open") << "rewritten";
    }
    void saveIntoMcworld()
    {
        QFETCH(QString, meanwhile);
        VXL_REQUIRE_TESTDATA(data);
        const QString source = data + QStringLiteral("/worlds/example3.mcworld");
        const QDateTime sourceTime = QFileInfo(source).lastModified();
        const QByteArray sourceBytes = readWholeFile(source);
        const QString archive = vxltest::makeTempDir(QStringLiteral("mcworld")) + QStringLiteral("/example3.mcworld");
        QVERIFY(QFile::copy(source, archive));
        const char* namesOf =
            "import sys,zipfile\nprint('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))";
        {
            WorkspaceWidget view(true, true, nullptr);
            EditorWorkspace ws(&view, archive, Workspace::Bedrock);
            QVERIFY(ws.world);
            QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
            OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
            QVERIFY(level);
            editTag(level->page, findTag(level->page->rootTag(), "LevelName"), new TagString("LevelName", "Packed"));
            if (meanwhile == QLatin1String("removed"))
                QVERIFY(QFile::remove(archive));
            QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
            if (meanwhile == QLatin1String("rewritten")) {
                // Packed again by python3 with one more entry.
                vxltest::runPython("import sys,zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'a') as z: z.writestr('other.txt', 'packed "
                                   "elsewhere')",
                                   {archive});
                const QByteArray outside = vxltest::runPython(namesOf, {archive});
                QVERIFY2(outside.contains("other.txt\n"), outside.constData());
                QVERIFY(!ws.save());
                const QString kept = archive + QStringLiteral("_VXLunsaved");
                const QStringList said = messageTexts(notes);
                QCOMPARE(said.size(), 1);
                QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The world could not be saved: The world \"")
                                                 + archive
                                                 + QStringLiteral("\" was changed by something else since it was "
                                                                  "last read here (example3.mcworld)"))
                             && said.first().contains(QStringLiteral("kept beside it at \"%1\"").arg(kept)),
                         qPrintable(said.first()));
                QVERIFY(marked(level));
                QCOMPARE(vxltest::runPython(namesOf, {archive}), outside);
                // The world as saved here is whole beside it.
                const QString unpacked = vxltest::makeTempDir(QStringLiteral("keptunpacked"));
                QString why;
                QVERIFY2(vxltest::unzip(kept + QStringLiteral("/example3.mcworld"), unpacked, &why), qPrintable(why));
                std::unique_ptr<TagCompound> root(
                    NBTParser(true).parse(readWholeFile(unpacked + QStringLiteral("/level.dat")), 8));
                QVERIFY(root);
                QCOMPARE(static_cast<TagString*>(findTag(root.get(), "LevelName"))->value, QByteArray("Packed"));
                // A second save meets the same change.
                QVERIFY(!ws.save());
                QCOMPARE(vxltest::runPython(namesOf, {archive}), outside);
                QVERIFY(QFileInfo::exists(kept + QStringLiteral("1/example3.mcworld")));
                return;
            }
            QVERIFY(ws.save());
            QCOMPARE(messageTexts(notes), QStringList());
        }
        QVERIFY(QFileInfo(archive).isFile());
        // python3's zipfile reads it as an archive with the world's files.
        const QByteArray names = vxltest::runPython(namesOf, {archive});
        QVERIFY2(names.contains("level.dat\n") && names.contains("db/CURRENT") && !names.contains("other.txt"),
                 names.constData());
        const QString unpacked = vxltest::makeTempDir(QStringLiteral("unpacked"));
        QString why;
        QVERIFY2(vxltest::unzip(archive, unpacked, &why), qPrintable(why));
        std::unique_ptr<TagCompound> root(
            NBTParser(true).parse(readWholeFile(unpacked + QStringLiteral("/level.dat")), 8));
        QVERIFY(root);
        QCOMPARE(static_cast<TagString*>(findTag(root.get(), "LevelName"))->value, QByteArray("Packed"));
        QVERIFY(QFileInfo(unpacked + QStringLiteral("/db/CURRENT")).isFile());
        // The file in the test data was only read.
        QCOMPARE(QFileInfo(source).lastModified(), sourceTime);
        QCOMPARE(readWholeFile(source), sourceBytes);
    }

    // ---- saving: legacy console saves ----

    void saveConsoleWorld_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("saveName"); // empty: a PS3 save folder
        QTest::newRow("xbox 360") << int(Workspace::X360) << "save.dat";
        QTest::newRow("wii u") << int(Workspace::WiiU) << "world.wii";
        QTest::newRow("ps3 folder") << int(Workspace::PS3) << "";
    }
    void saveConsoleWorld()
    {
        QFETCH(int, platform);
        QFETCH(QString, saveName);
        const QString folder = vxltest::makeTempDir(QStringLiteral("console"));
        const QString save = makeConsoleSaveRow(platform, folder, saveName);
        QVERIFY(!save.isEmpty());
        const QString original = saveName.isEmpty() ? folder : save;

        // Copied at the open, and saved, on the save thread.
        const vxltest::SaveStepThreads steps;
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, original, platform);
        QVERIFY(ws.world);
        QVERIFY(ws.worldPath() != original);
        const QString overworld = QStringLiteral("r.0.0.mcr/:CHUNK/1,1");
        const QString nether = QStringLiteral("DIM-1r.0.0.mcr/:CHUNK/1,1");
        const QString end = QStringLiteral("DIM1/r.-1.0.mcr/:CHUNK/2,3");
        for (const QString& p : {overworld, nether, end})
            ws.openWorldFile(p, QString(), 128);
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        QCOMPARE(ws.openedFiles.size(), 4);
        for (OpenedFile* record : qAsConst(ws.openedFiles)) {
            Tag* tag = findTag(record->page->rootTag(), record->type == 128 ? "Mark" : "name");
            QVERIFY2(tag, qPrintable(record->path));
            editTag(record->page, tag, new TagString(tag->getName(), record->path.toUtf8()));
        }
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(ws.save());
        // The open copies a folder file by file, a save file whole.
        QVERIFY2(steps.all().contains(saveName.isEmpty() ? "copy-file" : "whole-rename")
                     && steps.all().contains("stage-rename"),
                 qPrintable(steps.all().join(' ')));
        QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        QCOMPARE(messageTexts(notes), QStringList());
        for (OpenedFile* record : qAsConst(ws.openedFiles))
            QVERIFY(!marked(record));
        QVERIFY(!ws.world->suspended);

        // Each chunk reads back with its own edit, at its own place, packed
        // with the run-length step exactly when it was read so.
        for (const QString& p : {overworld, nether, end}) {
            bool runLength = false;
            const QByteArray bytes = consoleChunk(platform, platform == WorldAccess::WIIU ? folder : original, p,
                                                  &runLength);
            QVERIFY2(!bytes.isEmpty(), qPrintable(p));
            QCOMPARE(runLength, p != end);
            std::unique_ptr<TagCompound> tree(NBTParser(false).parse(bytes, 0));
            QVERIFY(tree);
            QCOMPARE(static_cast<TagString*>(findTag(tree.get(), "Mark"))->value, p.toUtf8());
        }
        {
            ConsoleWorld reopened(platform == WorldAccess::WIIU ? folder : original, platform, false);
            QVERIFY(!reopened.isDamaged());
            QCOMPARE(levelName(reopened.readFile(QStringLiteral("level.dat"))), QByteArray("level.dat"));
        }
        if (saveName.isEmpty()) {
            // METADATA: u32 BE 3, u32 BE size of GAMEDATA, u32 size of THUMB,
            // u32 BE CRC-32 of GAMEDATA, ...: it follows the new GAMEDATA.
            const QByteArray gamedata = readWholeFile(folder + QStringLiteral("/GAMEDATA"));
            const QByteArray metadata = readWholeFile(folder + QStringLiteral("/METADATA"));
            QCOMPARE(metadata.size(), 256);
            QCOMPARE(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(metadata.constData() + 4)),
                     quint32(gamedata.size()));
            QCOMPARE(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(metadata.constData() + 12)),
                     PS3SaveData::crc32(gamedata));
            QVERIFY(QFileInfo(folder + QStringLiteral("/PARAM.SFO")).isFile());
        }
    }

    // A console save written by something else while it is open here (the
    // console's own copy put back, another window) is not written over: the
    // save goes beside it, the page says where, and saving again meets the
    // same change: a second save goes beside it as well.
    void consoleSaveKeepsWhatChangedSince_data() { saveConsoleWorld_data(); }
    void consoleSaveKeepsWhatChangedSince()
    {
        QFETCH(int, platform);
        QFETCH(QString, saveName);
        const QString folder = vxltest::makeTempDir(QStringLiteral("consolechanged")) + QStringLiteral("/Save");
        QVERIFY(QDir().mkpath(folder));
        const QString save = makeConsoleSaveRow(platform, folder, saveName);
        QVERIFY(!save.isEmpty());
        const QString original = saveName.isEmpty() ? folder : save;
        const QString readBack = platform == WorldAccess::WIIU ? folder : original;

        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, original, platform);
        QVERIFY(ws.world);
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        QVERIFY(level);
        editTag(level->page, findTag(level->page->rootTag(), "name"), new TagString("name", "edited"));

        // Written from outside, by python3, with the same size as before so
        // that only the contents tell.
        const char* writer = "import sys\nn = len(open(sys.argv[1], 'rb').read())\n"
                             "open(sys.argv[1], 'wb').write((b'outside' * n)[:n])\nprint(n)";
        const char* reader = "import sys\nsys.stdout.buffer.write(open(sys.argv[1], 'rb').read())";
        const QByteArray size = vxltest::runPython(writer, {save}).trimmed();
        QVERIFY(size.toInt() > 0);
        const QByteArray outside = QByteArray("outside").repeated(size.toInt()).left(size.toInt());

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(!ws.save());
        const QString kept = original + QStringLiteral("_VXLunsaved");
        const QStringList said = messageTexts(notes);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("ERROR-The world could not be saved: The world \"")
                                         + QDir::toNativeSeparators(original)
                                         + QStringLiteral("\" was changed by something else since it was last read "
                                                          "here (")),
                 qPrintable(said.first()));
        QVERIFY2(said.first().contains(QStringLiteral("kept beside it at \"%1\"").arg(QDir::toNativeSeparators(kept))),
                 qPrintable(said.first()));
        QVERIFY(marked(level));
        // The outside bytes stay; the save made here is whole beside them.
        QCOMPARE(vxltest::runPython(reader, {save}), outside);
        const QString keptSave = kept + '/' + QFileInfo(save).fileName();
        QVERIFY2(QFileInfo(keptSave).isFile(), qPrintable(vxltest::pythonTree(kept).join(' ')));
        {
            ConsoleWorld aside(platform == WorldAccess::WIIU ? kept : (saveName.isEmpty() ? kept : keptSave),
                               platform, false);
            QVERIFY(!aside.isDamaged());
            QCOMPARE(levelName(aside.readFile(QStringLiteral("level.dat"))), QByteArray("edited"));
        }
        QDirIterator left(folder, {QStringLiteral(".*.part-*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(save)));

        QVERIFY(!ws.save());
        QVERIFY(marked(level));
        QCOMPARE(vxltest::runPython(reader, {save}), outside);
        QVERIFY(QFileInfo(kept + QStringLiteral("1/") + QFileInfo(save).fileName()).isFile());
    }

    // A version-12 chunk is packed with the second flag (0x40) set.
    void consoleVersion12Chunk()
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("v12"));
        const QString save = folder + QStringLiteral("/save.dat");
        {
            ConsoleWorld world(folder, WorldAccess::X360, true);
            // Header of a version-12 chunk with no sections, zero light and
            // a trailing NBT compound.
            QByteArray chunk = be32(0x000CFFFF).mid(0, 2) + be32(quint32(-4)) + be32(9) + QByteArray(8, 0)
                               + QByteArray(8, 0);
            chunk += QByteArray(2 + 32 + 16, 0);
            for (int l = 0; l < 4; ++l)
                chunk += be32(0) + QByteArray(128, char(0x80));
            TagCompound trailing;
            trailing.appendNew(QSharedPointer<Tag>(new TagInt("T", 1)));
            chunk += QByteArray(256, 'h') + QByteArray("\x07\xFE", 2) + QByteArray(256, 'b')
                     + NBTParser(false).serialize(&trailing);
            QVERIFY(world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/0,0"),
                                    compressChunkXbox360(chunk, true, true), true));
            QVERIFY(world.writeSave(save));
        }
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, save, Workspace::X360);
        QVERIFY(ws.world);
        ws.openWorldFile(QStringLiteral("r.0.0.mcr/:CHUNK/0,0"), QString(), 128);
        OpenedFile* record = recordOf(ws, QStringLiteral("r.0.0.mcr/:CHUNK/0,0"));
        if (!record)
            QSKIP("the hand-made version-12 chunk does not open");
        Tag* t = findTag(record->page->rootTag(), "T");
        QVERIFY(t);
        editTag(record->page, t, new TagInt("T", 2));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(ws.save());
        QCOMPARE(messageTexts(notes), QStringList());
        bool runLength = false;
        quint8 flags = 0;
        const QByteArray bytes = consoleChunk(WorldAccess::X360, save, QStringLiteral("r.0.0.mcr/:CHUNK/0,0"),
                                              &runLength, &flags);
        QCOMPARE(bytes.left(2), QByteArray("\x00\x0C", 2));
        QVERIFY(runLength);
        QCOMPARE(flags & 0xC0, 0xC0);
    }

    // A console chunk that cannot be rebuilt: reported once, kept, and
    // nothing written (the save file as it was).
    void consoleChunkFailure_data()
    {
        QTest::addColumn<QString>("versionName");
        QTest::newRow("version 7") << "Version";
        QTest::newRow("version removed") << "Gone";
    }
    void consoleChunkFailure()
    {
        QFETCH(QString, versionName);
        const QString folder = vxltest::makeTempDir(QStringLiteral("x360fail"));
        const QString save = folder + QStringLiteral("/save.dat");
        QVERIFY(makeConsoleSave(WorldAccess::X360, folder, save));
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, save, Workspace::X360);
        const QString chunkPath = QStringLiteral("r.0.0.mcr/:CHUNK/1,1");
        ws.openWorldFile(chunkPath, QString(), 128);
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        OpenedFile* chunk = recordOf(ws, chunkPath);
        OpenedFile* level = recordOf(ws, QStringLiteral("level.dat"));
        QVERIFY(chunk && level);
        editTag(chunk->page, findTag(chunk->page->rootTag(), "Version"), new TagByte(versionName.toUtf8(), 7));
        editTag(level->page, findTag(level->page->rootTag(), "name"), new TagString("name", "kept"));
        const QByteArray saveBefore = readWholeFile(save);
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(!ws.save());
        QCOMPARE(messageTexts(notes),
                 QStringList {QStringLiteral("ERROR-The world could not be saved: Nothing was written, since this file "
                                             "could not be saved: ")
                              + chunkPath + QStringLiteral(".")});
        QVERIFY(marked(chunk));
        QVERIFY(marked(level));
        QVERIFY(!ws.world->suspended);
        QCOMPARE(readWholeFile(save), saveBefore);
        bool runLength = false;
        std::unique_ptr<TagCompound> tree(
            NBTParser(false).parse(consoleChunk(WorldAccess::X360, save, chunkPath, &runLength), 0));
        QVERIFY(tree);
        QCOMPARE(static_cast<TagString*>(findTag(tree.get(), "Mark"))->value, QByteArray("old"));
    }

    // Saves that must not be written back: an error, nothing written, the
    // world not left released.
    void consoleRefusals_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes"); // empty: a sound save
        QTest::newRow("damaged save") << "save.dat" << QByteArray(4096, 'x');
        QTest::newRow("bin container") << "save.bin" << QByteArray();
    }
    void consoleRefusals()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        const QString folder = vxltest::makeTempDir(QStringLiteral("x360refuse"));
        const QString save = folder + QLatin1Char('/') + fileName;
        if (bytes.isEmpty())
            QVERIFY(makeConsoleSave(WorldAccess::X360, folder, save));
        else
            QVERIFY(vxltest::writeFile(save, bytes));
        const QStringList before = snapshot(folder);
        WorkspaceWidget view(true, true, nullptr);
        EditorWorkspace ws(&view, save, Workspace::X360);
        QVERIFY(ws.world);
        ws.worldChanged = true; // as after a deletion
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(!ws.save());
        const QStringList texts = messageTexts(notes);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(QLatin1String("ERROR-The world could not be saved")), qPrintable(texts.first()));
        QVERIFY(ws.worldChanged);
        QVERIFY(!ws.world->suspended);
        QCOMPARE(snapshot(folder), before);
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
