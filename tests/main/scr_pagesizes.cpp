#include "screenshot.h"
#include "../converter/javalevelfixture.h"
#include "../pruner/javaregionfixture.h"
#include "loglayout.h"
#include "modalanswer.h"
#include "prunerinwindow.h"
#include "app/debugwidget.h"
#include "app/startwidget.h"
#include "app/worldselectiondialog.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversionmetatypes.h"
#include "converter/converterwidget.h"
#include "converter/step1widget.h"
#include "converter/step2widget.h"
#include "converter/step3widget.h"
#include "converter/step4widget.h"
#include "converter/stepswidget.h"
#include "extensions/extensionswidget.h"
#include "scripting/extensionsmanager.h"
#include "main/mainwindow.h"
#include "maps/worldview2d.h"
#include "pruner/prunerlayer.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerlayersmodule.h"
#include "pruner/prunerworkspace.h"
#include "render/renderingengine.h"
#include "services/appsettings.h"
#include "platform/notifs.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/namedswitcher.h"
#include "widgets/notificationwidget.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/smalldialog.h"
#include "widgets/waitdialog.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

// Its own namespace: it is compiled in one unit with other test files.
namespace scr_pagesizes {

using vxltest::areaOf;
using vxltest::placeLog;

namespace {

// The window sizes every page is looked at in: the smallest the window
// goes (an empty size here), the size it first opens at and a large one.
void addSizeRows(const QString& prefix = QString())
{
    const QList<QPair<const char*, QSize>> sizes {
        {"smallest", QSize()}, {"default", QSize(1000, 700)}, {"large", QSize(1600, 1000)}};
    for (const auto& size : sizes)
        QTest::newRow(qPrintable(prefix + QLatin1String(size.first))) << size.second;
}

QString tag()
{
    return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

// Each page at the smallest window, the default one and a large one, as the
// X server shows them (pagesizes_*.png): the log on the right widens by its
// handle; banners keep off the map's coordinate lookup, the extension
// tabs and the entries' buttons; a question follows the window resized
// under it; the world list fits inside the window; the wait box has an
// outline; a new layer card shows whole; the converter's title numbers its
// step as the strip counts it.
class ScrPageSizes : public QObject
{
    Q_OBJECT

    QPointer<MainWindow> w;
    QString m_world;
    PrunerWorkspace* m_pruner = nullptr;

    void settleLayout()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    QSize smallest()
    {
        settleLayout();
        return w->minimumSizeHint().expandedTo(w->minimumSize());
    }

    // Whether the screen holds a window of `size` (the suite's own screen
    // is smaller than the large window).
    bool screenHolds(const QSize& size) const
    {
        const QSize screen = w->windowHandle()->screen()->availableGeometry().size();
        return size.width() <= screen.width() && size.height() <= screen.height();
    }

    // The window at `size` (an empty size: its smallest), once it has it
    // and has laid out.
    void resizeTo(QSize size)
    {
        if (size.isEmpty())
            size = smallest();
        w->resize(size);
        QTRY_COMPARE(w->size(), size.expandedTo(w->minimumSize()));
        settleLayout();
        QTest::qWait(50);
        settleLayout();
    }

    QImage shot(const QString& name)
    {
        const QImage image = vxlshot::capture(*w);
        qInfo("saved %s", qPrintable(vxlshot::save(image, QStringLiteral("pagesizes_") + name)));
        return image;
    }

    // What the screen shows over the window and a dialog on it.
    QImage screenShot(const QString& name, const QRect& also = QRect())
    {
        QCoreApplication::processEvents();
        QScreen* screen = w->windowHandle()->screen();
        const QRect area = w->frameGeometry().united(also).intersected(screen->geometry());
        const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        qInfo("saved %s", qPrintable(vxlshot::save(image, QStringLiteral("pagesizes_") + name)));
        return image;
    }

    void choose(CustomButton* tab)
    {
        tab->click();
        QTRY_VERIFY(!w->pages->isFading());
        settleLayout();
    }

    void dropBanners()
    {
        for (QWidget* banner : w->notificationWidget->banners())
            delete banner;
    }

    // Drags the handle between the pages and the log by `by` pixels, as a
    // hand does.
    void dragHandle(int by)
    {
        QSplitterHandle* handle = w->splitter->handle(1);
        const QPoint from = handle->rect().center();
        const QPoint to = from + QPoint(by, 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, handle->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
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
        settings->setValue(QStringLiteral("pruner/general/copyJava"), false);
        settings->setValue(QStringLiteral("converter/general/copyJava"), false);
        settings->sync();
        m_world = vxltest::makeTempDir(QStringLiteral("pagesizes")) + QStringLiteral("/Harbour");
        QVERIFY(vxltest::writeFile(m_world + QStringLiteral("/region/r.0.0.mca"), vxltest::regionFile({0, 1, 2})));
        QVERIFY(vxltest::writeFile(m_world + QStringLiteral("/level.dat"), vxltest::javaLevelWithSpawn(8, 8)));
        w = new MainWindow();
        w->move(0, 0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE_WITH_TIMEOUT(w->startWidget->stack()->currentIndex(), 1, 60000);
        w->handleTabChosen(2);
        QTRY_VERIFY(!w->pages->isFading());
        m_pruner = vxltest::openInPruner(w, m_world);
        QVERIFY(m_pruner && m_pruner->hasWorld());
        QTRY_VERIFY(!w->prunerWidget->stackedWidget->isFading());
    }

    void cleanupTestCase()
    {
        delete w;
        delete BlockDatabase::instance()->renderingEngine;
        BlockDatabase::instance()->renderingEngine = nullptr;
    }

    void cleanup()
    {
        dropBanners();
        placeLog(w, -1);
    }

    // With the log on the right, its handle dragged towards the pages
    // widens it on the settings and the extensions pages, at the default
    // window and a large one.
    void rightLogWidens_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("page"); // 0 settings, 1 extensions
        QTest::newRow("settings default") << QSize(1000, 700) << 0;
        QTest::newRow("settings large") << QSize(1600, 1000) << 0;
        QTest::newRow("extensions default") << QSize(1000, 700) << 1;
        QTest::newRow("extensions large") << QSize(1600, 1000) << 1;
    }
    void rightLogWidens()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        QFETCH(int, page);
        choose(page == 0 ? w->tabButtonSettings : w->tabButtonExtensions);
        resizeTo(size);
        placeLog(w, 1);
        settleLayout();
        QTRY_VERIFY(w->debugWidget->isVisible());
        // As narrow as it goes, then wider by hand.
        dragHandle(400);
        settleLayout();
        const int before = w->debugWidget->width();
        QVERIFY(before <= 250);
        dragHandle(-300);
        settleLayout();
        QTRY_VERIFY2(w->debugWidget->width() >= before + 150,
                     qPrintable(QStringLiteral("%1 px, was %2").arg(w->debugWidget->width()).arg(before)));
        QCOMPARE(w->size(), size);
        // The page keeps its controls inside the window.
        QVERIFY(w->rect().contains(areaOf(w->pagesScroll, w)));
        shot(QStringLiteral("log_") + tag());
        // The converter, the widest page, takes its width back from the
        // log in the same window; back here the log has its width again.
        const int widened = w->debugWidget->width();
        choose(w->tabButtonConverter);
        QCOMPARE(w->size(), size);
        QTRY_VERIFY(w->pagesScroll->viewport()->width() >= w->converterWidget->minimumSizeHint().width());
        QCOMPARE(w->pagesScroll->horizontalScrollBar()->maximum(), 0);
        choose(page == 0 ? w->tabButtonSettings : w->tabButtonExtensions);
        QTRY_COMPARE(w->debugWidget->width(), widened);
    }

    // A banner over the pruner's map starts below its coordinate lookup
    // and ends left of its slicer.
    void bannersOverTheMap_data()
    {
        QTest::addColumn<QSize>("size");
        addSizeRows();
    }
    void bannersOverTheMap()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        choose(w->tabButtonPruner);
        resizeTo(size);
        Notifs::error(QStringLiteral("Could not delete 12 chunk(s); they are still in the world. The region file "
                                     "r.0.0.mca is open in another program."));
        Notifs::success(QStringLiteral("World Saved"));
        settleLayout();
        WorldView2D* map = m_pruner->worldView;
        QVERIFY(map);
        const QRect lookup = areaOf(map->lookupWidget, w);
        const QRect slicer = areaOf(map->slicerWidget, w);
        const QRect switcher = areaOf(map->dimensionSwitcher, w);
        shot(QStringLiteral("banners_pruner_") + tag());
        int shown = 0;
        for (QWidget* banner : w->notificationWidget->banners()) {
            if (!banner->isVisible())
                continue;
            ++shown;
            QWidget* box = banner->findChild<QWidget*>(QStringLiteral("notificationBox"));
            const QRect r = areaOf(box, w);
            QVERIFY2(!r.intersects(lookup), qPrintable(QStringLiteral("banner at y %1, lookup ends at %2")
                                                           .arg(r.top()).arg(lookup.bottom())));
            QVERIFY(!r.intersects(slicer));
            QVERIFY(!r.intersects(areaOf(m_pruner->sidebarScroll, w)));
            if (map->dimensionSwitcher->isVisible())
                QVERIFY(!r.intersects(switcher));
            QVERIFY(w->rect().contains(r));
        }
        QVERIFY(shown >= 1);
    }

    // Over the extensions page a banner starts below the tabs and "Install
    // From File..." and ends left of the entries' buttons.
    void bannersOverTheExtensions_data()
    {
        QTest::addColumn<QSize>("size");
        addSizeRows();
    }
    void bannersOverTheExtensions()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        choose(w->tabButtonExtensions);
        resizeTo(size);
        auto* page = qobject_cast<ExtensionsWidget*>(w->pages->widget(3));
        QVERIFY(page);
        page->hubButton->click();
        settleLayout();
        Notifs::error(QStringLiteral("The extension could not be installed: its archive does not match the hash the "
                                     "hub lists for it."));
        settleLayout();
        shot(QStringLiteral("banners_extensions_") + tag());
        QList<QRect> controls {areaOf(page->installedButton, w), areaOf(page->hubButton, w),
                               areaOf(page->installFromFileButton, w)};
        for (CustomButton* b : page->findChildren<CustomButton*>()) {
            if (b->isVisible() && (b->objectName() == QLatin1String("installButton")
                                   || b->objectName() == QLatin1String("moreInfoButton")
                                   || b->objectName() == QLatin1String("removeButton")))
                controls << areaOf(b, w);
        }
        int shown = 0;
        for (QWidget* banner : w->notificationWidget->banners()) {
            if (!banner->isVisible())
                continue;
            ++shown;
            const QRect r = areaOf(banner->findChild<QWidget*>(QStringLiteral("notificationBox")), w);
            for (const QRect& control : qAsConst(controls))
                QVERIFY2(!r.intersects(control),
                         qPrintable(QStringLiteral("banner %1,%2 %3x%4 over a control at %5,%6")
                                        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                                        .arg(control.x()).arg(control.y())));
        }
        QVERIFY(shown >= 1);
        page->installedButton->click();
    }

