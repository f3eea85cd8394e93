#include "screenshot.h"
#include "../converter/javalevelfixture.h"
#include "../pruner/javaregionfixture.h"
#include "loglayout.h"
#include "prunerinwindow.h"
#include "app/debugwidget.h"
#include "app/startwidget.h"
#include "converter/converterwidget.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversionmetatypes.h"
#include "main/mainwindow.h"
#include "pruner/prunebutton.h"
#include "pruner/prunerlayer.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerlayersmodule.h"
#include "render/renderingengine.h"
#include "services/appsettings.h"
#include "widgets/appfonts.h"
#include "widgets/resizeablestackedwidget.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

// Its own namespace: it is compiled in one unit with other test files.
namespace scr_logsplitter {

using vxltest::areaOf;
using vxltest::placeLog;

namespace {

// The log's extent along the splitter.
int logExtent(MainWindow* w)
{
    return w->splitter->orientation() == Qt::Horizontal ? w->debugWidget->width() : w->debugWidget->height();
}

// Drags the handle between the pages and the log by `by` pixels (towards
// the pages: negative), with the mouse as a user does.
void dragHandle(MainWindow* w, int by)
{
    QSplitterHandle* handle = w->splitter->handle(1);
    const bool right = w->splitter->orientation() == Qt::Horizontal;
    const QPoint from = handle->rect().center();
    const QPoint to = from + (right ? QPoint(by, 0) : QPoint(0, by));
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // A few moves on the way, as a hand makes them.
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 4, handle->mapToGlobal(from + (to - from) * step / 4),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}

} // namespace

// The debug log beside the pages: its handle is wide enough to take hold
// of, and dragged with the mouse it widens the log on the right (lines that
// wrapped then fit), and the log keeps the size it was given when the
// window is made as small as it goes and large again, below or on the
// right (logsplitter_*.png). At the smallest window with the log below, the
// pruner's layer list shows a whole card and the Prune button shows, with
// nothing scrolled (logsplitter_pruner_smallest.png).
class ScrLogSplitter : public QObject
{
    Q_OBJECT

    QPointer<MainWindow> w;

    void settleLayout()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // The window at `size`, once it has it and has laid out.
    void resizeTo(const QSize& size)
    {
        w->resize(size);
        QTRY_COMPARE(w->size(), size.expandedTo(w->minimumSize()));
        settleLayout();
        QTest::qWait(50);
        settleLayout();
    }

    QSize smallest()
    {
        settleLayout();
        return w->minimumSizeHint().expandedTo(w->minimumSize());
    }

