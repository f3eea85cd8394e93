#include "conversion/metapixmap.h"
#include "testsupport.h"

#include <QImage>
#include <QVector>
#include <QtTest>

namespace {

// A 16 x 16 picture, transparent except for the first `count` pixels (row by
// row), which get `colour`.
QPixmap picture(int count, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(16, 16, format);
    image.fill(format == QImage::Format_ARGB32 ? QColor(0, 0, 0, 0) : QColor(Qt::black));
    for (int i = 0; i < count; ++i)
        image.setPixelColor(i % 16, i / 16, colour);
    return QPixmap::fromImage(image);
}

} // namespace

class TestMetaPixmap : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void scans_data();
    void scans();
    void averagesChannelsUnweighted();
};

void TestMetaPixmap::construction()
{
    MetaPixmap empty;
    QVERIFY(empty.isNull());
    QCOMPARE(empty.color, QColor(Qt::transparent));
    QCOMPARE(empty.transparent, 1u);

    MetaPixmap fromPicture(picture(40, Qt::red));
    QVERIFY(!fromPicture.color.isValid());
    QCOMPARE(fromPicture.size(), QSize(16, 16));

    fromPicture.color = Qt::blue;
    fromPicture.transparent = 0;
    QVector<MetaPixmap> list{empty, fromPicture};
    const MetaPixmap copy = list.at(1);
    QCOMPARE(copy.color, QColor(Qt::blue));
    QCOMPARE(copy.transparent, 0u);
    QCOMPARE(copy.toImage(), fromPicture.toImage());
}

void TestMetaPixmap::scans_data()
{
    QTest::addColumn<QPixmap>("pixmap");
    QTest::addColumn<bool>("fullyTransparent");
    QTest::addColumn<bool>("fullyOpaque");
    QTest::addColumn<QColor>("average");

    QTest::newRow("null") << QPixmap() << false << true << QColor(Qt::transparent);
    QTest::newRow("31 visible") << picture(31, QColor(10, 20, 30)) << false << false << QColor(Qt::transparent);
    QTest::newRow("32 visible") << picture(32, QColor(10, 20, 30)) << false << false << QColor(10, 20, 30);
    QTest::newRow("nothing visible") << picture(0, Qt::red) << true << false << QColor(Qt::transparent);
    QTest::newRow("all visible") << picture(256, QColor(1, 2, 3)) << false << true << QColor(1, 2, 3);
    QTest::newRow("one pixel half transparent")
        << [] {
               QImage image(16, 16, QImage::Format_ARGB32);
               image.fill(QColor(255, 255, 255));
               image.setPixelColor(15, 15, QColor(255, 255, 255, 128));
               return QPixmap::fromImage(image);
           }()
        << false << false << QColor(255, 255, 255);
    QTest::newRow("no alpha channel") << picture(0, Qt::red, QImage::Format_RGB32) << false << true
                                      << QColor(Qt::black);
}

void TestMetaPixmap::scans()
{
    QFETCH(QPixmap, pixmap);
    QFETCH(bool, fullyTransparent);
    QFETCH(bool, fullyOpaque);
    QFETCH(QColor, average);

    const MetaPixmap m(pixmap);
    QCOMPARE(m.isFullyTransparent(), fullyTransparent);
    QCOMPARE(m.isFullyOpaque(), fullyOpaque);
    QCOMPARE(m.averageColor(), average);
    QCOMPARE(m.averageColor().alpha(), average.alpha());
}

void TestMetaPixmap::averagesChannelsUnweighted()
{
    // Alpha is no weight: 32 barely visible pixels count like solid ones.
    // (White survives the pixmap's premultiplied storage at any alpha.)
    QCOMPARE(MetaPixmap(picture(32, QColor(255, 255, 255, 1))).averageColor(), QColor(255, 255, 255));
    QCOMPARE(MetaPixmap(picture(31, QColor(255, 255, 255, 1))).averageColor(), QColor(Qt::transparent));

    // Each channel is an integer division of its sum.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 0));
    for (int i = 0; i < 32; ++i)
        image.setPixelColor(i % 16, i / 16, i < 16 ? QColor(10, 200, 7) : QColor(13, 101, 8));
    QCOMPARE(MetaPixmap(QPixmap::fromImage(image)).averageColor(), QColor(11, 150, 7, 255));
}

VXL_TEST_MAIN(TestMetaPixmap)
#include "tst_metapixmap.moc"
