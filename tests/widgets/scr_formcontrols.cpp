#include "screenshot.h"
#include "widgets/appfonts.h"
#include "widgets/correctingspinbox.h"
#include "widgets/customprogressbar.h"
#include "widgets/customspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/dualslider.h"
#include "widgets/namedswitcher.h"
#include "widgets/settingsentrywidget.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

// Its own namespace: it is compiled in one unit with other test files.
namespace scr_formcontrols {

namespace {

bool near(QRgb px, const QColor& c, int tolerance)
{
    return qAbs(qRed(px) - c.red()) <= tolerance && qAbs(qGreen(px) - c.green()) <= tolerance
        && qAbs(qBlue(px) - c.blue()) <= tolerance;
}

bool anyNear(const QImage& img, const QRect& area, const QColor& c, int tolerance)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(img.pixel(x, y), c, tolerance))
                return true;
    return false;
}

QRect in(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

} // namespace

class ScreenshotFormControls : public QObject
{
    Q_OBJECT
private slots:
    void settingsColumn()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.setStyleSheet(QStringLiteral("QWidget#window{background-color: #232830;}"));
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(30);
        auto* column = new QVBoxLayout;
        column->setSpacing(18);
        row->addLayout(column);

        auto* on = new SettingsEntryWidget(QStringLiteral("Check for updates"),
                                           QStringLiteral("Looks for a newer version at start-up."), 0);
        on->switcher->setChecked(true);
        auto* off = new SettingsEntryWidget(QStringLiteral("Show debug log"),
                                            QStringLiteral("Shows the log panel beside every page."), 0);
        auto* choice = new SettingsEntryWidget(QStringLiteral("Debug log position"),
                                               QStringLiteral("Where the log panel sits."), 1);
        choice->namedSwitcher->addOption(QStringLiteral("Bottom"));
        choice->namedSwitcher->addOption(QStringLiteral("Right"));
        auto* folder = new SettingsEntryWidget(QStringLiteral("Working directory"),
                                               QStringLiteral("Where workspaces and extensions live."), 2);
        folder->lineEdit->setText(QStringLiteral("/home/someone/.local/share/Voxelry"));
        for (QWidget* w : {static_cast<QWidget*>(on), static_cast<QWidget*>(off), static_cast<QWidget*>(choice),
                           static_cast<QWidget*>(folder)})
            column->addWidget(w);

        CustomProgressBar* bars[3];
        for (int i = 0; i < 3; ++i) {
            bars[i] = new CustomProgressBar;
            bars[i]->setFixedSize(400, 14);
            bars[i]->value = 30 + 30 * i;
            bars[i]->setColor(i);
            column->addWidget(bars[i]);
        }
        auto* spin = new CustomSpinBox(QStringLiteral("Y"), 64, -64, 320, Qt::AlignRight);
        spin->setFixedSize(160, 28);
        column->addWidget(spin);
        column->addStretch(1);

        auto* slider = new DualSlider;
        slider->setMinimum(-64);
        slider->setMaximum(320);
        for (int t : {-64, 0, 64, 128, 256, 320})
            slider->addTick(t);
        slider->setCurrentMax(256);
        slider->setCurrentMin(0);
        slider->setFixedWidth(90);
        row->addWidget(slider, 0, Qt::AlignTop);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        spin->spinBox->setFocus();
        QTRY_VERIFY(spin->spinBox->hasFocus());
        const QImage shot = vxlshot::capture(window);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("formcontrols"))));

        // Switch tracks: green on, grey off (a point left of the knob when on).
        const QRect onRect = in(on->switcher, &window);
        const QRect offRect = in(off->switcher, &window);
        QCOMPARE(QColor(shot.pixel(onRect.left() + 10, onRect.center().y())), QColor(QStringLiteral("#43a975")));
        QCOMPARE(QColor(shot.pixel(offRect.right() - 10, offRect.center().y())), QColor(QStringLiteral("#47505c")));
        // The focused box's border is blue, on the label and on the box.
        const QRect spinRect = in(spin, &window);
        QCOMPARE(QColor(shot.pixel(spinRect.center().x(), spinRect.top())), QColor(QStringLiteral("#228bf6")));
        QCOMPARE(QColor(shot.pixel(in(spin->nameLabel, &window).center().x(), spinRect.top())), QColor(QStringLiteral("#228bf6")));
        // Progress bars in their three colours.
        const char* colours[3] = {"#43a975", "#c78030", "#c04040"};
        for (int i = 0; i < 3; ++i) {
            const QRect r = in(bars[i], &window);
            QCOMPARE(QColor(shot.pixel(r.left() + 60, r.center().y())), QColor(QString::fromLatin1(colours[i])));
            QCOMPARE(QColor(shot.pixel(r.right() - 20, r.center().y())), QColor(QStringLiteral("#373f49")));
        }
        // The slider: track, tick lines with their labels, two green handles.
        const QRect s = in(slider, &window);
        const int H = slider->height();
        QCOMPARE(QColor(shot.pixel(s.left() + 4, s.top() + H / 2 + 7)), QColor(QStringLiteral("#16181e")));
        for (int t : {-64, 64, 128, 320}) {
            const int y = s.top() + H - (t + 64 + 12);
            QCOMPARE(QColor(shot.pixel(s.left() + 20, y)), QColor(QStringLiteral("#56616f")));
            QVERIFY2(anyNear(shot, QRect(s.left() + 54, y - 10, 30, 12), QColor(QStringLiteral("#75808f")), 12),
                     qPrintable(QString::number(t)));
        }
        const QRect upper = in(slider->upperHandle(), &window);
        const QRect lower = in(slider->lowerHandle(), &window);
        QCOMPARE(QColor(shot.pixel(upper.center())), QColor(QStringLiteral("#2dc273")));
        QCOMPARE(QColor(shot.pixel(lower.center())), QColor(QStringLiteral("#2dc273")));
        QCOMPARE(upper.bottom() + 1, s.top() + H - (256 + 64 + 12));
        QCOMPARE(lower.top(), s.top() + H - (0 + 64 + 12));
    }
};

} // namespace scr_formcontrols

VXL_TEST_MAIN(scr_formcontrols::ScreenshotFormControls)
#include "scr_formcontrols.moc"
