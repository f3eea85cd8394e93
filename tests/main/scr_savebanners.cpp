#include "screenshot.h"
#include "testzip.h"
#include "../converter/ps3savefixture.h"
#include "../converter/scriptedrun.h"
#include "modalanswer.h"
#include "savesteps.h"
#include "prunerinwindow.h"
#include "app/startwidget.h"
#include "app/workspacewidget.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "converter/consolesavedialog.h"
#include "converter/converterwidget.h"
#include "converter/converterworkspace.h"
#include "converter/step4widget.h"
#include "editor/editorwidget.h"
#include "editor/editorworkspace.h"
#include "editor/nbteditormodule.h"
#include "widgets/filedialogs.h"
#include "main/mainwindow.h"
#include "maps/worldview2d.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "pruner/prunerwidget.h"
#include "pruner/prunerworkspace.h"
#include "render/renderingengine.h"
#include "services/appsettings.h"
#include "platform/notifs.h"
#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "save/wholefile.h"
#include "services/workingdirectory.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/notificationwidget.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/smalldialog.h"
#include "widgets/workspace.h"
#include "world/consoleworld.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>

#include <sys/stat.h>

// Its own namespace: it is compiled in one unit with other test files.
namespace scr_savebanners {

// What the saves tell the user when their safety steps get in the way, on
// the pages where it happens, at the smallest window and at 1366 x 768:
// the lock that cannot be made (pruner, converter), a world opened while the
// game has it open (pruner), the world changed by something
// else while open here (pruner: the save is kept as "<name>_VXLunsaved"; a
// Bedrock world the editor uses in place: nothing is written), the console
// save chosen as the converter's output written after it was chosen,
// the earlier save that cannot be finished (editor, at the open), the copy
// an unfinished save left (pruner: offered in a question) and an older
// complete copy (pruner: named, not offered). Each banner and question lies
// inside the window and shows its whole text.
// Screenshots: savebanners_<case>_{smallest,1366}.png and
// savebanners_<case>_question.png.

namespace {

QRect areaOf(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A gzipped level.dat with the world's name.
QByteArray levelNamed(const QString& name)
{
    TagCompound root("");
    auto* data = new TagCompound("Data");
    data->addChild(new TagString("LevelName", name.toUtf8()));
    data->addChild(new TagInt("SpawnX", 0));
    data->addChild(new TagInt("SpawnZ", 0));
    root.addChild(data);
    return gCompress(NBTParser(false).serialize(&root));
}

// A Java Edition world "<name>" in a folder of its own, deep enough that its
// paths are as long as a user's.
QString javaWorld(const QString& name)
{
    const QString folder = vxltest::makeTempDir(QStringLiteral("saves")) + QStringLiteral("/.minecraft/saves/") + name;
    vxltest::writeFile(folder + QStringLiteral("/level.dat"), levelNamed(name));
    QDir().mkpath(folder + QStringLiteral("/region"));
    return folder;
}

// Whether every label of `widget` that shows text has the room its text
// asks for.
QString cutLabel(QWidget* widget)
{
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const bool wide = label->wordWrap() || label->width() >= label->sizeHint().width();
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        // A part no line may break (a long word) is cut at the label's edge.
        const int drawn = label->fontMetrics()
                              .boundingRect(QRect(0, 0, label->contentsRect().width(), QWIDGETSIZE_MAX),
                                            Qt::TextWordWrap, label->text())
                              .width();
        if (!wide || label->height() < needed || (label->wordWrap() && drawn > label->contentsRect().width()))
            return label->text();
    }
    return QString();
}

} // namespace

class ScrSaveBanners : public QObject
{
    Q_OBJECT

    QPointer<MainWindow> w;
    QStringList m_messages;

