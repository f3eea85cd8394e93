#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

// A widget that scales its own tree in its constructor, as pages do.
class SelfScaled : public QWidget
{
public:
    explicit SelfScaled(QWidget* parent = nullptr) : QWidget(parent)
    {
        setGeometry(0, 0, 40, 20);
        auto* l = new QHBoxLayout(this);
        l->setSpacing(4);
        l->setContentsMargins(4, 4, 4, 4);
        inner = new QWidget(this);
        inner->setGeometry(0, 0, 10, 10);
        applyDpiToWidget(this);
        applyDpiToChildren(this);
    }
    QWidget* inner;
};

class TestUiScale : public QObject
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

    void scaleIsTheProductOfBothFactors()
    {
        setUiScaleFactors(1.25f, 1.5f);
        QCOMPARE(dpiScale(), 1.25f);
        QCOMPARE(userScale(), 1.5f);
        QCOMPARE(uiScale(), 1.875f);
    }

    void scaledFontPixelSize_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("10pt at 1.0") << 1.0f << 10 << 13;
        QTest::newRow("10pt at 1.5") << 1.5f << 10 << 19;
        QTest::newRow("12pt at 1.5") << 1.5f << 12 << 24;
        QTest::newRow("9pt at 1.25") << 1.25f << 9 << 15; // qRound(12) × 1.25 = 15
        QTest::newRow("11pt at 1.75") << 1.75f << 11 << 26; // qRound(14.67) = 15 × 1.75 = 26.25
    }
    void scaledFontPixelSize()
    {
        QFETCH(float, scale);
        QFETCH(int, pointSize);
        QFETCH(int, pixelSize);
        setUiScaleFactors(1.0f, scale);
        const QFont f = scaledFont(QStringLiteral("Lato"), pointSize, -1, false);
        QCOMPARE(f.pixelSize(), pixelSize);
        QCOMPARE(f.pointSize(), -1);
        QCOMPARE(f.family(), QStringLiteral("Lato"));
        QCOMPARE(f.weight(), int(QFont::Normal));
        QFontInfo info(f);
        QCOMPARE(info.pixelSize(), pixelSize);
    }

    void weightsOfTheHundredScaleMapToShippedFaces_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("style");
        QTest::newRow("-1 keeps normal") << -1 << int(QFont::Normal) << "Regular";
        QTest::newRow("300") << 300 << int(QFont::Normal) << "Regular";
        QTest::newRow("599") << 599 << int(QFont::Normal) << "Regular";
        QTest::newRow("600") << 600 << int(QFont::Bold) << "Bold";
        QTest::newRow("900") << 900 << int(QFont::Bold) << "Bold";
        QTest::newRow("Qt bold 75") << int(QFont::Bold) << int(QFont::Bold) << "Bold";
    }
    void weightsOfTheHundredScaleMapToShippedFaces()
    {
        QFETCH(int, weight);
        QFETCH(int, expected);
        QFETCH(QString, style);
        const QFont f = scaledFont(QStringLiteral("Lato"), 10, weight, false);
        QCOMPARE(f.weight(), expected);
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Lato"));
        QCOMPARE(QFontInfo(f).styleName(), style);

        QWidget w;
        w.setFont(QFont(QStringLiteral("Lato"), 10));
        setFontWeight(&w, weight);
        QCOMPARE(w.font().weight(), expected);
    }

    void italicShipsToo()
    {
        const QFont f = scaledFont(QStringLiteral("Lato"), 10, -1, true);
        QVERIFY(QFontInfo(f).italic());
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Lato"));
    }

    void setScaledFontSizeKeepsTheWeight()
    {
        setUiScaleFactors(1.0f, 1.5f);
        QWidget w;
        w.setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
        setScaledFontSize(&w, 12);
        QCOMPARE(w.font().pixelSize(), 24);
        QCOMPARE(w.font().weight(), int(QFont::Bold));
        QCOMPARE(w.font().family(), QStringLiteral("Lato"));
    }

    void monospaceNamesComeOutFixedPitch_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Lucida Console") << "Lucida Console";
        QTest::newRow("Courier") << "Courier";
    }
    void monospaceNamesComeOutFixedPitch()
    {
        QFETCH(QString, family);
        QFont f(family, 10);
        QFontInfo info(f);
        QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
        QCOMPARE(info.family(), monospaceFamily());
        const QFontMetrics fm(f);
        QCOMPARE(fm.horizontalAdvance(QStringLiteral("iiii")), fm.horizontalAdvance(QStringLiteral("WWWW")));
    }

    void scalingAtOneAndAQuarter()
    {
        setUiScaleFactors(1.0f, 1.25f);
        QWidget root;
        auto* child = new QWidget(&root);
        child->setGeometry(2, 3, 30, 10);
        child->setContentsMargins(3, 1, 0, 2);
        auto* layout = new QVBoxLayout;
        layout->setSpacing(3);
        layout->setContentsMargins(3, 3, 3, 3);
        auto* inner = new QHBoxLayout;
        inner->setSpacing(8);
        inner->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(inner);
        child->setLayout(layout);

        applyDpiToChildren(&root);
        QCOMPARE(child->geometry(), QRect(2, 3, 37, 12));
        QCOMPARE(child->contentsMargins(), QMargins(4, 1, 0, 3));
        QCOMPARE(layout->spacing(), 3);
        QCOMPARE(layout->contentsMargins(), QMargins(4, 4, 4, 4));
        QCOMPARE(inner->spacing(), 10);
        QVERIFY(child->property("DPI_applied").toBool());
        QVERIFY(layout->property("DPI_applied").toBool());
        QVERIFY(inner->property("DPI_applied").toBool());
        QVERIFY(!root.property("DPI_applied").toBool());

        // A second pass changes nothing.
        applyDpiToChildren(&root);
        QCOMPARE(child->geometry(), QRect(2, 3, 37, 12));
        QCOMPARE(child->contentsMargins(), QMargins(4, 1, 0, 3));
        QCOMPARE(layout->contentsMargins(), QMargins(4, 4, 4, 4));
        QCOMPARE(inner->spacing(), 10);
    }

    void defaultSpacingOnAParentlessLayoutStaysNegative()
    {
        setUiScaleFactors(1.0f, 1.25f);
        QHBoxLayout layout;
        QCOMPARE(layout.spacing(), -1);
        applyDpiToLayout(&layout);
        QCOMPARE(layout.spacing(), -1);
        QVERIFY(layout.property("DPI_applied").toBool());
    }

    void installedLayoutScalesTheStyleSpacing()
    {
        setUiScaleFactors(1.0f, 1.25f);
        QScopedPointer<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QVERIFY(fusion);
        QWidget w;
        w.setStyle(fusion.data());
        auto* layout = new QHBoxLayout(&w);
        QCOMPARE(layout->spacing(), 6);
        applyDpiToLayout(layout);
        QCOMPARE(layout->spacing(), 7);
    }

    void childScaledByItsOwnConstructorIsNotScaledAgain()
    {
        setUiScaleFactors(1.0f, 1.5f);
        QWidget root;
        auto* page = new SelfScaled(&root);
        QCOMPARE(page->geometry(), QRect(0, 0, 60, 30));
        QCOMPARE(page->inner->geometry(), QRect(0, 0, 15, 15));
        QCOMPARE(page->layout()->spacing(), 6);
        applyDpiToWidget(&root);
        applyDpiToChildren(&root);
        QCOMPARE(page->geometry(), QRect(0, 0, 60, 30));
        QCOMPARE(page->inner->geometry(), QRect(0, 0, 15, 15));
        QCOMPARE(page->layout()->spacing(), 6);
        QCOMPARE(page->layout()->contentsMargins(), QMargins(6, 6, 6, 6));
    }

    void atOneNothingChangesButTheMarkIsSet()
    {
        QWidget root;
        auto* child = new QWidget(&root);
        child->setGeometry(1, 2, 33, 17);
        auto* layout = new QHBoxLayout(child);
        layout->setSpacing(5);
        layout->setContentsMargins(1, 2, 3, 4);
        applyDpiToChildren(&root);
        QCOMPARE(child->geometry(), QRect(1, 2, 33, 17));
        QCOMPARE(layout->spacing(), 5);
        QCOMPARE(layout->contentsMargins(), QMargins(1, 2, 3, 4));
        QVERIFY(child->property("DPI_applied").toBool());
        QVERIFY(layout->property("DPI_applied").toBool());
    }

    void checkedPropertyMirrorsTheState()
    {
        QPushButton b;
        b.setCheckable(true);
        b.setStyleSheet(QStringLiteral("QPushButton[checked=\"true\"]{color: #ff0000;} QPushButton{color: #00ff00;}"));
        setCheckedProperty(&b, true);
        QVERIFY(b.isChecked());
        QCOMPARE(b.property("checked").toString(), QStringLiteral("true"));
        QCOMPARE(b.palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        setCheckedProperty(&b, false);
        QVERIFY(!b.isChecked());
        QCOMPARE(b.property("checked").toString(), QStringLiteral("false"));
        QCOMPARE(b.palette().color(QPalette::ButtonText), QColor(0, 255, 0));
    }

    void nullArgumentsAreIgnored()
    {
        applyDpiToWidget(nullptr);
        applyDpiToLayout(nullptr);
        applyDpiToChildren(nullptr);
        setCheckedProperty(nullptr, true);
        setFontWeight(nullptr, 600);
        setScaledFontSize(nullptr, 10);
        QVERIFY(true);
    }
};

VXL_TEST_MAIN(TestUiScale)
#include "tst_uiscale.moc"
