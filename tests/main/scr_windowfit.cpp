#include "screenshot.h"
#include "fakewindowmanager.h"
#include "../converter/javalevelfixture.h"
#include "../converter/scriptedrun.h"
#include "app/debugwidget.h"
#include "app/startwidget.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "converter/converterwidget.h"
#include "converter/converterworkspace.h"
#include "converter/step4widget.h"
#include "main/mainwindow.h"
#include "render/renderingengine.h"
#include "services/appsettings.h"
#include "services/workingdirectory.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customprogressbar.h"
#include "widgets/dpilabel.h"
#include "widgets/externalopen.h"
#include "widgets/notificationwidget.h"
#include "widgets/resizeablestackedwidget.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QWheelEvent>

// The converter's finished page, the tallest page of the program, with the
// debug log hidden, below and on the right, on the X screen the test runs
// on (registered three times: 1280 x 800, 1366 x 768 and 1920 x 1080). The
// window never asks for more than the screen holds: at its smallest and
// filling the screen (as maximised) the page scrolls where it must, and the
// wheel brings "Save World" and "Jump To Present" into reach.
// Screenshots: windowfit_<screen>_<log>_{smallest,screen}.png.
//
// Maximised by the window's own button, the window takes the available
// screen, no more, and every page fits it, the finished page with the log
// too: windowfit_<screen>_maximised_<log>_<tab>.png. A stand-in window
// manager does the maximising, as a desktop's would.

