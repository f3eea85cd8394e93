#include "convertedworldfixture.h"
#include "converter/consolesavedialog.h"
#include "modalanswer.h"
#include "savesteps.h"
#include "save/savejournal.h"
#include "save/wholefile.h"
#include "services/workingdirectory.h"
#include "services/instance.h"
#include "platform/notifs.h"
#include "widgets/custombutton.h"
#include "widgets/filedialogs.h"
#include "widgets/smalldialog.h"
#include "widgets/windowcontrols.h"
#include "widgets/dpilabel.h"
#include "world/bedrockworld.h"
#include "world/xmemcodecloader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPushButton>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QtEndian>
#include <algorithm>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_saveworld {

namespace {

// Every entry below a folder with its bytes, sorted; `skip` names files
// (relative paths) left out.
QStringList treeOf(const QString& folder, const QStringList& skip = {})
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (skip.contains(name))
            continue;
        out << (it.fileInfo().isDir() ? name + "/" : name + "=" + QString::fromLatin1(readWholeFile(path).toBase64()));
    }
    out.sort();
    return out;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QImage decode(const QByteArray& bytes, const char* format)
{
    QImage image;
    image.loadFromData(bytes, format);
    return image;
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestSaveWorld : public QObject
{
    Q_OBJECT
private:
    QStringList m_messages;
    std::unique_ptr<ConvertedWorldFixture> m_java; // shared by the tests that only look at the dialog

    ConvertedWorldFixture* javaFixture()
    {
        if (!m_java)
            m_java.reset(new ConvertedWorldFixture(0));
        return m_java.get();
    }

    static void setInput(ConvertedWorldFixture* fixture, const QString& name, const QImage& icon = QImage())
    {
        fixture->workspace->inputWorld->summary.name = name;
        fixture->workspace->inputWorld->summary.icon = icon;
    }

    // Clicks "Save World" with the file dialog answered by `answer`; returns
    // the requests it saw.
    QList<FileDialogs::Request> save(ConvertedWorldFixture* fixture, const QString& answer)
    {
        FileDialogs::ScriptedAnswers answers(answer.isEmpty() ? QStringList() : QStringList {answer});
        fixture->workspace->saveButton->click();
        return answers.requests;
    }

    QStringList errors() const { return m_messages.filter(QRegularExpression("^ERROR-")); }

private slots:
    void initTestCase()
    {
        setupWorkingDirectory();
        // The built-in LZX codec (no library file is present here).
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
        connect(Notifs::instance(), &Notifs::msgReceived, this, [this](const QString& m) { m_messages << m; });
    }

    void init()
    {
        m_messages.clear();
        AppSettings* settings = AppSettings::instance();
        settings->setValue("paths/javaWorldsDefault", vxltest::makeTempDir("javaSaves"));
        settings->setValue("paths/bedrockWorldsDefault", vxltest::makeTempDir("bedrockSaves"));
        settings->setValue("paths/x360WorldSaveFile", vxltest::makeTempDir("x360"));
        settings->setValue("paths/wiiuWorldSaveFile", vxltest::makeTempDir("wiiu"));
    }

    void cleanupTestCase()
    {
        m_java.reset();
        XMemCodecLoader::unload();
    }

    // The proposal is the input world's name when it makes a folder name
    // on every system; a name already taken in the default folder leaves
    // only the folder. Cancelling writes and emits nothing.
    void proposedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<bool>("taken");
        const QString fallback = "My Converted World";
        for (const char* bad : {"", "CON", "aux.txt", "com1", "clock$", "Lpt9.log", "name.", "name ", "a:b", "a;b",
                                "a\tb", "a?b"})
            QTest::newRow(qPrintable(QString("refused \"%1\"").arg(bad))) << QString(bad) << fallback << false;
        for (const QString& good : {QString("My World"), QString("Ünïcode"), QString(".hidden"), QString("CONSOLE"),
                                    QString("com")})
            QTest::newRow(qPrintable("kept " + good)) << good << good << false;
        QTest::newRow("taken") << "My World" << QString() << true;
        QTest::newRow("fallback taken") << "CON" << QString() << true;
    }

    void proposedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, proposed);
        QFETCH(bool, taken);
        ConvertedWorldFixture* fixture = javaFixture();
        QVERIFY(fixture->ready);
        const QString saves = AppSettings::instance()->value("paths/javaWorldsDefault").toString();
        if (taken)
            QVERIFY(QDir().mkpath(saves + "/" + ConverterWorkspace::proposedWorldName(name)));
        setInput(fixture, name);
        const QStringList before = treeOf(fixture->outputFolder());
        QSignalSpy saved(fixture->workspace.get(), &ConverterWorkspace::worldSaved);

        const QList<FileDialogs::Request> requests = save(fixture, QString());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].kind, FileDialogs::Request::SaveFileName);
        QCOMPARE(requests[0].caption, QString("Save Java World"));
        QCOMPARE(requests[0].start, saves + "/" + proposed);
        QCOMPARE(requests[0].filter, QString());
        QCOMPARE(requests[0].options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks
                                          | QFileDialog::HideNameFilterDetails);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(treeOf(fixture->outputFolder()), before);
        QCOMPARE(entriesOf(saves), taken ? QStringList {ConverterWorkspace::proposedWorldName(name)} : QStringList());
    }

    // A Java Edition world folder: the chosen name in a gzipped level.dat
    // (also when the stored one was not gzipped), the input world's picture
    // as icon.png, every other file as converted.
    void javaSave_data()
    {
        QTest::addColumn<QImage>("icon");
        QTest::addColumn<bool>("rawLevel");
        QTest::addColumn<QSize>("iconSize");
        QTest::newRow("square picture") << filled(32, 32, Qt::red) << false << QSize(64, 64);
        QTest::newRow("wide picture, level.dat not gzipped") << filled(256, 64, Qt::red) << true << QSize(64, 64);
        QTest::newRow("tall picture") << filled(20, 100, Qt::red) << false << QSize(13, 64);
        QTest::newRow("no picture") << QImage() << false << QSize(64, 64);
    }

    void javaSave()
    {
        QFETCH(QImage, icon);
        QFETCH(bool, rawLevel);
        QFETCH(QSize, iconSize);
        ConvertedWorldFixture fixture(0);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World", icon);
        if (rawLevel)
            QVERIFY(vxltest::writeFile(fixture.outputFolder() + "/level.dat", ConvertedWorldFixture::levelTree(false)));
        const QStringList others = treeOf(fixture.outputFolder(), {"level.dat", "icon.png"});
        QVERIFY(others.contains("data/raids.dat=" + QString::fromLatin1(QByteArray("raid data").toBase64())));
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);

        const QString saves = vxltest::makeTempDir("saves");
        {
            // The output's level.dat and picture, and the copy into place,
            // are written on the save thread.
            const vxltest::SaveStepThreads steps;
            save(&fixture, saves + "/Foo");
            QVERIFY2(steps.all().contains("whole-rename") && steps.all().contains("copy-file"),
                     qPrintable(steps.all().join(' ')));
            QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        }
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);
        QCOMPARE(entriesOf(saves), QStringList {"Foo"});

        const QString world = saves + "/Foo";
        const QByteArray level = readWholeFile(world + "/level.dat");
        QVERIFY(level.startsWith("\x1f\x8b"));
        std::unique_ptr<TagCompound> root(NBTParser(false).parse(gUncompress(level)));
        QVERIFY(root);
        QVERIFY(root->contains("Data", Tag::COMPOUND));
        auto* data = static_cast<TagCompound*>(root->lastFound);
        QVERIFY(data->contains("LevelName", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(data->lastFound)->value, QByteArray("Foo"));
        QVERIFY(data->contains("Kept", Tag::INT));

        const QImage picture = decode(readWholeFile(world + "/icon.png"), "PNG");
        QCOMPARE(picture.size(), iconSize);
        if (!icon.isNull())
            QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(treeOf(world, {"level.dat", "icon.png"}), others);
    }

    // An existing world is replaced; an existing folder that is no world
    // is refused, as it would be deleted by the replace.
    void existingDestination_data()
    {
        QTest::addColumn<bool>("isWorld");
        QTest::newRow("existing world") << true;
        QTest::newRow("folder of other files") << false;
    }

    void existingDestination()
    {
        QFETCH(bool, isWorld);
        ConvertedWorldFixture fixture(0);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        const QString saves = vxltest::makeTempDir("saves");
        const QString target = saves + "/Foo";
        QVERIFY(vxltest::writeFile(target + (isWorld ? "/level.dat" : "/letter.txt"), "the user's own"));
        QVERIFY(vxltest::writeFile(target + "/stale.dat", "old"));
        const QStringList before = treeOf(target);
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);

        save(&fixture, target);
        QCOMPARE(entriesOf(saves), QStringList {"Foo"});
        if (isWorld) {
            QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
            QCOMPARE(saved.count(), 1);
            QCOMPARE(treeOf(target), treeOf(fixture.outputFolder()));
            QVERIFY(!QFileInfo::exists(target + "/stale.dat"));
        } else {
            QCOMPARE(errors().size(), 1);
            QVERIFY2(errors()[0].contains(target), qPrintable(errors()[0]));
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(saved.count(), 0);
            QCOMPARE(treeOf(target), before);
        }
    }

    // The game writes the world chosen to be replaced after it was chosen
    // and before the output takes its place: the world stays as the game
    // left it, the output is kept beside it, and the page says so. What is
    // compared is the world as it stood when chosen, so a write before the
    // copy even starts is met as well as one at the last check.
    void existingWorldChangedMeanwhile_data()
    {
        QTest::addColumn<bool>("beforeCopy");
        QTest::newRow("before the copy starts") << true;
        QTest::newRow("at the last check") << false;
    }

    void existingWorldChangedMeanwhile()
    {
        QFETCH(bool, beforeCopy);
        ConvertedWorldFixture fixture(0);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        const QString saves = vxltest::makeTempDir("saves");
        const QString target = saves + "/Foo";
        QVERIFY(vxltest::writeFile(target + "/level.dat", "the user's own"));
        const auto gameWrites = [&] { QVERIFY(vxltest::writeFile(target + "/level.dat", "the game wrote this")); };
        setKillPointHookForTesting(vxltest::atStep(beforeCopy ? "worker-start" : "save-check", gameWrites));
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        save(&fixture, target);
        setKillPointHookForTesting({});

        QCOMPARE(saved.count(), 0);
        QVERIFY(!m_messages.contains("SUCCESS-The world has been saved!"));
        QCOMPARE(errors().size(), 1);
        QVERIFY2(errors()[0].contains("was changed by something else") && errors()[0].contains(target + "_VXLunsaved"),
                 qPrintable(errors()[0]));
        QCOMPARE(vxltest::pythonTree(target), QStringList {"level.dat=the game wrote this"});
        // The kept world carries the copy's identity as well.
        QStringList kept = treeOf(target + "_VXLunsaved");
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const QString& line) { return line.contains(".VXLcopy"); }),
                   kept.end());
        QCOMPARE(kept, treeOf(fixture.outputFolder()));
        QCOMPARE(entriesOf(saves), QStringList({"Foo", "Foo_VXLunsaved"}));
    }

    // Bedrock Edition: level.dat keeps its storage version and gets a
    // length word for the renamed tree; levelname.txt and a JPEG picture;
    // the database goes along unchanged.
    void bedrockSave()
    {
        ConvertedWorldFixture fixture(1);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World", filled(800, 300, Qt::blue));
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        const QString saves = vxltest::makeTempDir("saves");

        const QList<FileDialogs::Request> requests = save(&fixture, saves + "/Foo");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].caption, QString("Save Bedrock World"));
        QCOMPARE(requests[0].start,
                 AppSettings::instance()->value("paths/bedrockWorldsDefault").toString() + "/Input World");
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);
        QCOMPARE(entriesOf(saves), QStringList {"Foo"});

        const QString world = saves + "/Foo";
        const QByteArray level = readWholeFile(world + "/level.dat");
        QVERIFY(level.size() > 8);
        QCOMPARE(level.left(4), QByteArray("\x0a\x00\x00\x00", 4));
        QCOMPARE(qFromLittleEndian<quint32>(level.constData() + 4), quint32(level.size() - 8));
        std::unique_ptr<TagCompound> root(NBTParser(true).parse(level, 8));
        QVERIFY(root);
        QVERIFY(root->contains("LevelName", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(root->lastFound)->value, QByteArray("Foo"));
        QVERIFY(root->contains("Kept", Tag::INT));
        QCOMPARE(readWholeFile(world + "/levelname.txt"), QByteArray("Foo"));
        const QImage picture = decode(readWholeFile(world + "/world_icon.jpeg"), "JPEG");
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), QSize(400, 150));

        const QStringList changed {"level.dat", "levelname.txt", "world_icon.jpeg"};
        BedrockWorld copy(world, false);
        BedrockWorld original(fixture.outputFolder(), false);
        QStringList copied = *copy.listFiles();
        QStringList converted = *original.listFiles();
        for (const QString& file : changed) {
            copied.removeAll(file);
            converted.removeAll(file);
        }
        QCOMPARE(copied, converted);
        const QString chunk = VirtualWorldPath::databaseRecord(ConvertedWorldFixture::bedrockChunkKey());
        const QString player = VirtualWorldPath::databaseRecord("~local_player");
        for (const QString& path : converted + QStringList {chunk, player})
            QCOMPARE(copy.readFile(path), original.readFile(path));
        QCOMPARE(copy.readFile(chunk), QByteArray("\x28", 1));
    }

    // A level.dat without the expected name field, or one that cannot be
    // read, goes along as it is and the save goes on; a short Bedrock
    // Edition file is never read past its end.
    void levelDatLeftAlone_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("level"); // "missing": no level.dat
        TagCompound flat;
        flat.addChild(new TagString("LevelName", "top level"));
        const QByteArray bigEndianFlat = NBTParser(false).serialize(&flat);
        QTest::newRow("Java, missing") << 0 << QByteArray("missing");
        QTest::newRow("Java, not NBT") << 0 << QByteArray("hello");
        QTest::newRow("Java, damaged gzip") << 0 << QByteArray("\x1f\x8b\x08\x00junk", 8);
        QTest::newRow("Java, no Data compound") << 0 << gCompress(bigEndianFlat);
        QTest::newRow("Bedrock, missing") << 1 << QByteArray("missing");
        QTest::newRow("Bedrock, 5 bytes") << 1 << QByteArray("\x0a\x00\x00\x00\x10", 5);
        QTest::newRow("Bedrock, header only") << 1 << QByteArray("\x0a\x00\x00\x00\x10\x00\x00\x00", 8);
        QTest::newRow("Bedrock, header and junk") << 1 << QByteArray("\x0a\x00\x00\x00\x04\x00\x00\x00\x0a\x05", 10);
        QTest::newRow("Bedrock, no LevelName") << 1 << QByteArray("\x0a\x00\x00\x00\x03\x00\x00\x00\x0a\x00\x00\x00", 12);
    }

    void levelDatLeftAlone()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, level);
        ConvertedWorldFixture fixture(edition);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        const QString stored = fixture.outputFolder() + "/level.dat";
        if (level == "missing")
            QVERIFY(QFile::remove(stored));
        else
            QVERIFY(vxltest::writeFile(stored, level));
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);

        const QString saves = vxltest::makeTempDir("saves");
        save(&fixture, saves + "/Foo");
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);
        if (level == "missing")
            QVERIFY(!QFileInfo::exists(saves + "/Foo/level.dat"));
        else
            QCOMPARE(readWholeFile(saves + "/Foo/level.dat"), level);
        QVERIFY(QFileInfo::exists(saves + (edition == 0 ? "/Foo/icon.png" : "/Foo/levelname.txt")));
    }

    // Xbox 360: the whole save in one compressed file, replacing what was
    // there.
    void x360Save()
    {
        ConvertedWorldFixture fixture(2);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        const QString file = vxltest::makeTempDir("x360out") + "/savegame.dat";
        QVERIFY(vxltest::writeFile(file, "an older save"));

        const QList<FileDialogs::Request> requests = save(&fixture, file);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].caption, QString("Save To Computer..."));
        QCOMPARE(requests[0].start, AppSettings::instance()->value("paths/x360WorldSaveFile").toString() + "/savegame.dat");
        QCOMPARE(requests[0].filter, QString(".dat file (*.dat)"));
        QCOMPARE(requests[0].options, QFileDialog::Options());
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);

        QCOMPARE(readWholeFile(file), compressSaveXbox360(fixture.output()->archive().serialize()));
        ConsoleWorld reopened(file, WorldAccess::X360, false);
        QVERIFY(!reopened.isDamaged());
        QCOMPARE(reopened.readFile("r.0.0.mcr/:CHUNK/0,0"), fixture.output()->readFile("r.0.0.mcr/:CHUNK/0,0"));
        QVERIFY(!reopened.readFile("r.0.0.mcr/:CHUNK/0,0").isEmpty());

        // A second save writes again but tells of no new first save.
        m_messages.clear();
        save(&fixture, file);
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);
    }

    // Every step of a console save that reaches the disk (packing and
    // reading back, the staged files, the renames and the journal) runs on
    // the save thread, never the window's; what it writes is what the saves
    // above check.
    void consoleSaveRunsOffTheWindowThread_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("name");
        QTest::newRow("Xbox 360") << 2 << "savegame.dat";
        QTest::newRow("Wii U") << 4 << "world.wii";
    }

    void consoleSaveRunsOffTheWindowThread()
    {
        QFETCH(int, platform);
        QFETCH(QString, name);
        ConvertedWorldFixture fixture(platform);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        const QString file = vxltest::makeTempDir("threadout") + "/" + name;
        {
            const vxltest::SaveStepThreads steps;
            save(&fixture, file);
            QVERIFY2(steps.all().contains("stage-write") && steps.all().contains("stage-rename"),
                     qPrintable(steps.all().join(' ')));
            QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        }
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        const QByteArray container = fixture.output()->archive().serialize();
        QCOMPARE(readWholeFile(file), platform == 2 ? compressSaveXbox360(container) : compressSaveWiiU(container));
    }

    // A save file chosen to be replaced that the console (or another
    // window) writes after it was chosen, before the new one is renamed in:
    // it stays as that left it, the converted save is kept whole beside it
    // in "<file>_VXLunsaved", and the page never says it was saved. Read
    // back by python3.
    void consoleOutputChangedMeanwhile_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written"); // what is written meanwhile: the save or its companion
        QTest::newRow("Xbox 360, the save") << 2 << "savegame.dat" << "savegame.dat";
        QTest::newRow("Wii U, the save") << 4 << "world.wii" << "world.wii";
        QTest::newRow("Wii U, its .ext only") << 4 << "world.wii" << "world.wii.ext";
    }

    void consoleOutputChangedMeanwhile()
    {
        QFETCH(int, platform);
        QFETCH(QString, name);
        QFETCH(QString, written);
        ConvertedWorldFixture fixture(platform);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        const QString folder = vxltest::makeTempDir("consolechanged");
        const QString file = folder + "/" + name;
        const QByteArray olderSave("an older save of the same length as the one written later");
        QVERIFY(vxltest::writeFile(file, olderSave));
        const bool wiiU = platform == 4;
        if (wiiU)
            QVERIFY(vxltest::writeFile(file + ".ext", "an older companion"));
        // Same length as before: only the contents tell.
        const QByteArray outside = QByteArray("written by the console ").repeated(10).left(
            written == name ? olderSave.size() : int(qstrlen("an older companion")));
        const QString changed = folder + "/" + written;
        bool wroteOnce = false;
        setKillPointHookForTesting(vxltest::atStep("stage-write", [&] {
            if (wroteOnce)
                return;
            wroteOnce = true;
            QFile out(changed);
            if (out.open(QIODevice::WriteOnly))
                out.write(outside);
        }));
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        save(&fixture, file);
        setKillPointHookForTesting({});
        QVERIFY(wroteOnce);

        QCOMPARE(saved.count(), 0);
        QVERIFY(!fixture.workspace->savedOnce);
        QVERIFY(!m_messages.contains("SUCCESS-The world has been saved!"));
        QCOMPARE(errors().size(), 1);
        const QString kept = file + "_VXLunsaved";
        QVERIFY2(errors()[0].contains("was changed by something else") && errors()[0].contains("(" + written + ")")
                     && errors()[0].contains("kept beside it at \"" + kept + "\""),
                 qPrintable(errors()[0]));

        const auto digest = [](const QByteArray& bytes) {
            return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        };
        const QByteArray container = fixture.output()->archive().serialize();
        const QByteArray converted = wiiU ? compressSaveWiiU(container) : compressSaveXbox360(container);
        QStringList expected {name + " " + digest(written == name ? outside : olderSave), name + "_VXLunsaved/",
                              name + "_VXLunsaved/" + name + " " + digest(converted)};
        if (wiiU) {
            const QByteArray keptExt = readWholeFile(kept + "/" + name + ".ext");
            QVERIFY(keptExt.size() > 256);
            expected << name + ".ext " + digest(written == name ? QByteArray("an older companion") : outside)
                     << name + "_VXLunsaved/" + name + ".ext " + digest(keptExt);
        }
        expected.sort();
        QCOMPARE(vxltest::pythonDigests(folder), expected);
        QVERIFY(!QFileInfo::exists(SaveJournal::path(file)));

        // Chosen again, the save as it stands now is what is replaced.
        m_messages.clear();
        save(&fixture, file);
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);
        QCOMPARE(readWholeFile(file), converted);
    }

    // Wii U: the save file and "<file>.ext" with the name at the odd bytes
    // of its first 256 and a 64 x 64 PNG after them.
    void wiiuSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("nameBytes"); // the bytes at offsets 1, 3 ... 255
        QTest::newRow("AB") << "AB" << QByteArray("AB");
        const QString longName = QString(200, 'x').replace(0, 3, "abc");
        QTest::newRow("200 characters") << longName << longName.left(128).toLatin1();
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("refused as a folder name") << "CON" << QByteArray("CON");
    }

    void wiiuSave()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, nameBytes);
        ConvertedWorldFixture fixture(4);
        QVERIFY(fixture.ready);
        setInput(&fixture, name, filled(100, 50, Qt::green));
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        const QString file = vxltest::makeTempDir("wiiuout") + "/world.wii";

        const QList<FileDialogs::Request> requests = save(&fixture, file);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].caption, QString("Save Wii U World"));
        QCOMPARE(requests[0].start, AppSettings::instance()->value("paths/wiiuWorldSaveFile").toString() + "/" + name);
        QCOMPARE(requests[0].filter, QString());
        QCOMPARE(m_messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(saved.count(), 1);

        QCOMPARE(readWholeFile(file), compressSaveWiiU(fixture.output()->archive().serialize()));
        const QByteArray ext = readWholeFile(file + ".ext");
        QVERIFY(ext.size() > 256);
        QByteArray expected(256, '\0');
        for (int i = 0; i < nameBytes.size(); ++i)
            expected[2 * i + 1] = nameBytes[i];
        QCOMPARE(ext.left(256), expected);
        const QImage thumbnail = decode(ext.mid(256), "PNG");
        QCOMPARE(thumbnail.size(), QSize(64, 64));
        QCOMPARE(thumbnail.pixelColor(0, 0), QColor(Qt::green));
    }

    // PlayStation 3 saves through its own dialog; the world counts as saved
    // only when a save of the dialog succeeded.
    void ps3Save_data()
    {
        QTest::addColumn<bool>("saveInDialog");
        QTest::newRow("closed without saving") << false;
        QTest::newRow("GAMEDATA saved") << true;
    }

    void ps3Save()
    {
        QFETCH(bool, saveInDialog);
        AppSettings::instance()->setValue("paths/ps3WorldSaveFile", vxltest::makeTempDir("ps3"));
        ConvertedWorldFixture fixture(3);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        const QString target = vxltest::makeTempDir("ps3out") + "/GAMEDATA";
        FileDialogs::ScriptedAnswers files({target});

        QObject context;
        QString title;
        vxltest::answerDialog<SmallDialog>(&context, [](SmallDialog* d) { d->button1->click(); });
        vxltest::answerDialog<ConsoleSaveDialog>(&context, [&](ConsoleSaveDialog* d) {
            title = d->controls.titleLabel ? d->controls.titleLabel->text() : QString();
            if (saveInDialog)
                d->saveRawButtonClicked();
            d->controls.close();
        });
        fixture.workspace->saveButton->click();
        QCOMPARE(title, QString("Save PlayStation 3 World"));
        QCOMPARE(QFileInfo::exists(target), saveInDialog);
        QCOMPARE(saved.count(), saveInDialog ? 1 : 0);
        QCOMPARE(fixture.workspace->savedOnce, saveInDialog);
        QVERIFY(!m_messages.contains("SUCCESS-The world has been saved!"));
    }

    // A save that did not happen says so and never tells of success; what
    // was at the destination stays as it was.
    void failedSave_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("destination"); // "plain": below a regular file
        QTest::newRow("Java, below a file") << 0 << "plain";
        QTest::newRow("Bedrock, below a file") << 1 << "plain";
        QTest::newRow("Xbox 360, below a file") << 2 << "plain";
        QTest::newRow("Wii U, below a file") << 4 << "plain";
        QTest::newRow("Xbox 360, onto a folder") << 2 << "folder";
        QTest::newRow("Wii U, onto a folder") << 4 << "folder";
        QTest::newRow("Java, copy refused (linked folder)") << 0 << "link";
        QTest::newRow("Bedrock, copy refused (linked folder)") << 1 << "link";
        QTest::newRow("Java, new name on a full disk") << 0 << "full";
        QTest::newRow("Wii U, full disk") << 4 << "full";
        QTest::newRow("Wii U, a folder in the companion's way") << 4 << "companion";
    }

    void failedSave()
    {
        QFETCH(int, edition);
        QFETCH(QString, destination);
        ConvertedWorldFixture fixture(edition);
        QVERIFY(fixture.ready);
        setInput(&fixture, "Input World");
        QSignalSpy saved(fixture.workspace.get(), &ConverterWorkspace::worldSaved);
        vxltest::SmallDisk disk(8 * 1024);
        if (destination == "full" && !disk.valid())
            QSKIP("no tmpfs can be mounted here");
        const QString tmp = destination == "full" ? disk.path() : vxltest::makeTempDir("failed");
        QVERIFY(vxltest::writeFile(tmp + "/plain.txt", "a file"));
        QString target = tmp + "/plain.txt/Foo";
        if (destination == "folder") {
            // An existing entry of the chosen name that cannot be replaced.
            target = tmp + "/save.dat";
            QVERIFY(vxltest::writeFile(target + "/inside", "kept"));
        } else if (destination == "link") {
            // The worker replaces no linked folder: the world it points to stays.
            QVERIFY(vxltest::writeFile(tmp + "/real/level.dat", "the user's world"));
            target = tmp + "/Foo";
            QVERIFY(QFile::link(tmp + "/real", target));
        } else if (destination == "full") {
            // The copy cannot be completed: no folder is made under the new
            // name, and the message says why.
            target = tmp + "/Foo";
        } else if (destination == "companion") {
            // The save could be written, its ".ext" not: the save, which
            // changes only with it, stays as it was.
            target = tmp + "/save.wii";
            QVERIFY(vxltest::writeFile(target, "the old save"));
            QVERIFY(vxltest::writeFile(target + ".ext/inside", "kept"));
        }
        const QStringList before = treeOf(tmp);

        save(&fixture, target);
        QCOMPARE(errors().size(), 1);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(saved.count(), 0);
        QVERIFY(!fixture.workspace->savedOnce);
        QCOMPARE(treeOf(tmp), before);
        QVERIFY(!QFileInfo::exists(target + ".ext") || destination == "link" || destination == "companion");
        if (destination == "companion")
            QVERIFY2(m_messages.first().contains(target + ".ext") && m_messages.first().contains("Nothing was changed"),
                     qPrintable(m_messages.first()));
        if (destination == "full") {
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY2(m_messages.first().contains("No space left on device"), qPrintable(m_messages.first()));
            QCOMPARE(m_messages.first().count("could not be saved"), 1);
        }
    }
};

} // namespace tst_saveworld

VXL_TEST_MAIN(tst_saveworld::TestSaveWorld)
#include "tst_saveworld.moc"