    // The banners at the smallest window and at 1366 x 768: inside the
    // window, nothing of their text cut.
    void shootBanners(const QString& name)
    {
        QTRY_VERIFY(!w->notificationWidget->banners().isEmpty());
        const QSize smallest = w->minimumSizeHint().expandedTo(w->minimumSize());
        for (const auto& size : {qMakePair(QStringLiteral("smallest"), smallest),
                                 qMakePair(QStringLiteral("1366"), QSize(1366, 768))}) {
            w->resize(size.second);
            QTRY_COMPARE(w->size(), size.second);
            QTest::qWait(150);
            vxlshot::save(w->grab().toImage(), QStringLiteral("savebanners_%1_%2").arg(name, size.first));
            const QList<QWidget*> banners = w->notificationWidget->banners();
            QVERIFY(!banners.isEmpty());
            for (QWidget* banner : banners) {
                if (!banner->isVisible())
                    continue;
                QVERIFY2(w->rect().contains(areaOf(banner, w)), qPrintable(name + QStringLiteral(" ") + size.first));
                const QString cut = cutLabel(banner);
                QVERIFY2(cut.isEmpty(), qPrintable(size.first + QStringLiteral(": cut: ") + cut));
            }
        }
        w->resize(1000, 700);
        // The next case starts without these banners.
        QTRY_VERIFY_WITH_TIMEOUT(w->notificationWidget->banners().isEmpty(), 60000);
    }

    // The converter's finished page for `world` converted to the edition
    // `output` (a run that writes only a level.dat named as the world), in
    // save mode; null when it did not get there.
    Step4Widget* convertedOnThePage(const QString& world, int output, const QString& version)
    {
        ConversionRun::setFactoryForTesting([](WorldAccess*, WorldAccess* out, const VersionInfo&,
                                               const ConversionOptions&) {
            out->writeFile(QStringLiteral("level.dat"), gUncompress(levelNamed(QStringLiteral("Lighthouse"))), true);
            return new ScriptedRun([](ScriptedRun* run) {
                emit run->setProgressMaximum(1024);
                emit run->updateProgress("Converted 1 Chunk", 1024);
                run->count = 1;
                run->end(ErrorStatus(1, QString()));
            });
        });
        w->tabButtonConverter->click();
        Step4Widget* step4 = w->converterWidget->step4;
        w->converterWidget->stackedWidget->setCurrentIndex(3, true);
        w->converterWidget->currentStep = 3;
        // Not the page of a case before.
        step4->reset();
        step4->setConversionRequest(0, world, output, version, ConversionOptions());
        const bool started = QTest::qWaitFor([step4] { return step4->startButton->isVisible(); }, 5000);
        if (started)
            QTest::mouseClick(step4->startButton, Qt::LeftButton);
        const bool finished =
            started && QTest::qWaitFor([step4] { return step4->workspace && step4->workspace->inSaveMode; }, 60000);
        ConversionRun::setFactoryForTesting({});
        return finished ? step4 : nullptr;
    }

    // `world` opened in the editor with its world settings shown: the page
    // of its level.dat, or null.
    NBTEditorModule* levelPageInTheEditor(Workspace::Platform platform, const QString& world)
    {
        w->tabButtonEditor->click();
        w->editorWidget->addNewWorkspace(platform, world);
        EditorWorkspace* ws = w->editorWidget->editorWorkspaceAt(w->editorWidget->workspaceCount() - 1);
        if (!ws || !ws->world)
            return nullptr;
        QTest::mouseClick(ws->worldSettingsButton, Qt::LeftButton);
        for (OpenedFile* record : qAsConst(ws->openedFiles)) {
            if (record->path == QStringLiteral("level.dat"))
                return record->page;
        }
        return nullptr;
    }

    PrunerWorkspace* openInPruner(const QString& world) { return vxltest::openInPruner(w, world); }

    void closePrunerWorkspaces()
    {
        while (w->prunerWidget->workspaceCount() > 0)
            emit w->prunerWidget->viewAt(0)->closeWorkspaceEvent();
    }