namespace {

// Started before the application connects to the display.
FakeWindowManager& windowManager()
{
    static FakeWindowManager manager;
    return manager;
}
const bool s_managed = windowManager().start();

QRect areaOf(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Turns the mouse wheel one notch towards the user over `widget`.
void wheelDown(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// The debug log's three places, as rows: -1 hidden, 0 below, 1 on the right.
void addLogPlacementRows()
{
    QTest::addColumn<int>("log");
    QTest::newRow("log hidden") << -1;
    QTest::newRow("log below") << 0;
    QTest::newRow("log on the right") << 1;
}

} // namespace

class ScrWindowFit : public QObject
{
    Q_OBJECT

    // Whether the pages' view lies inside the window and, where the log
    // shows (`log` 0 below, 1 on the right), the log too, apart from the
    // view: the layout once it has followed the window's size.
    bool laidOut(int log) const
    {
        const QRect window = w->rect();
        const QRect view = areaOf(w->pagesScroll->viewport(), w);
        if (!window.contains(view))
            return false;
        if (log < 0)
            return true;
        const QRect logArea = areaOf(w->debugWidget, w);
        return window.contains(logArea) && !logArea.intersects(view);
    }

    QPointer<MainWindow> w;
    QString m_world;

private slots:
    void initTestCase()
    {
        addApplicationFonts();
        registerConversionEngineMetaTypes();
        AppSettings* settings = AppSettings::instance();
        settings->setValue(QStringLiteral("config/defaultTab"), 0);
        settings->setValue(QStringLiteral("config/showDebugLog"), false);
        settings->setValue(QStringLiteral("config/rememberGeometry"), false);
        settings->setValue(QStringLiteral("converter/general/copyJava"), false);
        settings->sync();

        // The block database in the working folder, as the program's start
        // installs it.
        setupWorkingDirectory();
        QCOMPARE(BlockDatabaseInstaller::install(BlockDatabase::databasePath()), BlockDatabaseInstaller::Installed);

        m_world = vxltest::makeTempDir("java");
        QVERIFY(vxltest::writeFile(m_world + "/level.dat", vxltest::javaLevelWithSpawn(500, -300)));
        // A finished Java 1.20.5 to Java 1.16.5 conversion with everything
        // the finished page can say.
        ConversionRun::setFactoryForTesting([](WorldAccess*, WorldAccess*, const VersionInfo&,
                                               const ConversionOptions&) {
            return new ScriptedRun([](ScriptedRun* run) {
                emit run->setProgressMaximum(4096);
                emit run->updateProgress("Converted 2,295 Chunks", 4096);
                emit run->progressUpdate(ConverterWorker::Relighting, QVariant(true));
                emit run->progressUpdate(ConverterWorker::Dimension, QVariant(0));
                emit run->progressUpdate(ConverterWorker::Sections, QVariant(QString("4/4")));
                emit run->progressUpdate(ConverterWorker::ElapsedTime, QVariant(qlonglong(61000)));
                emit run->progressUpdate(ConverterWorker::RamUsage, QVariant(512));
                QByteArray grid(34 * 34, char(12));
                emit run->updateGrid(grid);
                run->count = 2295;
                run->heights = QStringLiteral("The world's blocks reach below y 0, so it was raised by 64 blocks for "
                                              "Java 1.16.5 to hold all of it: what stood at y -64 now stands at y 0.");
                run->standIns = ConverterWorker::standInsText(
                    {{"blocks", "minecraft:amethyst_block", "minecraft:purple_wool"},
                     {"blocks", "minecraft:calcite", "minecraft:diorite"},
                     {"blocks", "minecraft:deepslate", "minecraft:stone"},
                     {"blocks", "minecraft:tuff", "minecraft:andesite"},
                     {"blocks", "minecraft:copper_ore", "minecraft:iron_ore"}},
                    QStringLiteral("Java 1.16.5"));
                run->leftEntities = {{"minecraft:axolotl", 3}, {"minecraft:glow_squid", 2}};
                run->end(ErrorStatus(1, QString()));
            });
        });
    }

    void cleanupTestCase()
    {
        ConversionRun::setFactoryForTesting({});
        delete w;
        delete BlockDatabase::instance()->renderingEngine;
        BlockDatabase::instance()->renderingEngine = nullptr;
    }

    // The window, its converter page finished by a click on "Start
    // Conversion", kept for every placement of the log.
    void finishTheConversion()
    {
        w = new MainWindow();
        w->move(0, 0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE_WITH_TIMEOUT(w->startWidget->stack()->currentIndex(), 1, 60000);
        w->handleTabChosen(2);
        QTRY_VERIFY(!w->pages->isFading());
        Step4Widget* step4 = w->converterWidget->step4;
        w->converterWidget->stackedWidget->setCurrentIndex(3, true);
        w->converterWidget->currentStep = 3;
        step4->setConversionRequest(0, m_world, 0, QStringLiteral("1.16.5"), ConversionOptions());
        QTRY_VERIFY(step4->startButton->isVisible());
        QTest::mouseClick(step4->startButton, Qt::LeftButton);
        QVERIFY(step4->workspace);
        QTRY_VERIFY(step4->workspace->inSaveMode);
        QVERIFY(step4->workspace->outsideAreaLabel->text().contains(QStringLiteral("raised by 64 blocks")));
        QVERIFY(step4->workspace->outsideAreaLabel->text().contains(QStringLiteral("amethyst_block as purple_wool")));
    }

    void finishedPageFitsTheScreen_data()
    {
        addLogPlacementRows();
    }

    void finishedPageFitsTheScreen()
    {
        QFETCH(int, log);
        QVERIFY(w);
        ConverterWorkspace* ws = w->converterWidget->step4->workspace;
        QVERIFY(ws && ws->inSaveMode);
        AppSettings* settings = AppSettings::instance();
        settings->setValue(QStringLiteral("config/showDebugLog"), log >= 0);
        settings->setValue(QStringLiteral("config/debugLogPosition"), qMax(0, log));
        w->updateDebugLog();
        QCOMPARE(w->debugWidget->isVisible(), log >= 0);

        const QSize screen = w->windowHandle()->screen()->availableGeometry().size();
        const QString where = log < 0 ? QStringLiteral("hidden") : log == 0 ? QStringLiteral("below")
                                                                            : QStringLiteral("right");
        const QString prefix = QStringLiteral("windowfit_%1x%2_%3_").arg(screen.width()).arg(screen.height()).arg(where);

        // The least size the finished page gives the window fits the screen.
        const QSize smallest = w->minimumSizeHint().expandedTo(w->minimumSize());
        QVERIFY2(smallest.width() <= screen.width() && smallest.height() <= screen.height(),
                 qPrintable(QStringLiteral("least size %1x%2 on a %3x%4 screen")
                                .arg(smallest.width()).arg(smallest.height()).arg(screen.width())
                                .arg(screen.height())));

        for (const auto& size : {qMakePair(QStringLiteral("smallest"), smallest),
                                 qMakePair(QStringLiteral("screen"), screen)}) {
            w->resize(size.second);
            QTRY_COMPARE(w->size(), size.second);
            QScrollArea* scroll = w->pagesScroll;
            scroll->verticalScrollBar()->setValue(0);
            QTRY_VERIFY(w->isVisible());
            // The window's layout follows its new size through posted
            // events (and the window manager's answer): wait until the view
            // and the log lie inside it, apart, which they then keep.
            QTRY_VERIFY2(laidOut(log), qPrintable(size.first));
            vxlshot::save(w->grab().toImage(), prefix + size.first);
            const QRect view = areaOf(scroll->viewport(), w);
            // The page's parts are whole (never squeezed below what they
            // ask for); what the view does not show is reached by the wheel.
            for (QWidget* part : QList<QWidget*> {ws->statusLabel, ws->outsideAreaLabel, ws->progressBar,
                                                  ws->gridLabel, ws->leftOutLabel, ws->startOverButton,
                                                  ws->saveButton}) {
                QVERIFY2(part->isVisible(), qPrintable(part->objectName()));
                QVERIFY(part->height() >= part->minimumSizeHint().height());
            }
            for (int notch = 0; notch < 40 && !view.contains(areaOf(ws->saveButton, w)); ++notch)
                wheelDown(scroll->viewport());
            const QRect save = areaOf(ws->saveButton, w);
            QVERIFY2(view.contains(save), qPrintable(QStringLiteral("%1: Save World at %2,%3, view %4,%5 %6x%7")
                                                         .arg(size.first).arg(save.x()).arg(save.y()).arg(view.x())
                                                         .arg(view.y()).arg(view.width()).arg(view.height())));
            // Where the user clicks, the button is.
            QWidget* hit = w->childAt(save.center());
            QVERIFY(hit == ws->saveButton || ws->saveButton->isAncestorOf(hit));
            vxlshot::save(w->grab().toImage(), prefix + size.first + QStringLiteral("_scrolled"));
        }
    }

    // The window's maximise button gives it the available screen exactly,
    // whatever the page and wherever the log: every page then lies inside
    // it and fits, and the finished page's "Save World" is reached by the
    // wheel. The same button gives the window its size back.
    void maximisedFitsTheScreen_data()
    {
        addLogPlacementRows();
    }

    void maximisedFitsTheScreen()
    {
        QFETCH(int, log);
        if (!s_managed)
            QSKIP("no display, or a window manager of its own runs there");
        QVERIFY(w);
        ConverterWorkspace* ws = w->converterWidget->step4->workspace;
        QVERIFY(ws && ws->inSaveMode);
        AppSettings* settings = AppSettings::instance();
        settings->setValue(QStringLiteral("config/showDebugLog"), log >= 0);
        settings->setValue(QStringLiteral("config/debugLogPosition"), qMax(0, log));
        w->updateDebugLog();
        w->resize(QSize(1000, 700).boundedTo(w->windowHandle()->screen()->availableGeometry().size()));
        const QRect available = w->windowHandle()->screen()->availableGeometry();
        const QString where = log < 0 ? QStringLiteral("hidden") : log == 0 ? QStringLiteral("below")
                                                                            : QStringLiteral("right");
        const QString prefix = QStringLiteral("windowfit_%1x%2_maximised_%3_")
                                   .arg(available.width()).arg(available.height()).arg(where);

        QTest::mouseClick(w->controls.maxButton, Qt::LeftButton);
        QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
        QTRY_COMPARE(w->geometry(), available);
        for (CustomButton* tab : {w->tabButtonEditor, w->tabButtonConverter, w->tabButtonPruner,
                                  w->tabButtonExtensions, w->tabButtonSettings}) {
            QTest::mouseClick(tab, Qt::LeftButton);
            QTRY_VERIFY(!w->pages->isFading());
            // Choosing a page never makes the window larger than the screen.
            QTRY_COMPARE(w->geometry(), available);
            QWidget* page = w->pages->currentWidget();
            QTRY_VERIFY2(laidOut(log), qPrintable(tab->text()));
            const QRect view = areaOf(w->pagesScroll->viewport(), w);
            QVERIFY2(page->minimumSizeHint().width() <= view.width(),
                     qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                    .arg(page->metaObject()->className())
                                    .arg(page->minimumSizeHint().width()).arg(view.width())));
            vxlshot::save(w->grab().toImage(), prefix + tab->text().toLower().remove(QLatin1Char(' ')));
        }
        // Back on the finished conversion: "Save World" within reach.
        QTest::mouseClick(w->tabButtonConverter, Qt::LeftButton);
        QTRY_VERIFY(!w->pages->isFading());
        const QRect view = areaOf(w->pagesScroll->viewport(), w);
        for (int notch = 0; notch < 40 && !view.contains(areaOf(ws->saveButton, w)); ++notch)
            wheelDown(w->pagesScroll->viewport());
        QVERIFY(view.contains(areaOf(ws->saveButton, w)));
        vxlshot::save(w->grab().toImage(), prefix + QStringLiteral("converter_scrolled"));

        // Restored, it is a window on the screen again, no longer filling it.
        QTest::mouseClick(w->controls.maxButton, Qt::LeftButton);
        QTRY_VERIFY(!(w->windowState() & Qt::WindowMaximized));
        QTRY_VERIFY(w->geometry() != available && available.contains(w->geometry()));
    }

    // Where no file manager opens, the folder's path is in the banner, whole
    // and readable (windowfit_<screen>_no_file_manager.png).
    void noFileManagerBanner()
    {
        QVERIFY(w);
        AppSettings::instance()->setValue(QStringLiteral("config/showDebugLog"), false);
        w->updateDebugLog();
        const QSize screen = w->windowHandle()->screen()->availableGeometry().size();
        w->resize(QSize(1000, 700).boundedTo(screen));
        QTRY_VERIFY(w->height() <= screen.height());
        const QString folder = vxltest::makeTempDir("minecraft");
        ExternalOpen::setOpenerForTesting([](const QUrl&) { return false; });
        QVERIFY(!ExternalOpen::open(QUrl::fromLocalFile(folder),
                                    QStringLiteral("No file manager could be opened. The Minecraft folder is at")));
        ExternalOpen::setOpenerForTesting(nullptr);
        QTRY_VERIFY(!w->notificationWidget->banners().isEmpty());
        QWidget* banner = w->notificationWidget->banners().first();
        QTRY_VERIFY(banner->isVisible());
        // The path is said in full: some label of the banner holds it and
        // has the room its text asks for, once the banner is laid out in
        // the window (which it then stays).
        auto whole = [&] {
            if (!w->rect().contains(areaOf(banner, w)))
                return false;
            for (QLabel* label : banner->findChildren<QLabel*>()) {
                if (!label->text().contains(folder))
                    continue;
                return label->width() >= (label->wordWrap() ? 1 : label->sizeHint().width())
                       && label->height() >= (label->wordWrap() ? label->heightForWidth(label->width())
                                                                 : label->sizeHint().height());
            }
            return false;
        };
        QTRY_VERIFY2(whole(), "no banner label shows the whole path");
        vxlshot::save(w->grab().toImage(), QStringLiteral("windowfit_%1x%2_no_file_manager")
                                               .arg(screen.width()).arg(screen.height()));
    }
};

VXL_TEST_MAIN(ScrWindowFit)
#include "scr_windowfit.moc"
