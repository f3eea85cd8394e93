#include "screenshot.h"

#include "converter/conversionoptionswidget.h"
#include "converter/step3widget.h"
#include "widgets/appfonts.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/namedswitcher.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QApplication>

// The options step as the user sees it, at scale 1 and at 1.5.
class ScreenshotOptionsStep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }

    void page_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("scale 1") << 1.0f;
        QTest::newRow("scale 1.5") << 1.5f;
    }

    void page()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        Step3Widget step;
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("optionsstep_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QCOMPARE(step.width(), int(680 * scale));

        // Every control lies fully inside the page and none overlaps another.
        QList<QWidget*> controls;
        for (QWidget* w : step.findChildren<Switcher*>())
            controls << w;
        for (QWidget* w : step.findChildren<NamedSwitcher*>())
            controls << w;
        for (QWidget* w : step.findChildren<CustomSpinBox*>())
            controls << w;
        QCOMPARE(controls.size(), 14);
        QList<QRect> rects;
        for (QWidget* w : controls) {
            QVERIFY(w->isVisible());
            const QRect r(w->mapTo(&step, QPoint(0, 0)), w->size());
            QVERIFY2(step.rect().contains(r), qPrintable(w->metaObject()->className()));
            for (const QRect& other : rects)
                QVERIFY(!other.intersects(r));
            rects << r;
        }
        // Green toggles (all on) are drawn on the page's dark background.
        const QRect nether(step.optionsWidget->netherSwitcher->mapTo(&step, QPoint(0, 0)),
                           step.optionsWidget->netherSwitcher->size());
        const QRgb px = shot.pixel(nether.center() - QPoint(nether.width() / 4, 0));
        QVERIFY2(qGreen(px) > qRed(px) + 40, qPrintable(QString::number(px, 16)));
    }

    // Centre on the spawn point after typing coordinates: the boxes turn
    // inactive but keep showing the numbers.
    void spawnPointCentre()
    {
        setUiScaleFactors(1.0f, 1.0f);
        Step3Widget step;
        ConversionOptionsWidget& page = *step.optionsWidget;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        page.offsetXSpinBox->spinBox->setFocus();
        page.offsetXSpinBox->spinBox->selectAll();
        QTest::keyClicks(page.offsetXSpinBox->spinBox, QStringLiteral("12"));
        QTest::keyClick(page.offsetXSpinBox->spinBox, Qt::Key_Return);
        QTest::mouseClick(page.offsetSwitcher->options().at(1), Qt::LeftButton);
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("optionsstep_spawn_point"));
        QVERIFY(!page.offsetXSpinBox->spinBox->isEnabled());
        QCOMPARE(page.offsetXSpinBox->spinBox->text(), QStringLiteral("12"));
        QVERIFY(page.options.centerOnSpawn);
        // The inactive box's digits are still drawn: some pixel in it is lighter than its background.
        const QRect box(page.offsetXSpinBox->spinBox->mapTo(&step, QPoint(0, 0)), page.offsetXSpinBox->spinBox->size());
        QVERIFY(vxlshot::brightest(shot, box.adjusted(2, 2, -2, -2)) > 90);
    }
};

VXL_TEST_MAIN(ScreenshotOptionsStep)
#include "scr_optionsstep.moc"