    // The last message posted that holds `text`.
    QString posted(const QString& text) const
    {
        for (int i = m_messages.size() - 1; i >= 0; --i) {
            if (m_messages.at(i).contains(text))
                return m_messages.at(i);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        addApplicationFonts();
        registerConversionEngineMetaTypes();
        AppSettings* settings = AppSettings::instance();
        settings->setValue(QStringLiteral("config/showDebugLog"), false);
        settings->setValue(QStringLiteral("config/rememberGeometry"), false);
        settings->setValue(QStringLiteral("editor/general/copyJava"), false);
        settings->setValue(QStringLiteral("pruner/general/copyJava"), true);
        settings->sync();
        // The block database in the working folder, as the program's start
        // installs it.
        setupWorkingDirectory();
        QCOMPARE(BlockDatabaseInstaller::install(BlockDatabase::databasePath()), BlockDatabaseInstaller::Installed);
        connect(Notifs::instance(), &Notifs::msgReceived, this, [this](const QString& m) { m_messages << m; });
        w = new MainWindow();
        w->move(0, 0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE_WITH_TIMEOUT(w->startWidget->stack()->currentIndex(), 1, 60000);
        w->handleTabChosen(3);
    }

    // Each case reads only what it made be said.
    void init() { m_messages.clear(); }

    void cleanupTestCase()
    {
        delete w;
        delete BlockDatabase::instance()->renderingEngine;
        BlockDatabase::instance()->renderingEngine = nullptr;
    }

    static void release(QProcess* holder)
    {
        holder->closeWriteChannel();
        holder->waitForFinished(30000);
        delete holder;
    }

    // The game has the world open: Save says so, and that nothing was
    // changed.
    void gameHasTheWorldOpen()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        PrunerWorkspace* ws = openInPruner(world);
        QVERIFY(ws && ws->hasWorld());
        QProcess* game = vxltest::holdLock(world + QStringLiteral("/session.lock"));
        QVERIFY(game);
        QTest::mouseClick(w->prunerWidget->viewAt(0)->saveButton, Qt::LeftButton);
        release(game);
        const QString said = posted(QStringLiteral("open in the game"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY2(said.contains(QStringLiteral("Nothing was changed")), qPrintable(said));
        shootBanners(QStringLiteral("lock"));
        closePrunerWorkspaces();
    }

    // A world the game has open opens all the same: the banner at the open
    // says that nothing done to it can be saved meanwhile, not that the
    // open is to be tried again.
    void openWhileTheGamePlays()
    {
        const QString world = javaWorld(QStringLiteral("Harbour"));
        QProcess* game = vxltest::holdLock(world + QStringLiteral("/session.lock"));
        QVERIFY(game);
        PrunerWorkspace* ws = openInPruner(world);
        QVERIFY(ws && ws->hasWorld());
        const QString said = posted(QStringLiteral("open in the game"));
        QVERIFY2(said.contains(QStringLiteral("nothing done to it here can be saved")) && !said.contains("try again"),
                 qPrintable(m_messages.join(QLatin1Char('\n'))));
        shootBanners(QStringLiteral("openheld"));
        release(game);
        closePrunerWorkspaces();
    }

    // The converter's Save World says so when another window holds the lock
    // of the place chosen, on its finished page.
    void lockHeldOnTheConverter()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        Step4Widget* step4 = convertedOnThePage(world, 0, QStringLiteral("1.16.5"));
        QVERIFY(step4);

        // A world not made yet is locked through the folder that will hold it.
        QProcess* other = vxltest::holdLock(QFileInfo(world).path(), false);
        QVERIFY(other);
        {
            FileDialogs::ScriptedAnswers answers({QFileInfo(world).path() + QStringLiteral("/Converted")});
            QTest::mouseClick(step4->workspace->saveButton, Qt::LeftButton);
        }
        release(other);
        const QString said = posted(QStringLiteral("Another window is saving"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")) && said.contains(QStringLiteral("Nothing was changed")),
                 qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY2(!posted(QStringLiteral("could not be written")).size(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(QFileInfo(world).path() + QStringLiteral("/Converted")));
        shootBanners(QStringLiteral("lock_converter"));
        w->tabButtonPruner->click();
    }

    // The game wrote the world while it was open here: the save leaves the
    // world as the game left it and keeps what was saved here beside it.
    void worldChangedWhileOpen()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        PrunerWorkspace* ws = openInPruner(world);
        QVERIFY(ws && ws->hasWorld());
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), levelNamed(QStringLiteral("Played since"))));
        QTest::mouseClick(w->prunerWidget->viewAt(0)->saveButton, Qt::LeftButton);
        const QString said = posted(QStringLiteral("_VXLunsaved"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(world + QStringLiteral("_VXLunsaved")).isDir());
        shootBanners(QStringLiteral("changed"));
        closePrunerWorkspaces();
    }

    // The game wrote the world while the editor had it open in place: the
    // save leaves the game's level.dat and keeps the page's beside it.
    void worldChangedWhileOpenInTheEditor()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        NBTEditorModule* page = levelPageInTheEditor(Workspace::Java, world);
        QVERIFY(page);
        auto* data = static_cast<TagCompound*>(page->rootTag());
        QVERIFY(data->contains("Data", Tag::COMPOUND));
        data = static_cast<TagCompound*>(data->lastFound);
        QVERIFY(data->contains("LevelName", Tag::STRING));
        page->nbtTreeView_tagEdited(data->lastFound, new TagString("LevelName", "Named here"));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), levelNamed(QStringLiteral("Played since"))));
        QTest::mouseClick(w->editorWidget->viewAt(w->editorWidget->workspaceCount() - 1)->saveButton,
                          Qt::LeftButton);
        const QString said = posted(QStringLiteral("_VXLunsaved"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(world + QStringLiteral("_VXLunsaved/level.dat")).isFile());
        shootBanners(QStringLiteral("changedinplace"));
        page->markSaved();
        while (w->editorWidget->workspaceCount() > 0)
            emit w->editorWidget->viewAt(0)->closeWorkspaceEvent();
    }