    QImage shot(const QString& name)
    {
        const QImage image = vxlshot::capture(*w);
        qInfo("saved %s", qPrintable(vxlshot::save(image, QStringLiteral("logsplitter_") + name)));
        return image;
    }

private slots:
    void initTestCase()
    {
        addApplicationFonts();
        registerConversionEngineMetaTypes();
        AppSettings* settings = AppSettings::instance();
        settings->setValue(QStringLiteral("config/defaultTab"), 0);
        settings->setValue(QStringLiteral("config/showDebugLog"), false);
        settings->setValue(QStringLiteral("config/rememberGeometry"), false);
        settings->sync();
        w = new MainWindow();
        w->move(0, 0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE_WITH_TIMEOUT(w->startWidget->stack()->currentIndex(), 1, 60000);
        w->handleTabChosen(2);
        QTRY_VERIFY(!w->pages->isFading());
        // Lines long enough to wrap in a narrow log.
        for (int i = 0; i < 12; ++i)
            qDebug().noquote() << QStringLiteral("Converter scripts: using the built-in scripts in "
                                                 "/home/user/.local/share/Voxelry/CONVERTER/scripts (line %1)")
                                      .arg(i);
    }

    void cleanupTestCase()
    {
        delete w;
        // The pruner's map started the off-screen engine: it goes before
        // the application, on its own thread's terms.
        delete BlockDatabase::instance()->renderingEngine;
        BlockDatabase::instance()->renderingEngine = nullptr;
    }

    // On the right of a laptop's screen the log starts narrow; the handle
    // dragged 300 px towards the pages widens it by as much, and a line
    // that took two rows takes one.
    void rightLogWidensByItsHandle()
    {
        const QSize screen = w->windowHandle()->screen()->availableGeometry().size();
        resizeTo(screen);
        placeLog(w, 1);
        settleLayout();
        QTRY_VERIFY(w->debugWidget->isVisible());
        QVERIFY2(w->splitter->handleWidth() >= 5, qPrintable(QString::number(w->splitter->handleWidth())));
        // As narrow as it goes (its least width), then wider by hand.
        dragHandle(w, 400);
        settleLayout();
        QTRY_COMPARE(logExtent(w), 250);
        const int before = logExtent(w);
        const QString line = QStringLiteral("Converter scripts: using the built-in scripts in "
                                            "/home/user/.local/share/Voxelry/CONVERTER/scripts (line 1)");
        const int rowsBefore = w->debugWidget->wrapText(line, w->debugWidget->textWidth(100)).size();
        shot(QStringLiteral("right_before"));
        dragHandle(w, -300);
        settleLayout();
        QTRY_VERIFY2(logExtent(w) >= before + 250,
                     qPrintable(QStringLiteral("%1 px, was %2").arg(logExtent(w)).arg(before)));
        const int rowsAfter = w->debugWidget->wrapText(line, w->debugWidget->textWidth(100)).size();
        QVERIFY2(rowsAfter < rowsBefore, qPrintable(QStringLiteral("%1 rows, were %2").arg(rowsAfter).arg(rowsBefore)));
        QVERIFY(w->rect().contains(areaOf(w->debugWidget, w)));
        shot(QStringLiteral("right_widened"));

        // Kept through the smallest window and back.
        const int widened = logExtent(w);
        resizeTo(smallest());
        shot(QStringLiteral("right_smallest"));
        resizeTo(screen);
        QTRY_COMPARE(logExtent(w), widened);
        shot(QStringLiteral("right_back"));
    }

    // Below, the log keeps its height through the smallest window and back.
    void logBelowKeepsItsSize()
    {
        const QSize screen = w->windowHandle()->screen()->availableGeometry().size();
        placeLog(w, 0);
        resizeTo(QSize(1000, 700));
        settleLayout();
        QTRY_VERIFY(w->debugWidget->isVisible());
        const int before = logExtent(w);
        QVERIFY(before >= 150);
        resizeTo(smallest());
        shot(QStringLiteral("below_smallest"));
        resizeTo(QSize(1000, 700));
        QTRY_COMPARE(logExtent(w), before);
        resizeTo(screen);
        QTRY_COMPARE(logExtent(w), before);
        shot(QStringLiteral("below_back"));
        // Dragged taller, it keeps that too.
        dragHandle(w, -100);
        settleLayout();
        QTRY_VERIFY(logExtent(w) >= before + 80);
        const int taller = logExtent(w);
        resizeTo(smallest());
        resizeTo(screen);
        QTRY_COMPARE(logExtent(w), taller);
    }

    // The pruner with a world and two layers at the smallest window with
    // the log below: a whole layer card and the Prune button show with
    // nothing scrolled, the log giving up its room for them. The window's
    // least size stays what it was, and back on the converter the log has
    // its usual height again.
    void prunerListAtTheSmallestWindow()
    {
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), false);
        const QString world = vxltest::makeTempDir(QStringLiteral("pruned")) + QStringLiteral("/Harbour");
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/region/r.0.0.mca"), vxltest::regionFile({0, 1, 2})));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), vxltest::javaLevelWithSpawn(8, 8)));
        placeLog(w, 0);
        resizeTo(QSize(1000, 700));
        QCOMPARE(w->pages->currentWidget(), static_cast<QWidget*>(w->converterWidget));
        const QSize converterLeast = smallest();
        PrunerWorkspace* ws = vxltest::openInPruner(w, world);
        QVERIFY(ws && ws->hasWorld());
        QTRY_VERIFY(!w->prunerWidget->stackedWidget->isFading());
        PrunerLayerProperties box;
        box.type = PrunerLayerProperties::BOX;
        box.x2 = 2;
        box.y2 = 1;
        ws->createLayer(box);
        ws->createLayer(box);
        const QSize prunerLeast = smallest();
        QVERIFY2(prunerLeast.height() <= converterLeast.height(),
                 qPrintable(QStringLiteral("least height %1 on the pruner, %2 on the converter")
                                .arg(prunerLeast.height()).arg(converterLeast.height())));
        resizeTo(prunerLeast);
        QCOMPARE(smallest(), prunerLeast);
        auto* list = qobject_cast<QScrollArea*>(ws->layersModule->layersWidget->parentWidget()->parentWidget());
        QVERIFY(list);
        QTRY_VERIFY(ws->pruneButton->isVisible());
        shot(QStringLiteral("pruner_smallest"));
        // Nothing scrolled: neither the pages nor the sidebar.
        QCOMPARE(w->pagesScroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(ws->sidebarScroll->verticalScrollBar()->maximum(), 0);
        // What the user sees of the list: its view within the sidebar's and
        // the pages'.
        const QRect pagesView = areaOf(w->pagesScroll->viewport(), w);
        const QRect seen = areaOf(list->viewport(), w)
                               .intersected(areaOf(ws->sidebarScroll->viewport(), w))
                               .intersected(pagesView);
        bool wholeCard = false;
        for (PrunerLayer* card : ws->prunerLayers.layers())
            wholeCard = wholeCard || (card->isVisible() && seen.contains(areaOf(card, w)));
        qInfo("list seen %d px, card %d px, log %d px, window %dx%d", seen.height(),
              ws->prunerLayers.layers().first()->height(), logExtent(w), w->width(), w->height());
        QVERIFY2(wholeCard, qPrintable(QStringLiteral("%1 px of list seen").arg(seen.height())));
        QVERIFY(pagesView.contains(areaOf(ws->pruneButton, w)));
        QVERIFY(!areaOf(ws->pruneButton, w).intersects(areaOf(w->debugWidget, w)));
        QVERIFY(w->debugWidget->isVisible() && logExtent(w) > 0);

        // The converter at the same window: its least size as before, and
        // the log as tall as before the pruner took its room.
        w->tabButtonConverter->click();
        QTRY_VERIFY(!w->pages->isFading());
        QCOMPARE(smallest(), converterLeast);
        resizeTo(converterLeast);
        QTRY_COMPARE(logExtent(w), 150);
    }
};

} // namespace scr_logsplitter

VXL_TEST_MAIN(scr_logsplitter::ScrLogSplitter)
#include "scr_logsplitter.moc"
