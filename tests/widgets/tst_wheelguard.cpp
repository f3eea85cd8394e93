#include "testsupport.h"
#include "widgets/correctingdoublespinbox.h"
#include "widgets/correctingspinbox.h"
#include "widgets/customcombobox.h"
#include "widgets/customdoublespinbox.h"
#include "widgets/customspinbox.h"
#include "widgets/wheelguard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace {

enum Kind { DecimalBox, IntegerBox, Combo, Slider };

// A page that scrolls, with one control of `kind` between tall labels, as
// the pruner's sidebar holds its layer cards.
struct ScrollingPage
{
    QWidget window;
    QScrollArea* area;
    QWidget* control = nullptr; // the widget that takes the wheel
    QWidget* target = nullptr;  // where the user points and clicks

    explicit ScrollingPage(Kind kind)
    {
        window.resize(300, 200);
        auto* outer = new QVBoxLayout(&window);
        area = new QScrollArea;
        area->setWidgetResizable(true);
        outer->addWidget(area);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->addWidget(new QLabel(QStringLiteral("above")));
        layout->addSpacing(150);
        switch (kind) {
        case DecimalBox: {
            auto* box = new CustomDoubleSpinBox(QStringLiteral("W"), 4, 0, 1000, Qt::AlignLeft);
            control = box->spinBox;
            target = box->spinBox;
            layout->addWidget(box);
            break;
        }
        case IntegerBox: {
            auto* box = new CustomSpinBox(QStringLiteral("Y"), 64, -64, 320, Qt::AlignLeft);
            control = box->spinBox;
            target = box->spinBox;
            layout->addWidget(box);
            break;
        }
        case Combo: {
            auto* combo = new CustomComboBox;
            combo->addItems({QStringLiteral("Overworld"), QStringLiteral("Nether"), QStringLiteral("End")});
            combo->setCurrentIndex(1);
            control = combo;
            target = combo;
            layout->addWidget(combo);
            break;
        }
        case Slider: {
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setRange(0, 100);
            slider->setValue(50);
            control = slider;
            target = slider;
            layout->addWidget(slider);
            break;
        }
        }
        layout->addSpacing(600);
        layout->addWidget(new QLabel(QStringLiteral("below")));
        area->setWidget(column);
    }

    double value() const
    {
        if (auto* box = qobject_cast<QDoubleSpinBox*>(control))
            return box->value();
        if (auto* box = qobject_cast<QSpinBox*>(control))
            return box->value();
        if (auto* combo = qobject_cast<QComboBox*>(control))
            return combo->currentIndex();
        return static_cast<QSlider*>(control)->value();
    }
};

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { WheelGuard::install(); }

    // Over a control the user has not focused, the wheel scrolls the page
    // and leaves the value as it was; once the user has clicked into the
    // control, the wheel is the control's.
    void wheelScrollsPastUnfocusedControls_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("decimal box") << int(DecimalBox);
        QTest::newRow("integer box") << int(IntegerBox);
        QTest::newRow("combo box") << int(Combo);
        QTest::newRow("slider") << int(Slider);
    }

    void wheelScrollsPastUnfocusedControls()
    {
        QFETCH(int, kind);
        ScrollingPage page{Kind(kind)};
        page.window.show();
        QApplication::setActiveWindow(&page.window);
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        // The wheel never gives these the focus.
        QCOMPARE(page.control->focusPolicy(), Qt::StrongFocus);

        // The control scrolled under the pointer; the wheel turns on.
        page.area->ensureWidgetVisible(page.target);
        QScrollBar* bar = page.area->verticalScrollBar();
        const int scrolled = bar->value();
        const double before = page.value();
        const QPoint centre = page.target->rect().center();
        QCOMPARE(page.window.childAt(page.target->mapTo(&page.window, centre)) == page.target
                     || page.target->isAncestorOf(page.window.childAt(page.target->mapTo(&page.window, centre))),
                 true);
        vxltest::turnWheel(page.target, centre, -1);
        QCOMPARE(page.value(), before);
        QVERIFY2(bar->value() > scrolled, qPrintable(QStringLiteral("%1 -> %2").arg(scrolled).arg(bar->value())));
        QVERIFY(!page.control->hasFocus());

        // Focused by the user (a click; a combo box's list closed again),
        // the control takes the wheel and the page stays.
        page.area->ensureWidgetVisible(page.target);
        QTest::mouseClick(page.target, Qt::LeftButton, Qt::NoModifier, centre);
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // The window is active again once the list has closed (the test's
        // platform has no window manager to give the activation back).
        page.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        QTRY_VERIFY(page.control->hasFocus());
        const double focused = page.value();
        const int still = bar->value();
        vxltest::turnWheel(page.target, centre, -1);
        QVERIFY2(page.value() != focused, qPrintable(QString::number(focused)));
        QCOMPARE(bar->value(), still);
    }

    // The page's own scroll bar keeps the wheel.
    void scrollBarKeepsTheWheel()
    {
        ScrollingPage page{Combo};
        page.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QScrollBar* bar = page.area->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        bar->setValue(0);
        vxltest::turnWheel(bar, bar->rect().center(), -1);
        QVERIFY(bar->value() > 0);
    }
};

VXL_TEST_MAIN(TestWheelGuard)
#include "tst_wheelguard.moc"
