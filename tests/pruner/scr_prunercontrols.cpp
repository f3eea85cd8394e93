#include "screenshot.h"

#include "pruner/prunebutton.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerlayersmodule.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

bool isWhite(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)) == QColor(Qt::white);
}

// The columns and rows of bright text pixels within `band` (pixels left of
// `fromX` are skipped: the pie's square lies there).
QRect inkBounds(const QImage& image, const QRect& band, int fromX)
{
    QRect ink;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = qMax(band.left(), fromX); x <= band.right(); ++x)
            if (qGray(image.pixel(x, y)) > 160)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// The prune button and the layers panel on a real X server, driven with the mouse.
class ScreenshotPrunerControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }

    void init() { setUiScaleFactors(1.0f, 1.0f); }

    void pruneButton_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1.0") << 1.0f;
        QTest::newRow("2.0") << 2.0f;
    }

    void pruneButton()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        const QString suffix = scale == 1.0f ? QString() : QStringLiteral("_2x");
        // Every position below is a scale-1 position times the scale.
        const auto at = [scale](int v) { return int(v * scale); };
        PruneButton button;
        // Its width in the sidebar: the texts keep clear of the pie's square.
        const int width = at(232);
        button.setFixedWidth(width);
        QImage idle = vxlshot::capture(button);
        QVERIFY(!idle.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(idle, QStringLiteral("prunebutton_idle") + suffix)));
        QCOMPARE(idle.height(), at(60));

        // Both texts centred, on their baselines (28 and 46: no descenders).
        const QRect title = inkBounds(idle, QRect(0, at(8), width, at(22)), at(55));
        const QRect hint = inkBounds(idle, QRect(0, at(33), width, at(16)), at(55));
        QVERIFY(title.isValid() && hint.isValid());
        QVERIFY2(qAbs(title.left() + title.right() + 1 - width) <= 3,
                 qPrintable(QStringLiteral("title %1..%2").arg(title.left()).arg(title.right())));
        QVERIFY2(qAbs(hint.left() + hint.right() + 1 - width) <= 3,
                 qPrintable(QStringLiteral("hint %1..%2").arg(hint.left()).arg(hint.right())));
        QVERIFY2(qAbs(title.bottom() - (at(28) - 1)) <= 1, qPrintable(QString::number(title.bottom())));
        QVERIFY2(qAbs(hint.bottom() - (at(46) - 1)) <= 1, qPrintable(QString::number(hint.bottom())));
        QVERIFY(hint.width() > title.width());
        QVERIFY(!isWhite(idle, at(45), at(30)));

        // Held halfway: the right half of the disc (clockwise from 12 o'clock).
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(width / 2, at(30)));
        button.holdAnimation()->setCurrentTime(button.holdDuration() / 2);
        QCOMPARE(button.pieAngle(), 180.0);
        QImage held = vxlshot::capture(button);
        qInfo("saved %s", qPrintable(vxlshot::save(held, QStringLiteral("prunebutton_held") + suffix)));
        QVERIFY(isWhite(held, at(45), at(30)));
        QVERIFY(isWhite(held, at(40), at(23)));
        QVERIFY(!isWhite(held, at(35), at(30)));
        QVERIFY(!isWhite(held, at(37), at(36)));
        // Nothing of the pie outside its square.
        QVERIFY(!isWhite(held, at(52), at(30)));
        QVERIFY(!isWhite(held, at(45), at(42)));

        // Released: no pie, whatever the angle still holds.
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(width / 2, at(30)));
        QVERIFY(button.pieAngle() >= 180.0);
        QImage released = vxlshot::capture(button);
        qInfo("saved %s", qPrintable(vxlshot::save(released, QStringLiteral("prunebutton_released") + suffix)));
        QVERIFY(!isWhite(released, at(45), at(30)));
        QVERIFY(!isWhite(released, at(40), at(23)));
    }

    void layersPanel()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.setStyleSheet(QStringLiteral("QWidget#window{background-color: #1d2128;}"));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* module = new PrunerLayersModule(Workspace::Bedrock);
        column->addWidget(module);
        window.resize(252, 560);

        PrunerLayers layers;
        PrunerLayerProperties box;
        box.type = PrunerLayerProperties::BOX;
        box.x1 = -4;
        box.y1 = 2;
        box.x2 = 12;
        box.y2 = 10;
        PrunerLayerProperties circle = box;
        circle.type = PrunerLayerProperties::CIRCLE;
        module->addLayer(layers.addLayer(box));
        module->addLayer(layers.addLayer(circle));
        connect(module, &PrunerLayersModule::invertedChanged, &layers, &PrunerLayers::setInverted);
        connect(module, &PrunerLayersModule::clearSelectionRequested, &layers, [&] { layers.selectLayer(-1); });

        QImage shot = vxlshot::capture(window);
        QVERIFY(!shot.isNull());

        // The user picks the box tool (the workspace answers with setMode) and
        // switches to "Inverted".
        connect(module, &PrunerLayersModule::changeModeRequested, module, &PrunerLayersModule::setMode);
        QTest::mouseClick(module->boxButton, Qt::LeftButton);
        QTest::mouseClick(module->invertSwitcher->options().at(1), Qt::LeftButton);
        QVERIFY(layers.isInverted());
        shot = vxlshot::capture(window);
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("prunerlayersmodule"))));

        auto borderTop = [&](QWidget* w) {
            const QPoint p = w->mapTo(&window, QPoint(w->width() / 2, 0));
            return QColor(shot.pixel(p));
        };
        QCOMPARE(borderTop(module->boxButton), QColor(QStringLiteral("#228bf6")));
        QCOMPARE(borderTop(module->circleButton), QColor(QStringLiteral("#2c323a")));
        // The greyed time button's text is darker than the live optimize button's.
        const QRect timeText(module->timeButton->mapTo(&window, QPoint(0, 42)), QSize(module->timeButton->width(), 16));
        const QRect optimizeText(module->optimizeButton->mapTo(&window, QPoint(0, 42)),
                                 QSize(module->optimizeButton->width(), 16));
        QVERIFY(vxlshot::brightest(shot, timeText) < vxlshot::brightest(shot, optimizeText));

        // A left press below the cards drops the selection.
        QVERIFY(layers.selectedLayer());
        QWidget* list = module->layersWidget;
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(list->width() / 2, list->height() - 10));
        QVERIFY(!layers.selectedLayer());

        // More cards than the list can show: it scrolls, and its handle shows.
        auto* area = module->findChild<QScrollArea*>();
        QVERIFY(area);
        QScrollBar* bar = area->verticalScrollBar();
        QCOMPARE(bar->maximum(), 0);
        for (int i = 0; i < 4; ++i)
            module->addLayer(layers.addLayer(box));
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->property("hideHandle").toString(), QStringLiteral("false"));
        shot = vxlshot::capture(window);
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("prunerlayersmodule_scrolling"))));
    }
};

VXL_TEST_MAIN(ScreenshotPrunerControls)
#include "scr_prunercontrols.moc"
