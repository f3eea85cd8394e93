#include "screenshot.h"

#include <QAbstractItemView>
#include <QComboBox>

#include "app/platformbuttonrow.h"
#include "converter/step1widget.h"
#include "converter/step2widget.h"
#include "converter/stepswidget.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

namespace {

QRect in(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Whether some pixel of `area` is within `tolerance` of `colour` on every
// channel (text is anti-aliased; its strokes reach the full colour).
bool hasColour(const QImage& shot, const QRect& area, const QColor& colour, int tolerance = 8)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qAbs(qRed(p) - colour.red()) <= tolerance && qAbs(qGreen(p) - colour.green()) <= tolerance
                && qAbs(qBlue(p) - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

const QColor kGreen(QStringLiteral("#43a975"));
const QColor kGrey(QStringLiteral("#444d59"));
const QColor kLine(QStringLiteral("#373f49"));
const QColor kRed(QStringLiteral("#c04040"));

} // namespace

// The wizard's header in each state and its first two pages, as drawn.
class ScreenshotWizardSteps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
    }

    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void header_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("errorStep");
        QTest::addColumn<QString>("names"); // G green, I grey, R red
        QTest::addColumn<float>("scale");
        QTest::newRow("input") << QList<int>{} << -1 << "GIIII" << 1.0f;
        QTest::newRow("options") << QList<int>{0, 1, 2} << -1 << "GGGII" << 1.0f;
        QTest::newRow("convert failed") << QList<int>{0, 1, 2, 3} << 3 << "GGGRI" << 1.0f;
        QTest::newRow("finished") << QList<int>{0, 1, 2, 3, 4, 5} << -1 << "GGGGG" << 1.0f;
        QTest::newRow("output at 1.5") << QList<int>{0, 1} << -1 << "GGIII" << 1.5f;
    }

    void header()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, errorStep);
        QFETCH(QString, names);
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        StepsWidget header;
        header.resize(int(800 * scale), header.sizeHint().height());
        for (int step : steps)
            header.setStep(step);
        if (errorStep >= 0)
            header.setErrorStep(errorStep);
        const QImage shot = vxlshot::capture(header);
        QVERIFY(!shot.isNull());
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        vxlshot::save(shot, QStringLiteral("stepsheader_") + tag);

        const int current = steps.isEmpty() ? 0 : steps.last();
        for (int k = 0; k < 5; ++k) {
            const QRect name = in(header.stepNames[k], &header);
            const QColor want = names[k] == QLatin1Char('G') ? kGreen : names[k] == QLatin1Char('R') ? kRed : kGrey;
            QVERIFY2(hasColour(shot, name, want), qPrintable(QStringLiteral("name %1").arg(k)));
            if (want != kGreen)
                QVERIFY2(!hasColour(shot, name, kGreen, 20), qPrintable(QStringLiteral("name %1").arg(k)));
        }
        // The lines: green up to the current step, grey after it; every half
        // line has a visible length.
        for (int c = 0; c < 8; ++c) {
            const QRect line = in(header.connectors[c], &header);
            QCOMPARE(line.height(), int(6 * scale));
            QVERIFY2(line.width() >= 20, qPrintable(QStringLiteral("connector %1: %2").arg(c).arg(line.width())));
            const bool done = c / 2 + 1 <= current;
            QCOMPARE(QColor(shot.pixel(line.center())), done ? kGreen : kLine);
        }
    }

    void inputStep()
    {
        Step1Widget step;
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("inputstep"));
        // Five buttons side by side, inside the page, each with its picture
        // drawn (brighter than the button's own fill).
        QRect previous;
        for (int i = 0; i < 5; ++i) {
            CustomButton* b = step.platformRow->button(i);
            const QRect r = in(b, &step);
            QCOMPARE(r.size(), QSize(120, 120));
            QVERIFY(step.rect().contains(r));
            if (i > 0)
                QCOMPARE(r.left(), previous.right() + 1 + 10);
            QVERIFY2(vxlshot::brightest(shot, r.adjusted(30, 10, -30, -50)) > 150, qPrintable(QString::number(i)));
            previous = r;
        }
    }

    // 1.12.2 picked from Java's open list with the mouse, no edition
    // chosen before: Java's button turns green and Next with it.
    void outputStepVersionPicked()
    {
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QComboBox* java = step.versionLists[0];
        java->showPopup();
        QAbstractItemView* view = java->view();
        QTRY_VERIFY(view->isVisible());
        const QModelIndex index = view->model()->index(java->findText(QStringLiteral("1.12.2")), 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QTRY_VERIFY(!view->isVisible());
        QTest::mouseMove(&step, QPoint(1, 1));
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("outputstep_java_by_version"));
        QCOMPARE(java->currentText(), QStringLiteral("1.12.2"));
        const QRect r = in(step.platformButtons[0], &step);
        QCOMPARE(QColor(shot.pixel(r.left() + 6, r.center().y())), kGreen);
        const QRect next = in(step.nextButton, &step);
        QCOMPARE(QColor(shot.pixel(next.left() + 10, next.center().y())), kGreen);
    }

    void outputStep()
    {
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QTest::mouseClick(step.platformButtons[1], Qt::LeftButton);
        step.versionLists[1]->setCurrentText(QStringLiteral("1.12.1.1"));
        QTest::mouseMove(&step, QPoint(1, 1));
        const QImage shot = vxlshot::capture(step);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("outputstep_bedrock"));
        // The chosen edition's button is green, the others are not.
        for (int i = 0; i < 5; ++i) {
            const QRect r = in(step.platformButtons[i], &step);
            const QColor fill(shot.pixel(r.left() + 6, r.center().y()));
            if (i == 1)
                QCOMPARE(fill, kGreen);
            else
                QCOMPARE(fill, QColor(QStringLiteral("#2d333e")));
            // Each list sits right under its button, as wide as it.
            const QRect list = in(step.versionLists[i], &step);
            QCOMPARE(list.top(), r.bottom() + 1);
            QCOMPARE(list.width(), r.width());
        }
        // Next is enabled: green.
        const QRect next = in(step.nextButton, &step);
        QCOMPARE(QColor(shot.pixel(next.left() + 10, next.center().y())), kGreen);
    }
};

VXL_TEST_MAIN(ScreenshotWizardSteps)
#include "scr_wizardsteps.moc"
