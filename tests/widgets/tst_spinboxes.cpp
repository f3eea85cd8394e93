#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/correctingdoublespinbox.h"
#include "widgets/correctingspinbox.h"
#include "widgets/customdoublespinbox.h"
#include "widgets/customspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/spinboxsheets.h"
#include "widgets/uiscale.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(QValidator::State)

namespace {

QValidator::State check(const QAbstractSpinBox& box, QString text)
{
    int pos = text.size();
    return box.validate(text, pos);
}

// Types text into the box's line edit as a user would, replacing what is there.
void retype(QAbstractSpinBox& box, const QString& text)
{
    auto* edit = box.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(&box, text);
}

void focusIn(QWidget* w)
{
    QFocusEvent e(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

void focusOut(QWidget* w)
{
    QFocusEvent e(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(w, &e);
}

// Records which mouse events reach the box itself.
class DoubleClickProbe : public CorrectingDoubleSpinBox
{
public:
    int boxDoubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        ++boxDoubleClicks;
        CorrectingDoubleSpinBox::mouseDoubleClickEvent(event);
    }
};

} // namespace

class TestSpinBoxes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void doubleValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QValidator::State>("state");
        QTest::newRow("seven decimals") << "1.1234567" << QValidator::Acceptable;
        QTest::newRow("eighth decimal refused") << "1.12345678" << QValidator::Invalid;
        QTest::newRow("trailing point") << "1." << QValidator::Acceptable;
        QTest::newRow("above the maximum") << "500" << QValidator::Intermediate;
        QTest::newRow("below the minimum") << "-500" << QValidator::Intermediate;
        QTest::newRow("bound") << "320" << QValidator::Acceptable;
        QTest::newRow("empty goes to the base") << "" << QValidator::Intermediate;
        QTest::newRow("letters go to the base") << "abc" << QValidator::Invalid;
        QTest::newRow("nan goes to the base") << "nan" << QValidator::Intermediate; // never Acceptable
    }
    void doubleValidation()
    {
        QFETCH(QString, text);
        QFETCH(QValidator::State, state);
        CorrectingDoubleSpinBox box;
        box.setDecimals(7);
        box.setRange(-64, 320);
        QCOMPARE(check(box, text), state);
    }

