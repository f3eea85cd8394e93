#include "screenshot.h"
#include "javalevelfixture.h"

#include "converter/conversionoptionswidget.h"
#include "converter/step3widget.h"
#include "services/appsettings.h"
#include "widgets/appfonts.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/namedswitcher.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QLabel>

namespace {

// A line of the page shows whole, readable, inside the page and clear of
// every control.
void checkLineShows(Step3Widget& step, const QImage& shot, QLabel* line)
{
    QVERIFY(line->isVisible());
    const QRect r(line->mapTo(&step, QPoint(0, 0)), line->size());
    QVERIFY(step.rect().contains(r));
    // Tall enough for its wrapped lines.
    QVERIFY2(r.height() >= line->heightForWidth(r.width()),
             qPrintable(QStringLiteral("%1 < %2").arg(r.height()).arg(line->heightForWidth(r.width()))));
    QVERIFY(vxlshot::brightest(shot, r) > 120);
    for (QWidget* control : step.findChildren<QWidget*>()) {
        if (control == line || !control->isVisible() || control->isAncestorOf(line) || line->isAncestorOf(control)
            || !(qobject_cast<NamedSwitcher*>(control) || qobject_cast<Switcher*>(control)
                 || qobject_cast<CustomSpinBox*>(control) || qobject_cast<CustomButton*>(control)
                 || (qobject_cast<QLabel*>(control) && control->isVisible())))
            continue;
        const QRect c(control->mapTo(&step, QPoint(0, 0)), control->size());
        QVERIFY2(!c.intersects(r), qPrintable(control->metaObject()->className()));
    }
}

} // namespace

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

    // The line under "Depth Fixer" for a Bedrock world to Java 1.16.5, after
    // choosing "Raise" with the mouse, at scale 1 and 1.5: whole, readable
    // and clear of every control.
    void depthFixerLine_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("scale 1") << 1.0f;
        QTest::newRow("scale 1.5") << 1.5f;
    }

    void depthFixerLine()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        Step3Widget step;
        ConversionOptionsWidget& page = *step.optionsWidget;
        step.setConversion(1, vxltest::makeTempDir("bedrock"), 0, QStringLiteral("1.16.5"));
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QTest::mouseClick(page.worldClipSwitcher->options().at(2), Qt::LeftButton);
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("optionsstep_depth_line_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QLabel* line = page.depthPreviewLabel;
        QVERIFY(line->text().contains(QStringLiteral("will be raised by 64 blocks")));
        checkLineShows(step, shot, line);
        setUiScaleFactors(1.0f, 1.0f);
    }

    // "Spawn Point" remembered from an earlier conversion, for a Java world
    // whose spawn lies at x -1288, converted to Bedrock: under "New World
    // Center" the page says it is remembered and by how much the world
    // moves, whole and clear of the controls, at scale 1 and 1.5.
    void centreNote_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("scale 1") << 1.0f;
        QTest::newRow("scale 1.5") << 1.5f;
    }

    void centreNote()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        AppSettings::instance()->setValue(QStringLiteral("converter/general/options/offsetIndex"), 1);
        const QString world = vxltest::makeTempDir("farspawn");
        QVERIFY(vxltest::writeFile(world + "/level.dat", vxltest::javaLevelWithSpawn(-1288, 0)));
        Step3Widget step;
        ConversionOptionsWidget& page = *step.optionsWidget;
        step.setConversion(0, world, 1, QStringLiteral("1.20.80 (Latest)"));
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        // The page grows for the wrapped lines once laid out at its width.
        QLabel* note = page.centreNoteLabel;
        QTRY_VERIFY(note->height() >= note->heightForWidth(note->width())
                    && page.height() >= page.minimumSizeHint().height()
                    && page.rect().contains(QRect(note->mapTo(&page, QPoint(0, 0)), note->size())));
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("optionsstep_centre_note_%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QLabel* line = page.centreNoteLabel;
        QVERIFY(line->text().startsWith(QStringLiteral("\"Spawn Point\" is remembered")));
        QVERIFY(line->text().contains(QStringLiteral("1,296 blocks along X")));
        checkLineShows(step, shot, line);
        AppSettings::instance()->setValue(QStringLiteral("converter/general/options/offsetIndex"), 0);
        setUiScaleFactors(1.0f, 1.0f);
    }
};

VXL_TEST_MAIN(ScreenshotOptionsStep)
#include "scr_optionsstep.moc"