    // "Delete Layer" asked while the window is resized under it: the
    // question is on the window's centre again.
    void questionFollowsTheWindow_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("default to smallest") << QSize(1000, 700) << QSize();
        QTest::newRow("default to large") << QSize(1000, 700) << QSize(1600, 1000);
        QTest::newRow("large to default") << QSize(1600, 1000) << QSize(1000, 700);
    }
    void questionFollowsTheWindow()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        if (!screenHolds(from) || !screenHolds(to))
            QSKIP("the screen is smaller than the window");
        choose(w->tabButtonPruner);
        resizeTo(from);
        PrunerLayerProperties box;
        box.type = PrunerLayerProperties::BOX;
        box.x2 = 2;
        box.y2 = 1;
        m_pruner->createLayer(box);
        const int layers = m_pruner->prunerLayers.layers().size();
        PrunerLayer* card = m_pruner->prunerLayers.layers().last();
        QObject context;
        bool checked = false;
        const QSize target = to.isEmpty() ? smallest() : to;
        vxltest::answerDialog<SmallDialog>(&context, [&](SmallDialog* question) {
            w->resize(target);
            QTRY_COMPARE(w->size(), target);
            QTRY_COMPARE(question->frameGeometry().center(), w->frameGeometry().center());
            screenShot(QStringLiteral("question_") + tag(), question->frameGeometry());
            checked = true;
            question->button2->click();
        });
        card->deleteButton->click();
        QVERIFY(checked);
        // Answered No: the layer stays.
        QCOMPARE(m_pruner->prunerLayers.layers().size(), layers);
    }

    // The world list, opened over the window at each size, lies inside it
    // below its title bar (it is taller than the smallest window: it
    // shrinks, its list scrolls); the Xbox 360 list offers no sorting or
    // refreshing.
    void worldListFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        addSizeRows();
    }
    void worldListFitsTheWindow()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        resizeTo(size);
        for (WorldAccess::Platform platform : {WorldAccess::JAVA, WorldAccess::X360}) {
            WorldSelectionDialog d(dialogHost(), platform, true);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            screenShot(QStringLiteral("worldlist_") + (platform == WorldAccess::JAVA ? QStringLiteral("java_")
                                                                                      : QStringLiteral("xbox360_"))
                           + tag(),
                       d.frameGeometry());
            // Below the window's title bar, which stays in sight: on the
            // window's centre where that clears the bar, else right below it.
            QRect room = w->frameGeometry();
            room.setTop(w->controls.titleBar->mapToGlobal(QPoint(0, w->controls.titleBar->height())).y());
            const QRect placed = d.frameGeometry();
            const QString at = QStringLiteral("dialog %1,%2 %3x%4 below a title bar ending at %5 in a window of %6x%7")
                                   .arg(d.x()).arg(d.y()).arg(d.width()).arg(d.height())
                                   .arg(room.top()).arg(w->width()).arg(w->height());
            QVERIFY2(room.contains(placed), qPrintable(at));
            QCOMPARE(placed.center().x(), w->frameGeometry().center().x());
            if (w->frameGeometry().center().y() - (placed.height() - 1) / 2 >= room.top())
                QVERIFY2(placed.center().y() == w->frameGeometry().center().y(), qPrintable(at));
            else
                QVERIFY2(placed.top() == room.top(), qPrintable(at));
            QVERIFY(d.rect().contains(QRect(d.openWorldButton->mapTo(&d, QPoint(0, 0)), d.openWorldButton->size())));
            QCOMPARE(d.refreshButton->isVisible(), platform == WorldAccess::JAVA);
            QCOMPARE(d.sortSwitcher->isVisible(), platform == WorldAccess::JAVA);
        }
    }

    // The wait box over the window, with its outline.
    void waitBoxHasAnOutline_data()
    {
        QTest::addColumn<QSize>("size");
        addSizeRows();
    }
    void waitBoxHasAnOutline()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        choose(w->tabButtonConverter);
        resizeTo(size);
        WaitDialog d(dialogHost(), false, QStringLiteral("Saving the world..."));
        d.timerTimedOut();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QImage image = screenShot(QStringLiteral("wait_") + tag(), d.frameGeometry());
        const QRect box = d.frameGeometry().translated(-w->frameGeometry().united(d.frameGeometry()).topLeft());
        // Its edge pixels are the outline's, lighter than the page behind
        // and the box itself.
        for (const QPoint& p : {QPoint(box.center().x(), box.top()), QPoint(box.left(), box.center().y()),
                                QPoint(box.right(), box.center().y()), QPoint(box.center().x(), box.bottom())})
            QVERIFY2(qGray(image.pixel(p)) > qGray(image.pixel(box.center().x(), box.top() + 8)) + 30,
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    // A new layer card at the smallest window with the log hidden shows
    // its whole height at once, the list scrolling instead.
    void newLayerCardShowsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        addSizeRows();
    }
    void newLayerCardShowsWhole()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        choose(w->tabButtonPruner);
        resizeTo(size);
        PrunerLayerProperties box;
        box.type = PrunerLayerProperties::BOX;
        box.x2 = 3;
        box.y2 = 3;
        for (int i = 0; i < 3; ++i)
            m_pruner->createLayer(box);
        settleLayout();
        QCoreApplication::processEvents();
        for (PrunerLayer* card : m_pruner->prunerLayers.layers())
            QVERIFY2(card->height() >= card->sizeHint().height(),
                     qPrintable(QStringLiteral("card %1 px of %2").arg(card->height()).arg(card->sizeHint().height())));
        // The newest card lies in the list's view, scrolled there.
        auto* list = qobject_cast<QScrollArea*>(m_pruner->layersModule->layersWidget->parentWidget()->parentWidget());
        QVERIFY(list);
        PrunerLayer* newest = m_pruner->prunerLayers.layers().last();
        QTRY_VERIFY2(areaOf(list->viewport(), w).contains(areaOf(newest, w)),
                     qPrintable(QStringLiteral("card at y %1, list's view from %2 to %3")
                                    .arg(areaOf(newest, w).top())
                                    .arg(areaOf(list->viewport(), w).top())
                                    .arg(areaOf(list->viewport(), w).bottom())));
        shot(QStringLiteral("newcard_") + tag());
    }

    // The converter's conversion page: its title numbers the step as the
    // strip above counts its dots.
    void converterTitleNumbersItsStep_data()
    {
        QTest::addColumn<QSize>("size");
        addSizeRows();
    }
    void converterTitleNumbersItsStep()
    {
        QFETCH(QSize, size);
        if (!screenHolds(size))
            QSKIP("the screen is smaller than the window");
        choose(w->tabButtonConverter);
        ConverterWidget* converter = w->converterWidget;
        if (converter->currentStep != 3) {
            converter->step1->worldChosen(0, m_world);
            QTest::mouseClick(converter->step2->platformButtons[1], Qt::LeftButton);
            QTest::mouseClick(converter->step2->nextButton, Qt::LeftButton);
            QTest::mouseClick(converter->step3->nextButton, Qt::LeftButton);
            QTRY_COMPARE(converter->currentStep, 3);
        }
        resizeTo(size);
        QTRY_VERIFY(!converter->stackedWidget->isFading());
        shot(QStringLiteral("converter_") + tag());
        QCOMPARE(converter->step4->titleLabel->text(), QStringLiteral("4. Convert"));
        QCOMPARE(converter->stepsWidget->stepNames[3]->property("status").toString(), QStringLiteral("in_progress"));
    }
};

} // namespace scr_pagesizes

VXL_TEST_MAIN(scr_pagesizes::ScrPageSizes)
#include "scr_pagesizes.moc"
