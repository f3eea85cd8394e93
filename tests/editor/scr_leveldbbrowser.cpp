#include "screenshot.h"

#include "editor/leveldbbrowsermodule.h"
#include "editor/leveldbsearchworker.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/uiscale.h"
#include "world/bedrockworld.h"

#include <QLabel>
#include <QFontMetrics>
#include <QListView>
#include <QStandardItemModel>
#include <leveldb/write_batch.h>

namespace {

bool near(QRgb px, const QColor& c, int tolerance)
{
    return qAbs(qRed(px) - c.red()) <= tolerance && qAbs(qGreen(px) - c.green()) <= tolerance
        && qAbs(qBlue(px) - c.blue()) <= tolerance;
}

// How many pixels of the area are within `tolerance` of the colour.
int countNear(const QImage& img, const QRect& area, const QColor& c, int tolerance)
{
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(img.pixel(x, y), c, tolerance) ? 1 : 0;
    return n;
}

} // namespace

class ScreenshotLevelDBBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
    }

    // A search over a small store, drawn by a real X server.
    void searchedKeys()
    {
        const QString folder = vxltest::makeTempDir(QStringLiteral("ldb"));
        BedrockWorld world(folder, true);
        leveldb::WriteBatch batch;
        // Sorted: the hex key first, then the text keys.
        for (const QByteArray& key : {QByteArray("\x01\x02\x03\x04", 4), QByteArray("LevelChunkMetaDataDictionary"),
                                      QByteArray("map_-42"), QByteArray("player_5"), QByteArray("~local_player")})
            batch.Put(leveldb::Slice(key.constData(), size_t(key.size())), "v");
        QVERIFY(world.database.db->Write(world.database.writeOptions, &batch).ok());

        LevelDBBrowserModule module(&world);
        module.resize(640, 220);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        // Before the first search: the hint, whole and inside the list.
        const QImage before = vxlshot::capture(module);
        vxlshot::save(before, QStringLiteral("leveldbbrowser_empty"));
        const QRect hint(module.hintLabel->mapTo(&module, QPoint(0, 0)), module.hintLabel->size());
        const QRect list(module.listView->mapTo(&module, QPoint(0, 0)), module.listView->size());
        QVERIFY(list.contains(hint));
        QVERIFY(module.hintLabel->heightForWidth(module.hintLabel->width()) <= module.hintLabel->height());
        QTest::mouseClick(module.searchButton, Qt::LeftButton);
        QTRY_VERIFY(module.currentWorker == nullptr);
        QCOMPARE(module.model->rowCount(), 5);
        module.listView->selectionModel()->select(module.model->index(3, 0), QItemSelectionModel::Select);

        const QImage shot = vxlshot::capture(module);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("leveldbbrowser"));

        const QPoint origin = module.listView->viewport()->mapTo(&module, QPoint(0, 0));
        const QRect hexRow = module.listView->visualRect(module.model->index(0, 0)).translated(origin);
        QCOMPARE(hexRow.height(), 18);
        const int pair = QFontMetrics(scaledFont(QStringLiteral("Lucida Console"), 10))
                             .horizontalAdvance(QStringLiteral("00"));
        // "0x", then each byte pair 3 px apart, the first 3 px further.
        int x = hexRow.left() + 6;
        QRect pieces[3];
        for (int i = 0; i < 3; ++i) {
            pieces[i] = QRect(x, hexRow.top(), pair, hexRow.height());
            x += pair + 3 + (i == 0 ? 3 : 0);
        }
        QVERIFY2(countNear(shot, pieces[0], QColor(0x56, 0x61, 0x6f), 6) > 0, "\"0x\" is not drawn in #56616f");
        QVERIFY2(countNear(shot, pieces[1], QColor(0xbf, 0xbf, 0xbf), 6) > 0, "the first pair is not #bfbfbf");
        QVERIFY2(countNear(shot, pieces[2], QColor(0x85, 0x85, 0x85), 6) > 0, "the second pair is not #858585");
        // Blending never makes a darker shade brighter: the second pair holds no #bfbfbf.
        QCOMPARE(countNear(shot, pieces[2], QColor(0xbf, 0xbf, 0xbf), 6), 0);

        // The selected row is filled with the selection colour.
        const QRect selected = module.listView->visualRect(module.model->index(3, 0)).translated(origin);
        const QRect strip(selected.right() - 40, selected.top() + 2, 30, selected.height() - 4);
        QCOMPARE(countNear(shot, strip, QColor(0x39, 0x68, 0x9c), 2), strip.width() * strip.height());
        // Its text key is drawn in white behind the marker.
        QVERIFY(countNear(shot, selected.adjusted(pair + 12, 0, 0, 0), Qt::white, 10) > 0);
    }
};

VXL_TEST_MAIN(ScreenshotLevelDBBrowser)
#include "scr_leveldbbrowser.moc"
