/*
 * Qt Test cases for three widget helpers. CustomScrollArea is given a scroll area, a handle
 * colour, a thickness, a margin and a track colour; the tests check its bars' "hideHandle"
 * property, the bars' geometry and drawn pixels, its style sheets, and that the viewport still
 * covers the whole area. The ElidedLabel tests compare the label's painted image, pixel for pixel,
 * with text drawn directly by a QPainter, and check its layout size. The DPILabel test checks its
 * type selector in a style sheet. initTestCase registers the application fonts before any test,
 * and cleanup resets the UI scale factors after each one, so a test that scales does not leak into
 * the next.
 */
#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/customscrollarea.h"
#include "widgets/dpilabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/uiscale.h"

#include <QListWidget>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <memory>

namespace {

// Scans the image row by row and stops at the first exact match; QColor built from a QRgb is
// always opaque, so only opaque colours can match.
bool hasColour(const QImage& img, const QColor& c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == c)
                return true;
    return false;
}

} // namespace

class TestScrollArea : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    // Runs after every test function; sheets and barsLieAlongTheEdges change the second factor, so
    // resetting here keeps later tests at unscaled sizes such as the 8-pixel thickness.
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void handleFollowsTheRangeWithoutFurtherCalls()
    {
        // On the black list background this grey-blue can only come from a visible handle.
        const QColor handle(QStringLiteral("#5d6876"));
        QListWidget list;
        list.setStyleSheet(QStringLiteral("QListWidget{background: #000000;}"));
        list.resize(200, 200);
        list.addItem(QStringLiteral("one"));
        // The list becomes the helper's parent, so the list owns and deletes it; the checks below
        // confirm that parent and that the helper's vertical bar is the list's own bar.
        auto* helper = new CustomScrollArea(&list, handle, 8, 4, QColor(0, 0, 0, 50));
        QCOMPARE(helper->parent(), &list);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar* bar = list.verticalScrollBar();
        QCOMPARE(bar, helper->verticalBar());
        QCOMPARE(bar->parentWidget(), &list);
        // One item does not fill 200 pixels, so there is nothing to scroll and both bars report
        // "true"; QTRY_ retries because the item view lays out its items after showing.
        QTRY_COMPARE(bar->property("hideHandle").toString(), QStringLiteral("true"));
        QCOMPARE(list.horizontalScrollBar()->property("hideHandle").toString(), QStringLiteral("true"));
        QVERIFY(!hasColour(list.grab().toImage(), handle));

        // 101 rows overflow the height, and the property and the painted handle must follow the
        // new range with no further call on the helper.
        for (int i = 0; i < 100; ++i)
            list.addItem(QStringLiteral("item %1").arg(i));
        QTRY_COMPARE(bar->property("hideHandle").toString(), QStringLiteral("false"));
        QTRY_VERIFY(hasColour(list.grab().toImage(), handle));

        // Shrinking back to a single item must hide the handle again.
        list.clear();
        list.addItem(QStringLiteral("one"));
        QTRY_COMPARE(bar->property("hideHandle").toString(), QStringLiteral("true"));
    }

    void barsLieAlongTheEdges()
    {
        // Only the second factor is 1.5 here, which turns the thickness 8 into the 12 checked
        // below.
        setUiScaleFactors(1.0f, 1.5f);
        QListWidget list;
        list.resize(200, 150);
        list.setFrameShape(QFrame::NoFrame);
        CustomScrollArea helper(&list, Qt::gray, 8, 4, Qt::black);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.styleSheet(), QStringLiteral("QScrollArea{border: none;}"));
        QScrollBar* v = list.verticalScrollBar();
        QScrollBar* h = list.horizontalScrollBar();
        QCOMPARE(v->width(), 12);
        QCOMPARE(h->height(), 12);
        // QRect::right() is left + width - 1, so a bar ending 4 pixels in from the 200-pixel edge
        // has right() 195; the bottom works the same way against 150.
        QTRY_COMPARE(v->geometry().right(), 200 - 4 - 1);
        QCOMPARE(h->geometry().bottom(), 150 - 4 - 1);
        QCOMPARE(v->geometry().top(), 8 + 4);
        QCOMPARE(h->geometry().left(), 8 + 4);
    }

    // The bars have no arrow buttons. A bar with nothing to scroll draws
    // nothing over the content, from end to end (left to the style, each
    // end drew a small outlined box; the track a pixel-wide sliver), and a
    // handle moved to an end of the bar reaches that end.
    void barsHaveNoArrowButtons_data()
    {
        QTest::addColumn<QColor>("track");
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<int>("end"); // 0: nothing to scroll; -1 the start, 1 the end
        QTest::newRow("nothing to scroll, clear track") << QColor(Qt::transparent) << 50 << 0;
        QTest::newRow("nothing to scroll, shaded track") << QColor(0, 0, 0, 50) << 50 << 0;
        QTest::newRow("scrolled to the start") << QColor(Qt::transparent) << 2000 << -1;
        QTest::newRow("scrolled to the end") << QColor(0, 0, 0, 50) << 2000 << 1;
    }
    void barsHaveNoArrowButtons()
    {
        QFETCH(QColor, track);
        QFETCH(int, contentHeight);
        QFETCH(int, end);
        const QColor handle(0x5d, 0x68, 0x76);
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        page->setMinimumSize(100, contentHeight);
        page->setStyleSheet(QStringLiteral("#page{background: #208040;}"));
        area.setWidget(page);
        area.setWidgetResizable(true);
        area.resize(200, 150);
        CustomScrollArea helper(&area, handle, 8, 4, track);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* v = helper.verticalBar();
        QScrollBar* h = helper.horizontalBar();
        // A page 50 high fits in the 150-pixel area, so the maximum stays 0; 2000 gives a positive
        // maximum.
        QTRY_COMPARE(v->maximum() > 0, end != 0);
        if (end != 0)
            v->setValue(end < 0 ? v->minimum() : v->maximum());
        const QImage shown = area.grab().toImage();
        // Every bar with nothing to scroll: the content's colour throughout.
        QList<QScrollBar*> still {h};
        if (end == 0)
            still.append(v);
        for (QScrollBar* bar : still) {
            const QRect r = bar->geometry();
            QVERIFY(r.width() > 0 && r.height() > 0);
            // Each pixel of the bar's rectangle must be exactly the page green; the failure
            // message names the colour found, its position and the bar's rectangle.
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    QVERIFY2(QColor(shown.pixel(x, y)) == QColor(0x20, 0x80, 0x40),
                             qPrintable(QStringLiteral("%1 at %2,%3 of a bar at %4,%5 %6x%7")
                                            .arg(QColor(shown.pixel(x, y)).name()).arg(x).arg(y).arg(r.x())
                                            .arg(r.y()).arg(r.width()).arg(r.height())));
        }
        if (end == 0)
            return;
        // The handle's rounded end lies at the bar's own end.
        const QRect r = v->geometry();
        // On the bar's centre column, two pixels in from the end lies inside the rounded cap of an
        // 8-pixel handle with radius 4, so the handle colour appears there only when the handle
        // reaches that end.
        const int y = end < 0 ? r.top() + 2 : r.bottom() - 2;
        QCOMPARE(QColor(shown.pixel(r.center().x(), y)), handle);
    }

    void sheets_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<QString>("radius");
        // The radius is thickness / 2 times the scale: 8 / 2 = 4 gives 4px at 1.0 and 5px at 1.25.
        QTest::newRow("8 at 1.0") << 1.0f << 8 << "4px";
        QTest::newRow("8 at 1.25") << 1.25f << 8 << "5px";
        QTest::newRow("7 at 1.5") << 1.5f << 7 << "4.5px"; // 7 / 2 = 3 before scaling
    }
    void sheets()
    {
        QFETCH(float, scale);
        QFETCH(int, thickness);
        QFETCH(QString, radius);
        setUiScaleFactors(1.0f, scale);
        const QColor handle(0x5d, 0x68, 0x76, 10); // its alpha is ignored
        // Alpha 50 is 0x32, so the track appears in the sheets as #32000000, with alpha first.
        const QColor page(0, 0, 0, 50);
        const QString r = radius;
        // The horizontal sheet rounds the left corners of sub-page and the right corners of
        // add-page, while the vertical one rounds top and bottom; the hideHandle="true" rule turns
        // the handle transparent.
        QCOMPARE(CustomScrollArea::horizontalSheet(handle, thickness, page),
                 "QScrollBar{background: transparent; border: none;}QScrollBar::add-page, "
                 "QScrollBar::sub-page{background: #32000000;}QScrollBar::sub-page{border-top-left-radius: "
                     + r + "; border-bottom-left-radius: " + r + ";}QScrollBar::add-page{border-top-right-radius: " + r
                     + "; border-bottom-right-radius: " + r + ";}QScrollBar:handle{background: #5d6876; border-radius: "
                     + r + ";}QScrollBar:handle[hideHandle=\"true\"]{background: transparent;}");
        QCOMPARE(CustomScrollArea::verticalSheet(handle, thickness, page),
                 "QScrollBar{background: transparent; border: none; }QScrollBar::add-page, "
                 "QScrollBar::sub-page{background: #32000000;}QScrollBar::sub-page{border-top-left-radius: "
                     + r + "; border-top-right-radius: " + r + ";}QScrollBar::add-page{border-bottom-left-radius: " + r
                     + "; border-bottom-right-radius: " + r + ";}QScrollBar:handle{background: #5d6876; border-radius: "
                     + r + ";}QScrollBar:handle[hideHandle=\"true\"]{background: transparent;}");
    }

    void elidedLabelPaintsTheMiddleElidedText()
    {
        const QString full = QStringLiteral("C:/Users/someone/saves/A very long world name that will not fit/level.dat");
        ElidedLabel label;
        label.setFont(scaledFont(QStringLiteral("Lato"), 10));
        label.resize(160, 24);
        label.setText(full);
        // text() keeps the full string; eliding only changes what is painted.
        QCOMPARE(label.text(), full);

        QImage painted(label.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // Rendering into an image paints the label without showing a window.
        label.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);

        const QFontMetrics fm(label.font());
        // The expected image elides to 150 pixels inside a 160-wide label and is compared pixel
        // for pixel, so any change to the elided width, alignment, font or pen breaks the
        // comparison.
        const QString elided = fm.elidedText(full, Qt::ElideMiddle, 150);
        QVERIFY(elided.startsWith(QStringLiteral("C:/")));
        QVERIFY(elided.endsWith(QStringLiteral("level.dat")));
        // 0x2026 is the horizontal ellipsis, which marks the cut in the middle.
        QVERIFY(elided.contains(QChar(0x2026)));
        QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setFont(label.font());
            p.setPen(label.palette().color(QPalette::WindowText));
            p.drawText(label.contentsRect(), Qt::AlignVCenter, elided);
        }
        QCOMPARE(painted, expected);
    }

    // In a layout with little room, a label with a bottom margin (as the
    // world chooser's path) still gets a whole line of its font: the
    // underscores and descenders of "g_y" are not cut.
    void elidedLabelKeepsAWholeLine()
    {
        QWidget box;
        auto* grid = new QGridLayout(&box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        auto* label = new ElidedLabel;
        label->setFont(scaledFont(QStringLiteral("Lato"), 9, 600));
        label->setContentsMargins(0, 0, 0, 14);
        label->setText(QStringLiteral("/home/player/saves/my_gray_world"));
        grid->addWidget(label, 0, 0);
        // Resizing to 1 pixel high and then to the minimum size hint leaves the label only the
        // height the layout requires, the tightest case.
        box.resize(200, 1);
        box.resize(box.minimumSizeHint().expandedTo(QSize(200, 0)));
        grid->activate();
        const QFontMetrics fm(label->font());
        // contentsRect excludes the 14-pixel bottom margin, so the text area alone must hold a
        // full line of the font.
        QVERIFY2(label->contentsRect().height() >= fm.height(),
                 qPrintable(QString::number(label->contentsRect().height())));
        // A minimum width below the text's full advance lets the layout shrink the label, which
        // then elides instead of forcing the box wider.
        QVERIFY(label->minimumSizeHint().width() < fm.horizontalAdvance(label->text()));
    }

    void elidedLabelShowsAShortTextWhole()
    {
        ElidedLabel label;
        label.resize(300, 24);
        // "world" fits easily in 300 pixels, so it must paint unchanged, with no ellipsis.
        label.setText(QStringLiteral("world"));
        QImage painted(label.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        label.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setFont(label.font());
            p.setPen(label.palette().color(QPalette::WindowText));
            p.drawText(label.contentsRect(), Qt::AlignVCenter, QStringLiteral("world"));
        }
        QCOMPARE(painted, expected);
    }

    void dpiLabelIsSelectedByItsType()
    {
        QWidget page;
        page.setStyleSheet(QStringLiteral("QLabel{color: #00ff00;} DPILabel{color: #ff0000;}"));
        auto* dpi = new DPILabel(QStringLiteral("a"), &page);
        auto* plain = new QLabel(QStringLiteral("b"), &page);
        // ensurePolished applies the page's sheet without showing any widget.
        page.ensurePolished();
        dpi->ensurePolished();
        plain->ensurePolished();
        QCOMPARE(dpi->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // The plain QLabel stays green, so the DPILabel rule matches only the DPILabel.
        QCOMPARE(plain->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QCOMPARE(dpi->text(), QStringLiteral("a"));
        // A DPILabel made with a parent carries the same window flags as a plain child label.
        QCOMPARE(dpi->windowFlags(), plain->windowFlags());
    }
    // The bars lie over the area: whatever there is to scroll, its view
    // keeps the area's whole size, so the content reaches the edge beside
    // the bar instead of stopping at an empty strip. The bars still scroll.
    void viewKeepsTheWholeArea_data()
    {
        QTest::addColumn<bool>("itemView");
        QTest::addColumn<QSize>("content");
        QTest::newRow("list, nothing to scroll") << true << QSize(50, 50);
        QTest::newRow("list, scrolls down") << true << QSize(50, 2000);
        QTest::newRow("widget area, scrolls down") << false << QSize(100, 2000);
        QTest::newRow("widget area, scrolls sideways") << false << QSize(900, 100);
        QTest::newRow("widget area, scrolls both ways") << false << QSize(900, 2000);
    }
    void viewKeepsTheWholeArea()
    {
        QFETCH(bool, itemView);
        QFETCH(QSize, content);
        const QColor fill(0x20, 0x80, 0x40);
        // The unique_ptr owns the area; the helper made with new below takes the area as parent
        // and is deleted with it.
        std::unique_ptr<QAbstractScrollArea> area;
        if (itemView) {
            auto* list = new QListWidget;
            // At one row per 15 pixels of height, 50 gives 3 rows that fit in 150 pixels and 2000
            // gives 133 rows that overflow.
            for (int i = 0; i < content.height() / 15; ++i)
                list->addItem(QStringLiteral("row %1").arg(i));
            area.reset(list);
        } else {
            auto* scroll = new QScrollArea;
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("page"));
            page->setMinimumSize(content);
            page->setStyleSheet(QStringLiteral("#page{background: %1;}").arg(fill.name()));
            scroll->setWidget(page);
            scroll->setWidgetResizable(true);
            area.reset(scroll);
        }
        area->setFrameShape(QFrame::NoFrame);
        area->resize(200, 150);
        new CustomScrollArea(area.get(), Qt::gray, 8, 4, Qt::transparent);
        // After the helper, which replaces the area's sheet.
        if (itemView)
            area->setStyleSheet(QStringLiteral("QListWidget{background: %1;}").arg(fill.name()));
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        QScrollBar* v = area->verticalScrollBar();
        QScrollBar* h = area->horizontalScrollBar();
        QTRY_COMPARE(v->maximum() > 0, content.height() > 150);
        QTRY_COMPARE(h->maximum() > 0, content.width() > 200);
        // The viewport fills the whole area, so no strip is reserved for either bar.
        QCOMPARE(area->viewport()->geometry(), area->rect());
        // Right of the vertical bar and below the horizontal one, at the
        // area's very edge: the content's colour, not an empty strip.
        const QImage shown = area->grab().toImage();
        // x 198 lies right of the vertical bar, which ends at 195, and y 148 lies below the
        // horizontal bar, which ends at 145.
        QCOMPARE(QColor(shown.pixel(198, 60)), fill);
        QCOMPARE(QColor(shown.pixel(60, 148)), fill);
        if (v->maximum() > 0) {
            // An angle delta of -120 is one wheel notch downwards; it is sent straight to the
            // viewport, and a value above 0 shows the bars still scroll.
            QWheelEvent down(QPointF(60, 60), QPointF(area->viewport()->mapToGlobal(QPoint(60, 60))), QPoint(), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &down);
            QVERIFY(v->value() > 0);
        }
    }
};

VXL_TEST_MAIN(TestScrollArea)
#include "tst_scrollarea.moc"