    // An Xbox 360 save written by something else while the editor had it
    // open: the save leaves it and keeps the page's save beside it.
    void consoleSaveChangedWhileOpenInTheEditor()
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("console"));
        const QString save = folder + QStringLiteral("/Island.dat");
        {
            ConsoleWorld made(folder, WorldAccess::X360, true);
            QVERIFY(made.writeFile(QStringLiteral("level.dat"), gUncompress(levelNamed(QStringLiteral("Island"))),
                                   true));
            QVERIFY(made.writeSave(save));
        }
        w->tabButtonEditor->click();
        w->editorWidget->addNewWorkspace(Workspace::X360, save);
        EditorWorkspace* ws = w->editorWidget->editorWorkspaceAt(w->editorWidget->workspaceCount() - 1);
        QVERIFY(ws && ws->world);
        QTest::mouseClick(ws->worldSettingsButton, Qt::LeftButton);
        QVERIFY(!ws->openedFiles.isEmpty());
        NBTEditorModule* page = ws->openedFiles.first()->page;
        auto* data = static_cast<TagCompound*>(page->rootTag());
        QVERIFY(data->contains("Data", Tag::COMPOUND));
        data = static_cast<TagCompound*>(data->lastFound);
        QVERIFY(data->contains("LevelName", Tag::STRING));
        page->nbtTreeView_tagEdited(data->lastFound, new TagString("LevelName", "Named here"));
        const QByteArray outside = readWholeFile(save).replace("Island", "Played");
        QVERIFY(vxltest::writeFile(save, outside + QByteArray("by the console")));
        QTest::mouseClick(w->editorWidget->viewAt(w->editorWidget->workspaceCount() - 1)->saveButton,
                          Qt::LeftButton);
        const QString said = posted(QStringLiteral("_VXLunsaved"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(save + QStringLiteral("_VXLunsaved/Island.dat")).isFile());
        QCOMPARE(readWholeFile(save), outside + QByteArray("by the console"));
        shootBanners(QStringLiteral("consolechanged"));
        // Closed without the question about what is not saved.
        page->markSaved();
        ws->worldChanged = false;
        while (w->editorWidget->workspaceCount() > 0)
            emit w->editorWidget->viewAt(0)->closeWorkspaceEvent();
    }

    // The Xbox 360 save chosen as the converter's output is written by the
    // console after it was chosen: it stays, and the converted save is kept
    // beside it, on the finished page.
    void consoleOutputChangedOnTheConverter()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        Step4Widget* step4 = convertedOnThePage(world, 2, QStringLiteral("TU73 (Latest)"));
        QVERIFY(step4);

        const QString save = vxltest::makeTempDir(QStringLiteral("x360")) + QStringLiteral("/savegame.dat");
        QVERIFY(vxltest::writeFile(save, QByteArray("the save on the console")));
        bool wrote = false;
        setKillPointHookForTesting([&](const char* step, const QString&) {
            if (!wrote && qstrcmp(step, "stage-write") == 0) {
                wrote = true;
                QFile out(save);
                if (out.open(QIODevice::WriteOnly))
                    out.write("the console saved it");
            }
            return 0;
        });
        {
            FileDialogs::ScriptedAnswers answers({save});
            QTest::mouseClick(step4->workspace->saveButton, Qt::LeftButton);
        }
        setKillPointHookForTesting({});
        QVERIFY(wrote);
        const QString said = posted(QStringLiteral("_VXLunsaved"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(!posted(QStringLiteral("has been saved")).size());
        QVERIFY(QFileInfo(save + QStringLiteral("_VXLunsaved/savegame.dat")).isFile());
        shootBanners(QStringLiteral("consoleoutput_converter"));
        w->tabButtonPruner->click();
    }

    // A Bedrock world the editor uses in place, whose level.dat the game
    // wrote meanwhile: nothing is written, and the page stays unsaved.
    void bedrockInPlaceChangedInTheEditor()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("bedrock")) + QStringLiteral("/Lighthouse");
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), world, &why), qPrintable(why));
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyBedrock"), false);
        NBTEditorModule* page = levelPageInTheEditor(Workspace::Bedrock, world);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyBedrock"), true);
        QVERIFY(page);
        EditorWorkspace* ws = w->editorWidget->editorWorkspaceAt(w->editorWidget->workspaceCount() - 1);
        QCOMPARE(ws->worldPath(), world);
        auto* root = static_cast<TagCompound*>(page->rootTag());
        QVERIFY(root->contains("LevelName", Tag::STRING));
        page->nbtTreeView_tagEdited(root->lastFound, new TagString("LevelName", "Named here"));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/levelname.txt"), QByteArray("Played since")));
        QTest::mouseClick(w->editorWidget->viewAt(w->editorWidget->workspaceCount() - 1)->saveButton,
                          Qt::LeftButton);
        const QString said = posted(QStringLiteral("was changed by something else"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")) && said.contains(QStringLiteral("Nothing was written")),
                 qPrintable(m_messages.join(QLatin1Char('\n'))));
        shootBanners(QStringLiteral("bedrockinplace"));
        page->markSaved();
        ws->worldChanged = false;
        while (w->editorWidget->workspaceCount() > 0)
            emit w->editorWidget->viewAt(0)->closeWorkspaceEvent();
    }

    // An earlier in-place save whose last rename keeps failing: the editor
    // says so when the world is opened, with the file and the reason.
    void journalThatCannotBeFinished()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/.level.dat.part-T1"), levelNamed(QStringLiteral("New"))));
        const QString name = QFileInfo(world).fileName();
        const QStringList rename {name + QStringLiteral("/.level.dat.part-T1"), name + QStringLiteral("/level.dat"),
                                  SaveLeftovers::targetState(world + "/level.dat"), QStringLiteral("-"),
                                  SaveJournal::dataState(levelNamed(QStringLiteral("New")))};
        QVERIFY(SaveJournal::add(world, {QStringLiteral("rename"), rename}));
        setKillPointHookForTesting(vxltest::failAt({"tidy-rename"}, EBUSY, "level.dat"));
        w->tabButtonEditor->click();
        w->editorWidget->addNewWorkspace(Workspace::Java, world);
        setKillPointHookForTesting({});
        const QString said = posted(QStringLiteral("could not be finished"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-")), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY2(said.contains(QStringLiteral("level.dat")), qPrintable(said));
        shootBanners(QStringLiteral("journal"));
        while (w->editorWidget->workspaceCount() > 0)
            emit w->editorWidget->viewAt(0)->closeWorkspaceEvent();
    }

    // A copy that a save did not finish is offered in a question, which
    // shows its whole path; answered No, the world opens as it is and the
    // copy stays.
    void unfinishedCopyIsOffered()
    {
        const QString world = javaWorld(QStringLiteral("Lighthouse"));
        const QString copy = world + QStringLiteral("_VXLbackup2");
        QVERIFY(vxltest::writeFile(copy + QStringLiteral("/level.dat"), levelNamed(QStringLiteral("Saved"))));
        QVERIFY(SaveLeftovers::markComplete(copy));
        QString asked;
        QString cut = QStringLiteral("not asked");
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&](SmallDialog* d) {
            asked = d->messageLabel->text();
            cut = cutLabel(d);
            vxlshot::save(d->grab().toImage(), QStringLiteral("savebanners_unfinished_question"));
            d->button2->click(); // No
        });
        PrunerWorkspace* ws = openInPruner(world);
        QVERIFY(ws && ws->hasWorld());
        QVERIFY2(asked.contains(copy), qPrintable(asked));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut: ") + cut));
        QVERIFY(QFileInfo(copy).isDir());
        shootBanners(QStringLiteral("unfinished"));
        closePrunerWorkspaces();
    }

    // An older complete copy is named, not offered.
    void olderCopyIsNamed()
    {
        const QString world = javaWorld(QStringLiteral("Harbour"));
        const QString older = QFileInfo(world).path() + QStringLiteral("/.Harbour.old-0123456789ab");
        QVERIFY(vxltest::writeFile(older + QStringLiteral("/level.dat"), levelNamed(QStringLiteral("Older"))));
        int questions = 0;
        QObject context;
        vxltest::answerDialog<SmallDialog>(&context, [&questions](SmallDialog* d) {
            ++questions;
            d->reject();
        });
        PrunerWorkspace* ws = openInPruner(world);
        QVERIFY(ws && ws->hasWorld());
        const QString said = posted(QStringLiteral("left a world folder beside it"));
        QVERIFY2(said.startsWith(QStringLiteral("SUCCESS-")) && said.contains(older),
                 qPrintable(m_messages.join(QLatin1Char('\n'))));
        // Its name begins with a dot: the user is told to look for a hidden folder.
        QVERIFY2(said.contains(QStringLiteral("hidden folder")), qPrintable(said));
        QCOMPARE(questions, 0);
        shootBanners(QStringLiteral("older"));
        closePrunerWorkspaces();
    }

    // "Save to USB" with no PlayStation 3 drive, the save dialog at the top
    // of the screen and at its bottom: the error shows once on the screen
    // (beside the dialog, none behind it in the window), whole inside the
    // screen's available area and clear of the dialog where the screen has
    // the room (savebanners_ps3usb_<place>.png).
    void ps3UsbBannerShowsOnce_data()
    {
        QTest::addColumn<bool>("atTop");
        QTest::newRow("top") << true;
        QTest::newRow("bottom") << false;
    }

    void ps3UsbBannerShowsOnce()
    {
        QFETCH(bool, atTop);
        QTRY_VERIFY_WITH_TIMEOUT(w->notificationWidget->banners().isEmpty(), 60000);
        Ps3SaveFixture fixture;
        QVERIFY(fixture.ready);
        ConsoleSaveDialog dialog(w, fixture.workspace.get(), Workspace::PS3, QStringLiteral("Save PlayStation 3 World"),
                                 QString(), false);
        dialog.driveRoots = [] { return QStringList(); };
        dialog.setWindowModality(Qt::ApplicationModal);
        const QRect available = w->windowHandle()->screen()->availableGeometry();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.move(available.left() + (available.width() - dialog.width()) / 2,
                    atTop ? available.top() : available.bottom() + 1 - dialog.height());
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(&dialog));
        QTest::mouseClick(dialog.saveUSBButton, Qt::LeftButton);
        const QString text = QStringLiteral(
            "Save unsuccessful! No valid PS3 formatted USB drive was located! No drive is mounted to look on.");
        QCOMPARE(posted(text), QStringLiteral("ERROR-") + text);

        // Every banner with the text that the screen shows.
        QList<QWidget*> shown;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != QLatin1String("modalNotification"))
                continue; // the window's banners are counted below
            auto* label = top->findChild<QLabel*>(QStringLiteral("notificationText"));
            if (top->isVisible() && label && label->text() == text)
                shown << top;
        }
        for (QWidget* banner : w->notificationWidget->banners()) {
            auto* label = banner->findChild<QLabel*>(QStringLiteral("notificationText"));
            if (banner->isVisible() && label && label->text() == text)
                shown << banner;
        }
        QCOMPARE(shown.size(), 1);
        QWidget* banner = shown.first();
        QVERIFY(QTest::qWaitForWindowExposed(banner));
        const QRect area(banner->mapToGlobal(QPoint(0, 0)), banner->size());
        const QRect dialogArea(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());
        const QString where = QStringLiteral("banner %1,%2 %3x%4, dialog %5,%6 %7x%8, screen %9x%10")
                                  .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())
                                  .arg(dialogArea.x()).arg(dialogArea.y()).arg(dialogArea.width())
                                  .arg(dialogArea.height()).arg(available.width()).arg(available.height());
        QVERIFY2(available.contains(area), qPrintable(where));
        const bool room = dialogArea.bottom() + area.height() + 10 < available.bottom()
                          || dialogArea.top() - area.height() - 10 >= available.top();
        if (room)
            QVERIFY2(!area.intersects(dialogArea), qPrintable(where));
        QVERIFY2(cutLabel(banner).isEmpty(), qPrintable(where));
        QTest::qWait(100);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        vxlshot::save(screen, QStringLiteral("savebanners_ps3usb_") + QString::fromLatin1(QTest::currentDataTag()));
        // The error's own pixels are where the banner is: it is drawn, not hidden behind the dialog.
        auto* box = banner->findChild<QWidget*>(QStringLiteral("notificationBox"));
        QVERIFY(box);
        const QPoint inside = box->mapToGlobal(QPoint(6, box->height() / 2));
        QCOMPARE(QColor(screen.pixel(inside)), QColor(QStringLiteral("#c54942")));
        banner->close();
        dialog.close();
    }

    // A GAMEDATA file chosen to be replaced that the console wrote after it
    // was chosen: the banner over the PlayStation 3 dialog says the file
    // stays and where the new one is kept.
    void ps3GameDataChangedMeanwhile()
    {
        QTRY_VERIFY_WITH_TIMEOUT(w->notificationWidget->banners().isEmpty(), 60000);
        Ps3SaveFixture fixture;
        QVERIFY(fixture.ready);
        const QString file = vxltest::makeTempDir(QStringLiteral("ps3raw")) + QStringLiteral("/GAMEDATA");
        QVERIFY(vxltest::writeFile(file, QByteArray("the save on the console")));
        ConsoleSaveDialog dialog(w, fixture.workspace.get(), Workspace::PS3, QStringLiteral("Save PlayStation 3 World"),
                                 QString(), false);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        bool wrote = false;
        setKillPointHookForTesting([&](const char* step, const QString&) {
            if (!wrote && qstrcmp(step, "stage-write") == 0) {
                wrote = true;
                QFile out(file);
                if (out.open(QIODevice::WriteOnly))
                    out.write("the console saved it");
            }
            return 0;
        });
        {
            FileDialogs::ScriptedAnswers answers({file});
            QTest::mouseClick(dialog.saveRawButton, Qt::LeftButton);
        }
        setKillPointHookForTesting({});
        QVERIFY(wrote);
        QVERIFY(!dialog.savedAny());
        const QString said = posted(QStringLiteral("_VXLunsaved"));
        QVERIFY2(said.startsWith(QStringLiteral("ERROR-Save unsuccessful!")), qPrintable(m_messages.join('\n')));
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* label = top->findChild<QLabel*>(QStringLiteral("notificationText"));
            if (top->objectName() == QLatin1String("modalNotification") && top->isVisible() && label
                && label->text().contains(QStringLiteral("_VXLunsaved")))
                shown = top;
        }
        for (QWidget* banner : w->notificationWidget->banners()) {
            auto* label = banner->findChild<QLabel*>(QStringLiteral("notificationText"));
            if (banner->isVisible() && label && label->text().contains(QStringLiteral("_VXLunsaved")))
                shown = banner;
        }
        QVERIFY(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect available = w->windowHandle()->screen()->availableGeometry();
        QVERIFY(available.contains(QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size())));
        QVERIFY2(cutLabel(shown).isEmpty(), qPrintable(cutLabel(shown)));
        QTest::qWait(100);
        vxlshot::save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                      QStringLiteral("savebanners_ps3gamedata_changed"));
        shown->close();
        dialog.close();
    }
};

} // namespace scr_savebanners

VXL_TEST_MAIN(scr_savebanners::ScrSaveBanners)
#include "scr_savebanners.moc"
