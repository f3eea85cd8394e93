#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/customcombobox.h"
#include "widgets/customprogressbar.h"
#include "widgets/uiscale.h"

#include <QListView>

namespace {

QImage paintOf(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.convertToFormat(QImage::Format_ARGB32);
}

const QColor kTrack(QStringLiteral("#373f49"));
const QColor kGreen(QStringLiteral("#43a975"));

} // namespace

class TestComboBoxAndProgressBar : public QObject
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

    void comboBoxSheet_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("icon");
        QTest::newRow("1.0") << 1.0f << "height:30px" << 16;
        QTest::newRow("1.25") << 1.25f << "height:37.5px" << 20;
    }
    void comboBoxSheet()
    {
        QFETCH(float, scale);
        QFETCH(QString, height);
        QFETCH(int, icon);
        setUiScaleFactors(1.0f, scale);
        QWidget parent;
        CustomComboBox box(&parent);
        QCOMPARE(box.parentWidget(), &parent);
        QVERIFY(box.styleSheet().contains(height));
        QVERIFY(box.styleSheet().startsWith(QStringLiteral("QComboBox{background-color: #16181e; color: #bfbfbf;")));
        QVERIFY(box.styleSheet().contains(
            QStringLiteral("QAbstractItemView::item:hover{background-color: #2e363e; color: white;}")));
        QCOMPARE(box.iconSize(), QSize(icon, icon));
        QVERIFY(qobject_cast<QListView*>(box.view()));
        QCOMPARE(box.font().weight(), int(QFont::Bold));
        QCOMPARE(box.sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
        QCOMPARE(box.cursor().shape(), Qt::PointingHandCursor);
    }

    void comboBoxSheetAtOne()
    {
        CustomComboBox box;
        QCOMPARE(box.styleSheet(),
                 QStringLiteral(
                     "QComboBox{background-color: #16181e; color: #bfbfbf; border-style: outset; border: 1px solid "
                     "#2c323a; margin: 0px; height:30px; padding-left: 6px; border-radius: 4px;}QComboBox::down-arrow{"
                     "border-image: url(:/img/icons/TRIANGLE_DOWN.png) 0 0 0 0 stretch stretch; padding-left: 0px; "
                     "padding-right: 8px;} QComboBox::drop-down{border: none;}QAbstractItemView::item{"
                     "background-color: #242b32; color: #bfbfbf; height: 32px; padding-left: 4px;} QFrame{border: "
                     "none;} QAbstractItemView::item:hover{background-color: #2e363e; color: white;}"));
    }

    void backgroundColourReachesBoxItemsAndHover()
    {
        CustomComboBox box;
        const QColor c(QStringLiteral("#2a3140"));
        box.setBackgroundColor(c);
        const QString sheet = box.styleSheet();
        QVERIFY(sheet.startsWith("QComboBox{background-color: " + c.name() + ";"));
        QVERIFY(sheet.contains("QAbstractItemView::item{background-color: " + c.name() + ";"));
        QVERIFY(sheet.contains("QAbstractItemView::item:hover{background-color: " + c.lighter(115).name()
                               + "; color: white;}"));
        QVERIFY(c.lighter(115).name() != c.name());
    }

    void percentage_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("percent");
        QTest::newRow("99.9 of 100") << 99.9 << 100.0 << 99;
        QTest::newRow("full") << 100.0 << 100.0 << 100;
        QTest::newRow("third") << 1.0 << 3.0 << 33;
        QTest::newRow("over") << 150.0 << 100.0 << 150;
        QTest::newRow("0 of 0") << 0.0 << 0.0 << 100;
        QTest::newRow("5 of 0") << 5.0 << 0.0 << 100;
        QTest::newRow("-5 of 0") << -5.0 << 0.0 << 0;
        QTest::newRow("huge") << 1e300 << 1.0 << std::numeric_limits<int>::max();
    }
    void percentage()
    {
        QFETCH(double, value);
        QFETCH(double, maximum);
        QFETCH(int, percent);
        CustomProgressBar bar;
        bar.maximum = maximum;
        bar.value = value;
        QCOMPARE(bar.getPercentage(), percent);
    }

    void updateProgressSetsTheValue()
    {
        CustomProgressBar bar;
        QCOMPARE(bar.maximum, 100.0);
        QCOMPARE(bar.value, 0.0);
        bar.updateProgress(42);
        QCOMPARE(bar.value, 42.0);
        QCOMPARE(bar.getPercentage(), 42);
    }

    void fill_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("filledTo"); // last green column at mid height, -1 none
        // 200 × 20 bar.
        QTest::newRow("half") << 50.0 << 100.0 << 0 << 99;
        QTest::newRow("equal") << 100.0 << 100.0 << 0 << 199;
        QTest::newRow("0 of 0") << 0.0 << 0.0 << 0 << 199;
        QTest::newRow("above the maximum") << 250.0 << 100.0 << 0 << 199;
        QTest::newRow("negative") << -10.0 << 100.0 << 0 << -1;
        QTest::newRow("state 1") << 0.0 << 100.0 << 1 << 199;
        QTest::newRow("state 2") << 100.0 << 100.0 << 2 << -1;
    }
    void fill()
    {
        QFETCH(double, value);
        QFETCH(double, maximum);
        QFETCH(int, state);
        QFETCH(int, filledTo);
        CustomProgressBar bar;
        bar.resize(200, 20);
        bar.maximum = maximum;
        bar.value = value;
        bar.setState(state);
        const QImage img = paintOf(bar);
        int last = -1;
        for (int x = 0; x < 200; ++x)
            if (QColor(img.pixel(x, 10)) == kGreen && qAlpha(img.pixel(x, 10)) == 255)
                last = x;
        // The rounded end's last column is only partly covered.
        QVERIFY2(qAbs(last - filledTo) <= 1, qPrintable(QString::number(last)));
        if (filledTo < 199)
            QCOMPARE(QColor(img.pixel(190, 10)), kTrack);
        // Never outside the track: the rounded corners stay transparent.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(img.pixel(199, 0)), 0);
        QCOMPARE(qAlpha(img.pixel(199, 19)), 0);
    }

    void colours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("colour");
        QTest::newRow("green") << 0 << "#43a975";
        QTest::newRow("orange") << 1 << "#c78030";
        QTest::newRow("red") << 2 << "#c04040";
        QTest::newRow("3: track only") << 3 << "#373f49";
        QTest::newRow("-1: track only") << -1 << "#373f49";
    }
    void colours()
    {
        QFETCH(int, index);
        QFETCH(QString, colour);
        CustomProgressBar bar;
        bar.resize(200, 20);
        bar.value = 50;
        bar.setColor(index);
        const QImage img = paintOf(bar);
        QCOMPARE(QColor(img.pixel(60, 10)), QColor(colour));
        QCOMPARE(QColor(img.pixel(150, 10)), kTrack);
    }

    void endsAreSemicircles()
    {
        CustomProgressBar bar;
        bar.resize(200, 20);
        bar.setState(1);
        const QImage img = paintOf(bar);
        // Radius 10: the corner and the points 2 and 3 px in on the diagonal lie outside.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(img.pixel(1, 1)), 0);
        QVERIFY(qAlpha(img.pixel(2, 2)) < 10);
        QCOMPARE(qAlpha(img.pixel(0, 10)) > 100, true);
        QCOMPARE(QColor(img.pixel(10, 1)), kGreen);
        QCOMPARE(QColor(img.pixel(10, 10)), kGreen);
        QCOMPARE(qAlpha(img.pixel(199, 0)), 0);
    }

    void emptyBarPaints()
    {
        CustomProgressBar bar;
        bar.resize(0, 0);
        bar.repaint();
        bar.resize(1, 1);
        paintOf(bar);
        QVERIFY(true);
    }
};

VXL_TEST_MAIN(TestComboBoxAndProgressBar)
#include "tst_combobox.moc"
