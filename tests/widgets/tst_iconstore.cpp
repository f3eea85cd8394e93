#include "testsupport.h"
#include "widgets/iconstore.h"
#include "widgets/resources.h"

#include <QSet>

namespace {

// Every image the interface loads, spelled out from the icon set's own
// grouping ("+h" names come with their "_h" hover file).
QStringList expectedIconPaths()
{
    QStringList paths;
    auto icon = [&](const QString& n, bool hover) {
        paths << ":/img/icons/" + n + ".png";
        if (hover)
            paths << ":/img/icons/" + n + "_h.png";
    };
    icon("LOGO", false);
    for (const char* n : {"LOGO_EDITOR", "LOGO_CONVERTER", "LOGO_PRUNER"})
        icon(n, true);
    for (const char* t : {"BYTE", "SHORT", "INT", "LONG", "FLOAT", "DOUBLE", "STRING", "BYTE_ARRAY", "INT_ARRAY",
                          "LONG_ARRAY", "LIST", "COMPOUND"}) {
        paths << QString(":/img/icons/tags/%1.png").arg(t) << QString(":/img/icons/tags/%1_5x.png").arg(t);
    }
    paths << ":/img/icons/files/map.png" << ":/img/icons/files/player.png";
    for (const char* n : {"ADD", "CHUNK_LOCATOR", "DATABASE", "CLOSE", "CLOSE_ALT", "FOLDER", "FILE", "REFRESH",
                          "MAX", "RESTORE", "MIN", "SETTINGS", "EXTENSIONS", "SAVE", "GOTO", "INFO", "DATA", "RESOURCES",
                          "MAPPINGS", "TRASH", "EXTENSION_INSTALLED", "EXTENSION_HUB", "SLICER"})
        icon(n, true);
    for (const char* n : {"ARROW_DOWN", "ARROW_DOWN_WHITE", "ARROW_DOWN_BLACK", "ARROW_RIGHT", "ARROW_RIGHT_WHITE",
                          "ARROW_RIGHT_BLACK", "CHANGE_MADE", "FIND", "FIND_CLOSE", "FIND_NEXT", "FIND_PREV", "REDO",
                          "UNDO", "TRIANGLE_DOWN", "DRAG", "TOOLTIP", "ERROR", "SUCCESS", "HAPPY", "STAR_SMALL",
                          "AUTHOR", "EDITION_CHECK", "EDITION_CROSS", "DOWNLOAD", "LOOKUP_CHUNK_h",
                          "LOOKUP_BLOCK_h"})
        icon(n, false);
    paths << ":/img/misc/extension_thumbnail.png";
    for (const char* n : {"BOX", "CIRCLE", "SPLIT", "POLYGON", "TIME", "VOID", "OPTIMIZE", "LAYER_TRASH"})
        icon(QString("PRUNER_") + n, true);
    for (const char* n : {"BOX_TOP_LEFT", "BOX_BOTTOM_RIGHT", "CIRCLE_CENTER", "CIRCLE_RADIUS", "SPLIT_CENTER",
                          "SPLIT_ANGLE", "PATTERN_DELETE", "PATTERN_KEEP"})
        icon(QString("PRUNER_") + n, false);
    for (const char* n : {"BOX_DELETE", "BOX_KEEP", "BOX_DELETE_INVERSE", "BOX_KEEP_INVERSE", "CIRCLE_DELETE",
                          "CIRCLE_KEEP", "CIRCLE_DELETE_INVERSE", "CIRCLE_KEEP_INVERSE", "SPLIT_DELETE",
                          "SPLIT_KEEP", "TIME"})
        paths << QString(":/img/icons/pruner_thumbnails/%1.png").arg(n);
    for (const char* n : {"STEP_INCOMPLETE", "STEP_IN_PROGRESS", "STEP_COMPLETE", "STEP_FAILED", "STEP_PREV",
                          "STEP_NEXT", "CONVERTER_ARROW"})
        icon(n, false);
    for (const char* n : {"EQUALS", "GREATER_THAN", "LESS_THAN"})
        icon(n, true);
    return paths;
}

} // namespace

class TestIconStore : public QObject
{
    Q_OBJECT
private slots:
    void instanceIsOneStore()
    {
        IconStore* a = IconStore::instance();
        IconStore* b = IconStore::instance();
        QVERIFY(a);
        QCOMPARE(a, b);
        // Members are loaded once: a copy shares the stored pixmap's data.
        QCOMPARE(a->close.cacheKey(), b->close.cacheKey());
    }

    void everyImageLoads_data()
    {
        QTest::addColumn<QString>("path");
        QStringList all = expectedIconPaths();
        for (const char* p : {"JAVA", "BEDROCK", "X360", "PS3", "WIIU", "FILE"}) {
            all << QString(":/img/platforms/%1.png").arg(p) << QString(":/img/platforms/%1_h.png").arg(p);
        }
        all << ":/img/misc/pack.png" << ":/img/misc/world.png";
        for (const QString& p : all)
            QTest::newRow(qPrintable(p)) << p;
    }
    void everyImageLoads()
    {
        QFETCH(QString, path);
        initResources();
        const QPixmap pm(path);
        QVERIFY(!pm.isNull());
        QVERIFY(pm.width() >= 16);
        QCOMPARE(pm.width(), pm.height());
    }

    void storeHoldsExactlyTheIconSet()
    {
        const QStringList expected = expectedIconPaths();
        QCOMPARE(expected.size(), 154);
        const auto entries = IconStore::instance()->entries();
        QSet<QString> held;
        for (const auto& e : entries) {
            QVERIFY2(!e.second->isNull(), qPrintable(e.first));
            held.insert(e.first);
        }
        QCOMPARE(entries.size(), held.size());
        QCOMPARE(held, QSet<QString>(expected.begin(), expected.end()));
    }

    void variantsFollowTheirConventions()
    {
        const IconStore* s = IconStore::instance();
        QCOMPARE(s->tagByte.size(), QSize(16, 16));
        QCOMPARE(s->tagByte5x.size(), QSize(80, 80));
        QCOMPARE(s->undo.size(), QSize(80, 80));
        QCOMPARE(s->redo.size(), QSize(80, 80));
        QCOMPARE(s->find.size(), QSize(80, 80));
        // A hover file is lighter than its normal file.
        auto lightness = [](const QPixmap& pm) {
            const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
            qint64 sum = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb px = img.pixel(x, y);
                    sum += qAlpha(px) * qGray(px);
                }
            return sum;
        };
        QVERIFY(lightness(s->closeHover) > lightness(s->close));
        QVERIFY(lightness(s->logoEditorHover) > lightness(s->logoEditor));
    }

    void missingImageGivesANullPixmap()
    {
        initResources();
        QVERIFY(QPixmap(QStringLiteral(":/img/icons/NO_SUCH_ICON.png")).isNull());
    }
};

VXL_TEST_MAIN(TestIconStore)
#include "tst_iconstore.moc"
