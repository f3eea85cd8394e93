#include "app/worldlistmodel.h"
#include "app/worldselectiondialog.h"
#include "converter/consolesavedialog.h"
#include "modalanswer.h"
#include "ps3savefixture.h"
#include "savesteps.h"
#include "services/appsettings.h"
#include "save/saveleftovers.h"
#include "save/wholefile.h"
#include "services/workingdirectory.h"
#include "platform/notifs.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/resources.h"
#include "widgets/smalldialog.h"
#include "world/consolecodec.h"
#include "world/ps3savedata.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardItem>
#include <QtEndian>

namespace {

const char* const kFolder0 = "NPUB31419--240131235959";
const QStringList kSaveFiles = {"GAMEDATA", "ICON0.png", "METADATA", "PARAM.SFO", "THUMB"};

// Every entry below a folder with its bytes, sorted.
QStringList treeOf(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        out << (it.fileInfo().isDir() ? name + "/" : name + "=" + QString::fromLatin1(readWholeFile(path).toBase64()));
    }
    out.sort();
    return out;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Where a PARAM.SFO entry's data lies, found through its index; -1 when the
// key is missing.
int dataOffsetOf(const QByteArray& sfo, const QByteArray& key)
{
    const auto* p = reinterpret_cast<const uchar*>(sfo.constData());
    const quint32 keyTable = qFromLittleEndian<quint32>(p + 8);
    const quint32 dataTable = qFromLittleEndian<quint32>(p + 12);
    const quint32 count = qFromLittleEndian<quint32>(p + 16);
    for (quint32 i = 0; i < count; ++i) {
        const uchar* entry = p + 20 + 16 * i;
        const quint16 keyOffset = qFromLittleEndian<quint16>(entry);
        if (QByteArray(sfo.constData() + keyTable + keyOffset) == key)
            return int(dataTable + qFromLittleEndian<quint32>(entry + 12));
    }
    return -1;
}

// Answers every SmallDialog shown while alive: a message with "Ok", a
// question with the next queued answer (0 "Yes", 1 "No", -1 Escape; "No"
// once the queue is empty). Records "title|message" of each.
class SmallDialogAnswers : public QObject
{
public:
    explicit SmallDialogAnswers(const QList<int>& answers = {}) : answers(answers)
    {
        vxltest::whenReady(this, [this] {
            poll();
            return false;
        });
    }
    QStringList seen;
    QList<int> answers;

private:
    void poll()
    {
        auto* dialog = qobject_cast<SmallDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last)
            return;
        m_last = dialog;
        seen << dialog->titleLabel->text() + "|" + dialog->messageLabel->text();
        if (dialog->button2->isHidden()) {
            dialog->button1->click();
            return;
        }
        const int answer = answers.isEmpty() ? 1 : answers.takeFirst();
        if (answer < 0)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            (answer == 0 ? dialog->button1 : dialog->button2)->click();
    }
    QPointer<SmallDialog> m_last;
};

// "World Saved" as the dialog says it, naming the save folder `name` made
// in `parent`.
QString savedIn(const QString& parent, const QString& name)
{
    return "World Saved|The world has been saved. Its save folder \"" + name + "\" is in \""
           + QDir::toNativeSeparators(QFileInfo(parent).absoluteFilePath()) + "\".";
}

} // namespace

class TestConsoleSaveDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Ps3SaveFixture> m_fixture;
    QStringList m_messages;
    QString m_saveStart; // "paths/ps3WorldSaveFile"

    std::unique_ptr<ConsoleSaveDialog> makeDialog()
    {
        std::unique_ptr<ConsoleSaveDialog> dialog(new ConsoleSaveDialog(
            nullptr, m_fixture->workspace.get(), Workspace::PS3, "Save PlayStation 3 World", QString(), false));
        dialog->driveRoots = [] { return QStringList(); };
        dialog->show();
        return dialog;
    }

    QString buildFolder(const QString& name) const
    {
        return m_fixture->workspace->temporaryPath() + "/OUTPUT_WORLD/" + name;
    }

    // The five files of one save folder, checked against the world and
    // the settings.
    void checkSaveFolder(const QString& folder, const QString& name, const QString& worldName)
    {
        QCOMPARE(entriesOf(folder), kSaveFiles);
        const QByteArray thumb = readWholeFile(folder + "/THUMB");
        QCOMPARE(readWholeFile(folder + "/ICON0.png"), thumb);
        const QImage picture = QImage::fromData(thumb, "PNG");
        QCOMPARE(picture.size(), QSize(64, 64));

        const QByteArray gameData = readWholeFile(folder + "/GAMEDATA");
        const QByteArray container = m_fixture->output()->archive().serialize();
        QVERIFY(!container.isEmpty());
        QCOMPARE(gameData, compressSavePs3(container));
        QCOMPARE(decompressSavePs3(gameData), container);
        QCOMPARE(readWholeFile(folder + "/METADATA"), PS3SaveData::buildMetadata(gameData, thumb));

        const ParamSfoInfo info = PS3SaveData::readParamSfo(folder + "/PARAM.SFO");
        QCOMPARE(QString::fromUtf8(info.subTitle), worldName);
        QCOMPARE(QString::fromUtf8(info.saveDataDirectory), name);
        QCOMPARE(info.psid, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
        QCOMPARE(info.userId, quint32(7));
        QVERIFY(info.title.startsWith("Minecraft"));
    }

private slots:
    void initTestCase()
    {
        setupWorkingDirectory();
        connect(Notifs::instance(), &Notifs::msgReceived, this, [this](const QString& m) { m_messages << m; });
    }

    void init()
    {
        m_messages.clear();
        AppSettings* settings = AppSettings::instance();
        settings->setValue("metadata/ps3/region", "0");
        settings->setValue("metadata/ps3/PSID", "00112233445566778899aabbccddeeff");
        settings->setValue("metadata/ps3/account_id", "0123456789abcdef");
        settings->setValue("metadata/ps3/user_id", "7");
        m_saveStart = vxltest::makeTempDir("start");
        settings->setValue("paths/ps3WorldSaveFile", m_saveStart);
        m_fixture.reset(new Ps3SaveFixture);
        QVERIFY(m_fixture->ready);
    }

    void cleanup()
    {
        m_fixture.reset();
    }

    // The stored region is shown and kept; only a choice of the user
    // writes it. A value outside the five regions reads as the first.
    void region_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("folder");
        QTest::newRow("0") << "0" << "US Digital (NPUB)" << "NPUB31419--240131235959";
        QTest::newRow("3") << "3" << "EU Disc (BLES)" << "BLES01976--240131235959";
        QTest::newRow("4") << "4" << "JP Digital (NPJB)" << "NPJB00539--240131235959";
        QTest::newRow("out of range") << "7" << "US Digital (NPUB)" << "NPUB31419--240131235959";
        QTest::newRow("-1") << "-1" << "US Digital (NPUB)" << "NPUB31419--240131235959";
    }

    void region()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, folder);
        AppSettings::instance()->setValue("metadata/ps3/region", stored);
        auto dialog = makeDialog();
        QCOMPARE(dialog->metadataComboBox->count(), 5);
        QCOMPARE(dialog->metadataComboBox->currentText(), shown);
        QCOMPARE(AppSettings::instance()->value("metadata/ps3/region").toString(), stored);
        QCOMPARE(dialog->saveFolderName(), folder);

        dialog->metadataComboBox->setCurrentIndex(1);
        QCOMPARE(dialog->metadataComboBox->currentText(), QString("US Disc (BLUS)"));
        QCOMPARE(AppSettings::instance()->value("metadata/ps3/region").toString(), QString("1"));
        QCOMPARE(dialog->saveFolderName(), QString("BLUS31426--240131235959"));
        QVERIFY(m_messages.isEmpty());
    }

    // A complete save folder in the chosen folder; the world name goes to
    // PARAM.SFO as typed, an empty one too.
    void saveToComputer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << "My World";
        QTest::newRow("empty name") << "";
        QTest::newRow("non-ASCII name") << QString::fromUtf8("Wörld \xe2\x9c\x93");
    }

    void saveToComputer()
    {
        QFETCH(QString, name);
        const QString target = vxltest::makeTempDir("computer");
        auto dialog = makeDialog();
        QCOMPARE(dialog->worldNameLineEdit->text(), m_fixture->workspace->inputWorld->summary.name);
        dialog->worldNameLineEdit->setText(name);
        FileDialogs::ScriptedAnswers files({target});
        SmallDialogAnswers answers;
        QTest::mouseClick(dialog->saveComputerButton, Qt::LeftButton);

        QCOMPARE(files.requests.size(), 1);
        const FileDialogs::Request& asked = files.requests.first();
        QCOMPARE(asked.kind, FileDialogs::Request::ExistingDirectory);
        QCOMPARE(asked.caption, QString("Save To Computer..."));
        QCOMPARE(asked.start, m_saveStart);
        QCOMPARE(asked.options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks
                                    | QFileDialog::HideNameFilterDetails);
        QCOMPARE(entriesOf(target), QStringList {kFolder0});
        checkSaveFolder(target + "/" + kFolder0, kFolder0, name);
        QCOMPARE(answers.seen, QStringList {savedIn(target, kFolder0)});
        QVERIFY(m_messages.isEmpty());
        QVERIFY(dialog->savedAny());
        QVERIFY(dialog->isVisible());
    }

    // THUMB: the world's icon (or the packaged picture) scaled to cover
    // 64 x 64 with its aspect ratio kept, cut at its top left.
    void thumbnail_data()
    {
        QTest::addColumn<QImage>("icon");
        QTest::addColumn<QImage>("expected");
        QImage tall(32, 64, QImage::Format_RGB32); // red top half, blue bottom half
        tall.fill(Qt::blue);
        QPainter(&tall).fillRect(0, 0, 32, 32, Qt::red);
        QImage wide(128, 32, QImage::Format_RGB32); // red left eighth, blue rest
        wide.fill(Qt::blue);
        QPainter(&wide).fillRect(0, 0, 16, 32, Qt::red);
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage wideCut(64, 64, QImage::Format_RGB32); // 256 x 64 after scaling: red up to x 32
        wideCut.fill(Qt::blue);
        QPainter(&wideCut).fillRect(0, 0, 32, 64, Qt::red);
        initResources();
        const QImage pack(":/img/misc/world.png");
        QVERIFY(!pack.isNull());
        QTest::newRow("no icon")
            << QImage() << pack.scaled(64, 64, Qt::KeepAspectRatioByExpanding).copy(0, 0, 64, 64);
        QTest::newRow("tall icon") << tall << red;
        QTest::newRow("wide icon") << wide << wideCut;
    }

    void thumbnail()
    {
        QFETCH(QImage, icon);
        QFETCH(QImage, expected);
        m_fixture->workspace->inputWorld->summary.icon = icon;
        const QString target = vxltest::makeTempDir("thumb");
        auto dialog = makeDialog();
        FileDialogs::ScriptedAnswers files({target});
        SmallDialogAnswers answers;
        dialog->saveComputerButtonClicked();
        const QByteArray thumb = readWholeFile(target + "/" + kFolder0 + "/THUMB");
        QCOMPARE(readWholeFile(target + "/" + kFolder0 + "/ICON0.png"), thumb);
        const QImage picture = QImage::fromData(thumb, "PNG");
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }

    // A region changed between two saves: the second destination gets the
    // second folder alone.
    void onlyTheNewFolderIsCopied()
    {
        const QString first = vxltest::makeTempDir("first");
        const QString second = vxltest::makeTempDir("second");
        auto dialog = makeDialog();
        FileDialogs::ScriptedAnswers files({first, second});
        SmallDialogAnswers answers;
        dialog->saveComputerButtonClicked();
        dialog->metadataComboBox->setCurrentIndex(3);
        dialog->saveComputerButtonClicked();
        QCOMPARE(entriesOf(first), QStringList {kFolder0});
        QCOMPARE(entriesOf(second), QStringList {"BLES01976--240131235959"});
        QCOMPARE(answers.seen, QStringList({savedIn(first, kFolder0), savedIn(second, "BLES01976--240131235959")}));
    }

    // A second save to the same place asks; only "Yes" replaces the folder,
    // which then holds exactly the new save.
    void overwrite_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("computer, yes") << false << 0 << "";
        QTest::newRow("computer, no") << false << 1 << "ERROR-Save unsuccessful! The world was not saved to this location!";
        QTest::newRow("computer, escape") << false << -1 << "ERROR-Save unsuccessful! The world was not saved to this location!";
        QTest::newRow("usb, yes") << true << 0 << "";
        QTest::newRow("usb, no") << true << 1 << "ERROR-Save unsuccessful! The world was not saved to the USB drive!";
        QTest::newRow("usb, escape") << true << -1 << "ERROR-Save unsuccessful! The world was not saved to the USB drive!";
    }

    void overwrite()
    {
        QFETCH(bool, usb);
        QFETCH(int, answer);
        QFETCH(QString, error);
        const QString root = vxltest::makeTempDir("root");
        const QString parent = usb ? root + "/PS3/SAVEDATA" : root;
        const QString existing = parent + "/" + kFolder0;
        QVERIFY(vxltest::writeFile(existing + "/GAMEDATA", "old save"));
        QVERIFY(vxltest::writeFile(existing + "/extra/old.txt", "kept?"));
        const QStringList before = treeOf(root);

        auto dialog = makeDialog();
        dialog->driveRoots = [root] { return QStringList {root}; };
        FileDialogs::ScriptedAnswers files({root});
        SmallDialogAnswers answers({answer});
        if (usb)
            QTest::mouseClick(dialog->saveUSBButton, Qt::LeftButton);
        else
            QTest::mouseClick(dialog->saveComputerButton, Qt::LeftButton);

        const QString question = usb ? "This world already exists on your USB drive. Do you want to overwrite it?"
                                     : "This world already exists at this location. Do you want to overwrite it?";
        QVERIFY(!answers.seen.isEmpty());
        QCOMPARE(answers.seen.first(), "World Already Exists|" + question);
        QCOMPARE(entriesOf(parent), QStringList {kFolder0});
        if (error.isEmpty()) {
            checkSaveFolder(existing, kFolder0, dialog->worldNameLineEdit->text());
            QCOMPARE(answers.seen.size(), 2);
            QCOMPARE(answers.seen.at(1), savedIn(parent, kFolder0));
            QVERIFY(m_messages.isEmpty());
            QVERIFY(dialog->savedAny());
        } else {
            QCOMPARE(treeOf(root), before);
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(m_messages, QStringList {error});
            QVERIFY(!dialog->savedAny());
        }
    }

    // A save folder is replaced as a world folder is: a complete copy that
    // an earlier save cut short left beside it is named, and kept, by the
    // next save, which itself leaves nothing beside the folder.
    void unfinishedSaveIsKeptAndNamed()
    {
        const QString root = vxltest::makeTempDir("root");
        const QString existing = root + "/" + kFolder0;
        QVERIFY(vxltest::writeFile(existing + "/GAMEDATA", "old save"));
        const QString unfinished = existing + "_VXLbackup";
        QVERIFY(vxltest::writeFile(unfinished + "/GAMEDATA", "the save that did not finish"));
        QVERIFY(SaveLeftovers::markComplete(unfinished));

        auto dialog = makeDialog();
        FileDialogs::ScriptedAnswers files({root});
        SmallDialogAnswers answers({0});
        dialog->saveComputerButtonClicked();
        QVERIFY(dialog->savedAny());
        checkSaveFolder(existing, kFolder0, dialog->worldNameLineEdit->text());
        QCOMPARE(vxltest::pythonTree(unfinished).filter(QRegularExpression("^(?!\\.VXLcopy=)")),
                 QStringList {"GAMEDATA=the save that did not finish"});
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QString(".") + kFolder0 + ".VXLjournal", QString(kFolder0),
                              QString(kFolder0) + "_VXLbackup"}));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith("ERROR-A save of this world did not finish")
                     && m_messages.first().contains(unfinished),
                 qPrintable(m_messages.first()));
    }

    // The first root holding "PS3" receives the folder under "SAVEDATA",
    // made when missing; the other roots are left alone.
    void saveToUsb_data()
    {
        QTest::addColumn<bool>("saveDataExists");
        QTest::newRow("SAVEDATA made") << false;
        QTest::newRow("SAVEDATA present") << true;
    }

    void saveToUsb()
    {
        QFETCH(bool, saveDataExists);
        const QString plain = vxltest::makeTempDir("plain");
        const QString drive = vxltest::makeTempDir("drive");
        const QString later = vxltest::makeTempDir("later");
        QVERIFY(QDir().mkpath(drive + (saveDataExists ? "/PS3/SAVEDATA/OTHER" : "/PS3")));
        QVERIFY(QDir().mkpath(later + "/PS3"));
        auto dialog = makeDialog();
        dialog->driveRoots = [=] { return QStringList {plain, "/nonexistent-root", drive + "/", later}; };
        dialog->worldNameLineEdit->setText("On the stick");
        SmallDialogAnswers answers;
        QTest::mouseClick(dialog->saveUSBButton, Qt::LeftButton);

        QCOMPARE(answers.seen, QStringList {savedIn(drive + "/PS3/SAVEDATA", kFolder0)});
        QVERIFY(m_messages.isEmpty());
        checkSaveFolder(drive + "/PS3/SAVEDATA/" + kFolder0, kFolder0, "On the stick");
        QCOMPARE(entriesOf(drive + "/PS3/SAVEDATA").size(), saveDataExists ? 2 : 1);
        QVERIFY(entriesOf(plain).isEmpty());
        QCOMPARE(entriesOf(later + "/PS3"), QStringList());
    }

    // Without a drive that has a folder "PS3" at its top, the message says
    // where the program looked: the drives, the first few by name.
    void noUsbDrive_data()
    {
        QTest::addColumn<int>("drives");
        QTest::newRow("one drive") << 1;
        QTest::newRow("seven drives") << 7;
        QTest::newRow("no drive") << 0;
    }

    void noUsbDrive()
    {
        QFETCH(int, drives);
        const QString plain = vxltest::makeTempDir("plain");
        QVERIFY(vxltest::writeFile(plain + "/PS3", "a file, not a folder"));
        const QStringList before = treeOf(plain);
        QStringList roots;
        for (int i = 0; i < drives; ++i)
            roots << (i == 0 ? plain : QStringLiteral("/nonexistent-drive-%1").arg(i));
        auto dialog = makeDialog();
        dialog->driveRoots = [=] { return roots; };
        SmallDialogAnswers answers;
        QTest::mouseClick(dialog->saveUSBButton, Qt::LeftButton);
        const QString none = "ERROR-Save unsuccessful! No valid PS3 formatted USB drive was located! ";
        QString looked;
        if (drives == 0)
            looked = "No drive is mounted to look on.";
        else if (drives == 1)
            looked = "A PS3 formatted drive has a folder \"PS3\" at its top; none was found on "
                     + QDir::toNativeSeparators(plain) + ".";
        else
            looked = "A PS3 formatted drive has a folder \"PS3\" at its top; none was found on "
                     + QDir::toNativeSeparators(plain)
                     + ", /nonexistent-drive-1, /nonexistent-drive-2, /nonexistent-drive-3, /nonexistent-drive-4 "
                       "and 2 more.";
        QCOMPARE(m_messages, QStringList {none + looked});
        QVERIFY(answers.seen.isEmpty());
        QCOMPARE(treeOf(plain), before);
        QVERIFY(!dialog->savedAny());
    }

    void saveGameData()
    {
        const QString target = vxltest::makeTempDir("raw");
        auto dialog = makeDialog();
        FileDialogs::ScriptedAnswers files({target + "/GAMEDATA"});
        SmallDialogAnswers answers;
        QTest::mouseClick(dialog->saveRawButton, Qt::LeftButton);

        QCOMPARE(files.requests.size(), 1);
        const FileDialogs::Request& asked = files.requests.first();
        QCOMPARE(asked.kind, FileDialogs::Request::SaveFileName);
        QCOMPARE(asked.caption, QString("Save To Computer..."));
        QCOMPARE(asked.start, m_saveStart + "/GAMEDATA");
        QCOMPARE(asked.filter, QString("GAMEDATA file"));
        QCOMPARE(entriesOf(target), QStringList {"GAMEDATA"});
        QCOMPARE(decompressSavePs3(readWholeFile(target + "/GAMEDATA")), m_fixture->output()->archive().serialize());
        QCOMPARE(answers.seen, QStringList {"World Saved|The world has been saved. Its GAMEDATA file is \""
                                            + QDir::toNativeSeparators(target + "/GAMEDATA") + "\"."});
        QVERIFY(dialog->savedAny());
    }

    // A save chosen to be replaced that the console (or another window)
    // writes after it was chosen stays as that left it: the new save is
    // kept whole beside it, the message names where, and "World Saved" is
    // never shown. Read back by python3.
    void changedMeanwhile_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("save folder") << false;
        QTest::newRow("GAMEDATA file") << true;
    }

    void changedMeanwhile()
    {
        QFETCH(bool, raw);
        const QString root = vxltest::makeTempDir("root");
        const QString existing = raw ? root + "/GAMEDATA" : root + "/" + kFolder0;
        const QString gameData = raw ? existing : existing + "/GAMEDATA";
        QVERIFY(vxltest::writeFile(gameData, "old save"));
        // Same size as before: only the contents tell.
        bool wrote = false;
        const auto consoleWrites = [&] {
            wrote = true;
            QFile out(gameData);
            if (out.open(QIODevice::WriteOnly))
                out.write("new save");
        };
        // Raw: once, at the first staged write; else at every copy.
        setKillPointHookForTesting(vxltest::atStep(raw ? "stage-write" : "worker-start", [&] {
            if (!raw || !wrote)
                consoleWrites();
        }));
        auto dialog = makeDialog();
        FileDialogs::ScriptedAnswers files({raw ? existing : root});
        SmallDialogAnswers answers({0});
        if (raw)
            dialog->saveRawButtonClicked();
        else
            dialog->saveComputerButtonClicked();
        setKillPointHookForTesting({});
        QVERIFY(wrote);

        QVERIFY(!dialog->savedAny());
        for (const QString& seen : answers.seen)
            QVERIFY2(!seen.startsWith("World Saved|"), qPrintable(seen));
        const QString kept = existing + "_VXLunsaved";
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith("ERROR-Save unsuccessful! ")
                     && m_messages.first().contains("was changed by something else")
                     && m_messages.first().contains("kept beside it at \"" + QDir::toNativeSeparators(kept) + "\""),
                 qPrintable(m_messages.first()));
        const auto digest = [](const QByteArray& bytes) {
            return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        };
        const QString converted = digest(compressSavePs3(m_fixture->output()->archive().serialize()));
        const QStringList left = vxltest::pythonDigests(root);
        const QString keptAt = QDir(root).relativeFilePath(kept);
        const QString liveAt = QDir(root).relativeFilePath(gameData);
        QVERIFY2(left.contains(liveAt + " " + digest("new save")), qPrintable(left.join('\n')));
        QVERIFY2(left.contains(keptAt + "/GAMEDATA " + converted), qPrintable(left.join('\n')));
        // Nothing else of the new save went into the save that changed.
        QCOMPARE(left.filter(QRegularExpression("^" + QRegularExpression::escape(liveAt) + "[ /]")).size(), 1);
        if (!raw)
            QCOMPARE(vxltest::pythonDigests(existing), QStringList {"GAMEDATA " + digest("new save")});
        for (const QString& name : kSaveFiles) {
            if (!raw || name == "GAMEDATA")
                QVERIFY2(QFileInfo(kept + "/" + name).isFile(), qPrintable(name));
        }
    }

    // The caller learns from exec() whether anything was saved: the dialog
    // stays open after a save and ends through its title bar.
    void execResult_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved once") << true;
        QTest::newRow("nothing saved") << false;
    }

    void execResult()
    {
        QFETCH(bool, save);
        const QString target = vxltest::makeTempDir("exec");
        ConsoleSaveDialog dialog(nullptr, m_fixture->workspace.get(), Workspace::PS3, "Save PlayStation 3 World",
                                 QString(), false);
        FileDialogs::ScriptedAnswers files({save ? target + "/GAMEDATA" : QString()});
        SmallDialogAnswers answers;
        bool stillOpen = false;
        QObject context;
        vxltest::answerDialog<ConsoleSaveDialog>(&context, [&](ConsoleSaveDialog* d) {
            d->saveRawButtonClicked();
            stillOpen = d->isVisible();
            d->controls.close();
        });
        dialog.setModal(true);
        QCOMPARE(dialog.exec(), save ? 1 : 0);
        QVERIFY(stillOpen);
        QCOMPARE(QFileInfo::exists(target + "/GAMEDATA"), save);
    }

    // A cancelled file dialog writes nothing, not even in the workspace.
    void cancelledFileDialog_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("Save to Computer") << false;
        QTest::newRow("Save GAMEDATA") << true;
    }

    void cancelledFileDialog()
    {
        QFETCH(bool, raw);
        const QStringList workspaceBefore = treeOf(m_fixture->workspace->temporaryPath());
        auto dialog = makeDialog();
        FileDialogs::ScriptedAnswers files; // answers as a cancel
        SmallDialogAnswers answers;
        QTest::mouseClick(raw ? dialog->saveRawButton : dialog->saveComputerButton, Qt::LeftButton);
        QCOMPARE(files.requests.size(), 1);
        QVERIFY(answers.seen.isEmpty());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(entriesOf(m_saveStart).isEmpty());
        QCOMPARE(treeOf(m_fixture->workspace->temporaryPath()), workspaceBefore);
        QVERIFY(!dialog->savedAny());
    }

    // A save that cannot be completed leaves the existing save as it was
    // and never reports success.
    void failedSave_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder where GAMEDATA goes") << false << "ERROR-Save unsuccessful! The save folder could not be put together in "
                                                             "the workspace folder. The debug log has the details.";
        QTest::newRow("file where SAVEDATA goes") << true << "ERROR-Save unsuccessful! The world could not be written to the USB drive!";
    }

    void failedSave()
    {
        QFETCH(bool, usb);
        QFETCH(QString, error);
        const QString root = vxltest::makeTempDir("root");
        if (usb) {
            QVERIFY(vxltest::writeFile(root + "/PS3/SAVEDATA", "not a folder"));
        } else {
            QVERIFY(vxltest::writeFile(root + "/" + kFolder0 + "/GAMEDATA", "old save"));
            QVERIFY(vxltest::writeFile(buildFolder(kFolder0) + "/GAMEDATA/in the way", "x"));
        }
        const QStringList before = treeOf(root);
        auto dialog = makeDialog();
        dialog->driveRoots = [root] { return QStringList {root}; };
        FileDialogs::ScriptedAnswers files({root});
        SmallDialogAnswers answers({0});
        vxltest::LogCapture log;
        if (usb)
            dialog->saveUSBButtonClicked();
        else
            dialog->saveComputerButtonClicked();
        QCOMPARE(treeOf(root), before);
        for (const QString& seen : answers.seen)
            QVERIFY2(!seen.startsWith("World Saved|"), qPrintable(seen));
        QCOMPARE(m_messages, QStringList {error});
        // Where the message points, the file in the way is named.
        if (!usb)
            QVERIFY2(log.contains("A folder is in the way of " + buildFolder(kFolder0) + "/GAMEDATA"),
                     qPrintable(log.lines().join('\n')));
        QVERIFY(!dialog->savedAny());
    }

    // Import: the region of an existing save, taken from its PARAM.SFO.
    void import_data()
    {
        QTest::addColumn<QByteArray>("sfo"); // empty: no PARAM.SFO
        QTest::addColumn<bool>("chooseFile");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("region");

        const QByteArray blus = PS3SaveData::buildParamSfo({}, {}, 0, "Imported", "BLUS31426--240101000000");
        QByteArray badMagic = blus;
        badMagic[0] = 'X';
        QByteArray lowerTitle = blus;
        const int title = dataOffsetOf(blus, "TITLE");
        QVERIFY(title > 0 && blus.at(title) == 'M');
        lowerTitle[title] = 'm';
        const QByteArray unknown = PS3SaveData::buildParamSfo({}, {}, 0, "Imported", "ABCD1");
        const QByteArray markup = PS3SaveData::buildParamSfo({}, {}, 0, "Imported", "AB<b>C</b>\n1");
        const QByteArray noSubTitle = PS3SaveData::buildParamSfo({}, {}, 0, "", "BLUS31426--240101000000");

        QTest::newRow("no PARAM.SFO")
            << QByteArray() << false << false
            << "ERROR-Import unsuccessful! The PARAM.SFO file associated with this world could not be found!" << "2";
        QTest::newRow("bad magic") << badMagic << false << false
                                   << "ERROR-Import unsuccessful! The PARAM.SFO file could not be read or is incomplete!"
                                   << "2";
        QTest::newRow("empty sub-title") << noSubTitle << false << false
                                         << "ERROR-Import unsuccessful! The PARAM.SFO file could not be read or is incomplete!"
                                         << "2";
        QTest::newRow("lower-case title") << lowerTitle << false << false
                                          << "ERROR-Import unsuccessful! The PARAM.SFO file is not valid for a Minecraft world!"
                                          << "2";
        QTest::newRow("unknown region") << unknown << false << false
                                        << "ERROR-Unrecognized region! Please email support and include (ABCD1)" << "2";
        QTest::newRow("markup and control characters")
            << markup << false << false << "ERROR-Unrecognized region! Please email support and include (AB<b>C</b>1)"
            << "2";
        QTest::newRow("BLUS") << blus << false << false << "" << "1";
        QTest::newRow("file inside the save folder") << blus << true << false << "" << "1";
        QTest::newRow("cancelled") << blus << false << true << "" << "2";
    }

    void import()
    {
        QFETCH(QByteArray, sfo);
        QFETCH(bool, chooseFile);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        QFETCH(QString, region);
        AppSettings::instance()->setValue("metadata/ps3/region", "2");
        const QString save = vxltest::makeTempDir("import") + "/BLUS31426--240101000000";
        QVERIFY(vxltest::writeFile(save + "/GAMEDATA", "data"));
        if (!sfo.isEmpty())
            QVERIFY(vxltest::writeFile(save + "/PARAM.SFO", sfo));

        auto dialog = makeDialog();
        const QString chosen = chooseFile ? save + "/GAMEDATA" : save;
        bool shown = false;
        QObject context;
        vxltest::answerDialog<WorldSelectionDialog>(&context, [&](WorldSelectionDialog* d) {
            shown = true;
            QCOMPARE(int(d->platform), int(WorldAccess::PS3));
            QVERIFY(!d->openMode);
            if (cancel) {
                d->controls.close();
                return;
            }
            auto* item = new QStandardItem;
            item->setData(chosen, WorldRole::Path);
            d->selectedItem = item;
            d->openWorldButton_clicked();
        });
        QTest::mouseClick(dialog->inputMetadataButton, Qt::LeftButton);
        QVERIFY(shown);
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList {message});
        QCOMPARE(AppSettings::instance()->value("metadata/ps3/region").toString(), region);
        QCOMPARE(dialog->metadataComboBox->currentIndex(), region.toInt());
        QCOMPARE(dialog->region, region.toLatin1());
    }
};

VXL_TEST_MAIN(TestConsoleSaveDialog)
#include "tst_consolesavedialog.moc"
