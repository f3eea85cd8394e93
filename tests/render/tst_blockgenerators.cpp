#include "blockpackfixture.h"
#include "chunk/blockstate.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "render/blockrendererfactories.h"
#include "render/blocktoprendergenerator.h"
#include "render/databaseicongenerator.h"
#include "testsupport.h"

#include <QtTest>

// The colour functions, and the generators with no rendering engine.
class TestBlockGenerators : public QObject
{
    Q_OBJECT

private slots:
    void multiplyColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<quint32>("tint");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("half grey") << QColor(200, 100, 50, 128) << 0xff808080u << QColor(100, 50, 25, 128);
        QTest::newRow("white keeps") << QColor(200, 100, 50, 7) << 0xffffffffu << QColor(200, 100, 50, 7);
        QTest::newRow("black") << QColor(200, 100, 50, 255) << 0xff000000u << QColor(0, 0, 0, 255);
        // Truncated, per channel; the tint's alpha plays no part.
        QTest::newRow("water") << QColor(242, 242, 242) << 0x003f76e4u << QColor(59, 111, 216);
    }
    void multiplyColor()
    {
        QFETCH(QColor, color);
        QFETCH(quint32, tint);
        QFETCH(QColor, expected);
        QCOMPARE(BlockTopRenderGenerator::multiplyColor(color, tint), expected);
    }

    void tintImage()
    {
        QImage image(5, 3, QImage::Format_ARGB32);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x)
                image.setPixel(x, y, qRgba(x * 60, y * 100, 255 - x * 50, x * 63));
        }
        // Another format on the way in: the result is straight ARGB32 all the same.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        const QImage same = BlockTopRenderGenerator::tintImage(rgba, 0xffffffff);
        QCOMPARE(same.format(), QImage::Format_ARGB32);
        QCOMPARE(same, image);

        const QImage black = BlockTopRenderGenerator::tintImage(image, 0xff000000);
        const QImage half = BlockTopRenderGenerator::tintImage(image, 0xff808080);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const QRgb p = image.pixel(x, y);
                QCOMPARE(black.pixel(x, y), qRgba(0, 0, 0, qAlpha(p)));
                QCOMPARE(half.pixel(x, y),
                         qRgba(qRed(p) * 128 / 255, qGreen(p) * 128 / 255, qBlue(p) * 128 / 255, qAlpha(p)));
            }
        }
    }

    void noEngineDrawsNothingAndCachesNothing()
    {
        QVERIFY(!blockpack::install().isEmpty());
        BlockDatabase* db = BlockDatabase::instance();
        db->renderingEngine = nullptr;
        registerBlockRenderers();
        db->load();
        QVERIFY(dynamic_cast<DatabaseIconGenerator*>(db->iconGenerator));
        QVERIFY(dynamic_cast<BlockTopRenderGenerator*>(db->topRenderGenerator));

        DatabaseIconGenerator icons;
        QVERIFY(!icons.available());
        QVERIFY(icons.generateIcon(0, "blocks", "red_block", "", 255).isNull());
        BlockTopRenderGenerator tops;
        QVERIFY(!tops.available());
        const BlockState red = BlockState::fromNameStates("red_block", "");
        QVERIFY(tops.generateTopRender(&red, 0, BiomeTints()).isNull());

        for (int round = 0; round < 2; ++round) {
            LookupTable::Entry* entry = db->iconIndex(0, "blocks", "red_block", "", -1, 255).get();
            QVERIFY(entry);
            QCOMPARE(entry->icon.load(), -1);
            auto* render = static_cast<BlockConversionTable*>(db->renderTables(0)->tables.at(0).value("blocks"));
            const BlockState* out = render->convert(red, 255);
            QVERIFY(out);
            QCOMPARE(out->mapColor, -1);
            QCOMPARE(render->find(red, 255)->mapColor.load(), -1);
        }
        QCOMPARE(db->iconCount(), 1);
        BlockDatabase::setRendererFactories({}, {});
        db->load();
    }
};

VXL_TEST_MAIN(TestBlockGenerators)
#include "tst_blockgenerators.moc"
