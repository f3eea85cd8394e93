#include "screenshot.h"

#include "pruner/prunerlayerbox.h"
#include "pruner/prunerlayers.h"
#include "widgets/appfonts.h"
#include "widgets/correctingdoublespinbox.h"
#include "widgets/customdoublespinbox.h"
#include "widgets/uiscale.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// A column of the five layer cards as the layers list shows them, looked at
// on a real X server and driven with the mouse and the keyboard.
class ScreenshotPrunerLayers : public QObject
{
    Q_OBJECT
private slots:
    void cardColumn()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);

        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.setStyleSheet(QStringLiteral("QWidget#window{background-color: #1d2128;}"));
        window.setFixedWidth(300);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        PrunerLayers layers;
        auto make = [](PrunerLayerProperties::Type type, double x1, double y1, double x2, double y2) {
            PrunerLayerProperties p;
            p.type = type;
            p.x1 = x1;
            p.y1 = y1;
            p.x2 = x2;
            p.y2 = y2;
            return p;
        };
        auto* box = qobject_cast<PrunerLayerBox*>(layers.addLayer(make(PrunerLayerProperties::BOX, -4, 2, 12, 10)));
        PrunerLayer* circle = layers.addLayer(make(PrunerLayerProperties::CIRCLE, 3, 3, 6, 7));
        layers.addLayer(make(PrunerLayerProperties::SPLIT, 0, 0, 1, 1));
        PrunerLayerProperties poly = make(PrunerLayerProperties::POLYGON, 0, 0, 0, 0);
        poly.polygon = QPolygonF({{0, 0}, {8, 1}, {10, 7}, {4, 10}, {1, 6}, {0, 0}});
        layers.addLayer(poly);
        layers.addLayer(make(PrunerLayerProperties::TIME, 0, 0, 0, 0));
        QVERIFY(box && circle);
        for (PrunerLayer* card : layers.layers())
            column->addWidget(card);
        column->addStretch(1);
        applyDpiToChildren(&window);
        window.resize(300, 560);

        // The last card added (time) is the selected one.
        QImage shot = vxlshot::capture(window);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("prunerlayers"))));
        const PrunerLayer* time = layers.layers().last();
        QCOMPARE(QColor(shot.pixel(150, time->geometry().top())), QColor(QStringLiteral("#228bf6")));
        QCOMPARE(QColor(shot.pixel(150, box->geometry().top())), QColor(QStringLiteral("#2c323a")));
        // Every thumbnail shows a picture over the label's dark ground.
        for (const PrunerLayer* card : layers.layers()) {
            const QRect thumb(card->thumbnailLabel->mapTo(&window, QPoint(0, 0)), card->thumbnailLabel->size());
            QVERIFY2(vxlshot::brightest(shot, thumb) > 60, qPrintable(card->title()));
        }

        // A click on the circle card selects it; typing a new X into the box
        // moves the box and keeps its width.
        QTest::mouseClick(circle, Qt::LeftButton, Qt::NoModifier, QPoint(150, 5));
        QVERIFY(circle->isSelected());
        CorrectingDoubleSpinBox* x = box->xSpinBox->spinBox;
        // The press lands on the box's text field, which keeps it from the card.
        auto* field = x->findChild<QLineEdit*>();
        QVERIFY(field);
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() / 2, field->height() / 2));
        QVERIFY(circle->isSelected());
        x->selectAll();
        QTest::keyClicks(x, QStringLiteral("20"));
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(box->properties().x1, 20.0);
        QCOMPARE(box->properties().x2, 36.0);
        QCOMPARE(box->widthSpinBox->spinBox->value(), 16.0);

        shot = vxlshot::capture(window);
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("prunerlayers_edited"))));
        QCOMPARE(QColor(shot.pixel(150, circle->geometry().top())), QColor(QStringLiteral("#228bf6")));
        QCOMPARE(QColor(shot.pixel(150, time->geometry().top())), QColor(QStringLiteral("#2c323a")));
    }
};

VXL_TEST_MAIN(ScreenshotPrunerLayers)
#include "scr_prunerlayers.moc"