    void intValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QValidator::State>("state");
        QTest::newRow("inside") << "12" << QValidator::Acceptable;
        QTest::newRow("above") << "1000" << QValidator::Intermediate;
        QTest::newRow("below") << "-1000" << QValidator::Intermediate;
        QTest::newRow("beyond 32 bits") << "99999999999" << QValidator::Intermediate;
        QTest::newRow("letters go to the base") << "x1" << QValidator::Invalid;
    }
    void intValidation()
    {
        QFETCH(QString, text);
        QFETCH(QValidator::State, state);
        CorrectingSpinBox box;
        box.setRange(-100, 100);
        QCOMPARE(check(box, text), state);
    }

    void fixupClamps()
    {
        CorrectingDoubleSpinBox d;
        d.setDecimals(7);
        d.setRange(-64, 320);
        QString t = QStringLiteral("400");
        d.fixup(t);
        QCOMPARE(t, QStringLiteral("320.0000000"));
        t = QStringLiteral("-99.5");
        d.fixup(t);
        QCOMPARE(t, QStringLiteral("-64.0000000"));

        CorrectingSpinBox i;
        i.setRange(-100, 100);
        t = QStringLiteral("99999999999");
        i.fixup(t);
        QCOMPARE(t, QStringLiteral("100"));
        t = QStringLiteral("-101");
        i.fixup(t);
        QCOMPARE(t, QStringLiteral("-100"));
    }

    void textFromValueDropsTrailingZeros_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5") << 2.5 << "2.5";
        QTest::newRow("3") << 3.0 << "3";
        QTest::newRow("0.125") << 0.125 << "0.125";
        QTest::newRow("-0.5") << -0.5 << "-0.5";
        QTest::newRow("no group separators") << 1234567.25 << "1234567.25";
        QTest::newRow("100") << 100.0 << "100";
    }
    void textFromValueDropsTrailingZeros()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        CustomDoubleSpinBox box(QStringLiteral("X"), 0, -1e9, 1e9, Qt::AlignRight);
        QCOMPARE(box.spinBox->textFromValue(value), text);
        box.spinBox->setValue(value);
        QCOMPARE(box.spinBox->text(), text);
    }

    void typingWithATrailingPointShowsTheNumber()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        CustomDoubleSpinBox box(QStringLiteral("X"), 0, -64, 320, Qt::AlignRight, &window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(&box);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box.spinBox->setFocus();
        retype(*box.spinBox, QStringLiteral("1."));
        QCOMPARE(box.spinBox->text(), QStringLiteral("1."));
        // An eighth decimal is refused as it is typed.
        retype(*box.spinBox, QStringLiteral("0.12345678"));
        QCOMPARE(box.spinBox->text(), QStringLiteral("0.1234567"));
        retype(*box.spinBox, QStringLiteral("1."));
        QTest::keyClick(box.spinBox, Qt::Key_Return);
        QCOMPARE(box.spinBox->value(), 1.0);
        QCOMPARE(box.spinBox->text(), QStringLiteral("1"));
        // Above the maximum stays editable, and leaving the box sets the maximum.
        retype(*box.spinBox, QStringLiteral("400"));
        QCOMPARE(box.spinBox->text(), QStringLiteral("400"));
        other->setFocus();
        QTRY_VERIFY(!box.spinBox->hasFocus());
        QCOMPARE(box.spinBox->value(), 320.0);
        QCOMPARE(box.spinBox->text(), QStringLiteral("320"));
        layout->removeWidget(&box);
        box.setParent(nullptr);
    }

    void silentAndLoudValues()
    {
        CustomDoubleSpinBox box(QStringLiteral("W"), 1, 0, 100, Qt::AlignRight);
        QSignalSpy spy(&box, &CustomDoubleSpinBox::valueChanged);
        box.setValue(5, true);
        QCOMPARE(box.spinBox->value(), 5.0);
        QCOMPARE(spy.count(), 0);
        box.setValue(7);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 7.0);
        box.setValue(7);
        QCOMPARE(spy.count(), 1);
        box.setValue(8, false);
        QCOMPARE(spy.count(), 2);
        // The silent path reconnects: a later change is relayed once, not twice.
        box.setValue(2, true);
        box.spinBox->setValue(3);
        QCOMPARE(spy.count(), 3);
    }

    void emptyNameShowsNoLabel()
    {
        CustomSpinBox i(QString(), 3, 0, 10, Qt::AlignLeft);
        QVERIFY(i.nameLabel->isHidden());
        QCOMPARE(i.layout()->indexOf(i.nameLabel), -1);
        QCOMPARE(i.spinBox->styleSheet(), SpinBoxSheets::roundedBox(QStringLiteral("#2c323a")));
        focusIn(i.spinBox);
        QCOMPARE(i.spinBox->styleSheet(), SpinBoxSheets::roundedBox(QStringLiteral("#228bf6")));
        focusOut(i.spinBox);
        QCOMPARE(i.spinBox->styleSheet(), SpinBoxSheets::roundedBox(QStringLiteral("#2c323a")));
        QVERIFY(i.spinBox->styleSheet().contains(QStringLiteral("border-radius: 4px;")));

        CustomDoubleSpinBox d(QString(), 3, 0, 10, Qt::AlignLeft);
        QVERIFY(d.nameLabel->isHidden());
        const QString open = SpinBoxSheets::leftOpenBox(QStringLiteral("CorrectingDoubleSpinBox"), "#2c323a");
        QCOMPARE(d.spinBox->styleSheet(), open);
        QVERIFY(open.contains(QStringLiteral("border-left: none;")));
    }

    void focusSwitchesTheBorder()
    {
        CustomSpinBox i(QStringLiteral("Y"), 64, -64, 320, Qt::AlignRight);
        QVERIFY(!i.nameLabel->isHidden());
        QCOMPARE(i.nameLabel->styleSheet(),
                 QStringLiteral("DPILabel{background-color: #2b303b; border: 1px solid #2c323a; border-right: none; "
                                "border-top-left-radius: 4px; border-bottom-left-radius: 4px; color: white; padding: "
                                "0px 4px;} DPILabel:disabled{background-color: #404852; color: #66707e;}"));
        QCOMPARE(i.spinBox->styleSheet(),
                 QStringLiteral("CorrectingSpinBox{outline: none; background-color: #16181e; border: 1px solid "
                                "#2c323a; border-left: none; border-top-right-radius: 4px; border-bottom-right-radius: "
                                "4px; color: #bfbfbf; padding: 0px 4px;} CorrectingSpinBox:disabled{color: #66707e;}"));
        focusIn(i.spinBox);
        QVERIFY(i.nameLabel->styleSheet().contains(QStringLiteral("1px solid #228bf6")));
        QVERIFY(i.spinBox->styleSheet().contains(QStringLiteral("1px solid #228bf6")));
        QVERIFY(!i.spinBox->styleSheet().contains(QStringLiteral("#2c323a")));
        focusOut(i.spinBox);
        QVERIFY(i.spinBox->styleSheet().contains(QStringLiteral("1px solid #2c323a")));

        CustomDoubleSpinBox d(QStringLiteral("X"), 0, -10, 10, Qt::AlignRight);
        QSignalSpy focus(d.spinBox, &CorrectingDoubleSpinBox::focusChanged);
        focusIn(d.spinBox);
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).toBool(), true);
        QCOMPARE(d.nameLabel->styleSheet(), SpinBoxSheets::label(QStringLiteral("#228bf6")));
    }

    void nameWidthKeepsItsLabelForm_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1.0") << 1.0f;
        QTest::newRow("1.5") << 1.5f;
    }
    void nameWidthKeepsItsLabelForm()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        CustomDoubleSpinBox d(QStringLiteral("X"), 0, -10, 10, Qt::AlignRight);
        d.setNameWidth(int(23 * scale));
        QCOMPARE(d.nameLabel->width(), int(23 * scale));
        QCOMPARE(d.nameLabel->minimumWidth(), int(23 * scale));
        QCOMPARE(d.nameLabel->alignment(), Qt::AlignCenter);
        const QString S = QString::number(1 * scale, 'g', 6), Q = QString::number(4 * scale, 'g', 6);
        const QString unfocused = "DPILabel{background-color: #2b303b; border: " + S
            + "px solid #2c323a; border-right: none; border-top-left-radius: " + Q + "px; border-bottom-left-radius: "
            + Q + "px; color: white;} DPILabel:disabled{background-color: #404852; color: #66707e;}";
        QCOMPARE(d.nameLabel->styleSheet(), unfocused);
        focusIn(d.spinBox);
        QString focused = unfocused;
        focused.replace(QStringLiteral("#2c323a"), QStringLiteral("#228bf6"));
        QCOMPARE(d.nameLabel->styleSheet(), focused);
        focusOut(d.spinBox);
        QCOMPARE(d.nameLabel->styleSheet(), unfocused);
    }

    void setNameChangesOnlyTheText()
    {
        CustomDoubleSpinBox d(QStringLiteral("X"), 0, -10, 10, Qt::AlignRight);
        d.setName(QStringLiteral("Radius"));
        QCOMPARE(d.nameLabel->text(), QStringLiteral("Radius"));
        QVERIFY(!d.nameLabel->isHidden());
        CustomSpinBox i(QString(), 0, 0, 10, Qt::AlignRight);
        i.setName(QStringLiteral("Late"));
        QVERIFY(i.nameLabel->isHidden());
    }

    void rangeBeyondIntIsClamped()
    {
        CustomSpinBox i(QStringLiteral("N"), qint64(1) << 40, -(qint64(1) << 40), qint64(1) << 40, Qt::AlignLeft);
        QCOMPARE(i.spinBox->maximum(), std::numeric_limits<int>::max());
        QCOMPARE(i.spinBox->minimum(), std::numeric_limits<int>::min());
        QCOMPARE(i.spinBox->value(), std::numeric_limits<int>::max());
    }

    void doubleClickSelectsTheWholeText_data()
    {
        QTest::addColumn<bool>("integer");
        QTest::newRow("decimal") << false;
        QTest::newRow("integer") << true;
    }
    void doubleClickSelectsTheWholeText()
    {
        QFETCH(bool, integer);
        QWidget window;
        window.resize(300, 80);
        QAbstractSpinBox* box = nullptr;
        DoubleClickProbe* probe = nullptr;
        if (integer) {
            auto* i = new CorrectingSpinBox(&window);
            i->setRange(0, 1000000);
            i->setValue(123456);
            box = i;
        } else {
            probe = new DoubleClickProbe;
            probe->setParent(&window);
            probe->setDecimals(7);
            probe->setRange(-1000, 1000);
            probe->setValue(12.375);
            box = probe;
        }
        box->setGeometry(10, 10, 200, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* edit = box->findChild<QLineEdit*>();
        const QString whole = edit->text();
        QVERIFY(!whole.isEmpty());
        const QPoint at = box->mapTo(&window, QPoint(box->width() / 3, box->height() / 2));
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(edit->selectedText(), whole);
        if (probe)
            QCOMPARE(probe->boxDoubleClicks, 0); // the line edit took it
    }
};

VXL_TEST_MAIN(TestSpinBoxes)
#include "tst_spinboxes.moc"
