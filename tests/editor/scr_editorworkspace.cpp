#include "savesteps.h"
#include "screenshot.h"
#include "testzip.h"

#include "app/workspacewidget.h"
#include "editor/editorworkspace.h"
#include "editor/nbteditormodule.h"
#include "nbt/tagstring.h"
#include "save/wholefile.h"
#include "services/appsettings.h"
#include "widgets/appfonts.h"
#include "widgets/closeabletabwidget.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"
#include "widgets/waitdialog.h"

#include <QApplication>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QtEndian>

// The editor with the game's Java Edition world open: module buttons and
// file list in the sidebar, level.dat and a chunk open in two tabs, the
// chunk's tab current; and the same world saved through its working copy,
// with the wait dialog of the copy-back.
class ScreenshotEditorWorkspace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), vxltest::makeTempDir());
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), false);
    }

    void worldWithChunkTab()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("java"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), world, &why), qPrintable(why));

        // The first chunk that region/r.0.0.mca holds, from its header.
        const QByteArray header = readWholeFile(world + QStringLiteral("/region/r.0.0.mca")).left(4096);
        int index = -1;
        for (int i = 0; i < 1024 && index < 0; ++i) {
            if (qFromBigEndian<quint32>(header.constData() + 4 * i) != 0)
                index = i;
        }
        QVERIFY(index >= 0);
        const QString chunk = QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(index % 32).arg(index / 32);

        WorkspaceWidget view(true, true, nullptr);
        view.resize(1100, 700);
        EditorWorkspace ws(&view, world, Workspace::Java);
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        ws.openWorldFile(chunk, QString(), 128);
        QCOMPARE(ws.tabs->count(), 2);
        QCOMPARE(ws.tabs->tabText(1), QStringLiteral("Chunk %1, %2 (region)").arg(index % 32).arg(index / 32));
        QCOMPARE(ws.openedFiles.at(1)->steps, QStringList {QStringLiteral("zlib")});
        QCOMPARE(view.moduleStack->currentWidget(), ws.tabs->parentWidget());

        const QImage shot = vxlshot::capture(view);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("editorworkspace_java_chunk"));

        // The current tab is white on the module background; the other tab
        // grey-blue on the darker tab colour.
        const QRect current = ws.tabs->tabBar()->tabRect(1);
        const QRect other = ws.tabs->tabBar()->tabRect(0);
        const QPoint currentBg = ws.tabs->tabBar()->mapTo(&view, current.topLeft() + QPoint(current.width() - 4, 8));
        const QPoint otherBg = ws.tabs->tabBar()->mapTo(&view, other.topLeft() + QPoint(other.width() - 4, 8));
        QCOMPARE(QColor(shot.pixel(currentBg)).name(), QStringLiteral("#1d2128"));
        QCOMPARE(QColor(shot.pixel(otherBg)).name(), QStringLiteral("#232830"));
        const QRect currentText(ws.tabs->tabBar()->mapTo(&view, current.topLeft()), current.size());
        QVERIFY(vxlshot::brightest(shot, currentText) > 200);
        // The module buttons' labels are drawn in their light tint.
        CustomButton* locator = ws.chunkLocatorButton;
        const QRect label(locator->mapTo(&view, QPoint(locator->width() / 3, 0)),
                          QSize(locator->width() / 2, locator->height()));
        qInfo("module button label brightness %d", vxlshot::brightest(shot, label));
        QVERIFY(vxlshot::brightest(shot, label) > 150);
    }
    // Saving a world used through a working copy: the wait dialog over the
    // copy-back, then the workspace with its tabs no longer marked.
    void savingWorldCopy()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString world = vxltest::makeTempDir(QStringLiteral("javasave"));
        QString why;
        QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), world, &why), qPrintable(why));
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), true);
        WorkspaceWidget view(true, true, nullptr);
        view.resize(1100, 700);
        EditorWorkspace ws(&view, world, Workspace::Java);
        AppSettings::instance()->setValue(QStringLiteral("editor/general/copyJava"), false);
        QVERIFY(ws.world);
        QTest::mouseClick(ws.worldSettingsButton, Qt::LeftButton);
        NBTEditorModule* page = ws.openedFiles.first()->page;
        Tag* name = nullptr;
        for (Tag* t = page->rootTag(); t && !name;) {
            Tag* next = nullptr;
            for (const QSharedPointer<Tag>& c : t->children) {
                if (c->getName() == "LevelName")
                    name = c.data();
                else if (c->getName() == "Data")
                    next = c.data();
            }
            t = next;
        }
        QVERIFY(name);
        page->nbtTreeView_tagEdited(name, new TagString("LevelName", "Saved From The Editor"));
        QVERIFY(page->property("changeMade").toBool());
        QVERIFY(vxlshot::capture(view).width() > 0);

        // The copy is held until the dialog has been looked at.
        QSemaphore release;
        setKillPointHookForTesting(vxltest::atStep("worker-start", [&release] { release.acquire(); }));
        QImage dialogShot;
        QString dialogText;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* wait = qobject_cast<WaitDialog*>(QApplication::activeModalWidget());
            if (!wait || wait->windowOpacity() < 1.0)
                return;
            poll.stop();
            dialogText = wait->textLabel->text();
            dialogShot = vxlshot::capture(*wait);
            release.release();
        });
        poll.start();
        QTimer::singleShot(20000, [&] { release.release(); }); // never hang
        const bool saved = ws.save();
        setKillPointHookForTesting({});
        QVERIFY(saved);
        QCOMPARE(dialogText, QStringLiteral("Saving world files"));
        QVERIFY(!dialogShot.isNull());
        vxlshot::save(dialogShot, QStringLiteral("editorworkspace_saving_world_files"));

        const QImage after = vxlshot::capture(view);
        vxlshot::save(after, QStringLiteral("editorworkspace_saved"));
        QVERIFY(!page->property("changeMade").toBool());
        QVERIFY(page->undoStack()->isClean());
    }
};

VXL_TEST_MAIN(ScreenshotEditorWorkspace)
#include "scr_editorworkspace.moc"
