/*
 * Screenshot test of the start widget. A local HTTP server holds the version request open, so the
 * loading page can be captured and checked by pixel colour. The server then releases the request,
 * and the home page is checked with one card hovered. countNear counts the pixels close to a
 * colour inside a rectangle, areaOf maps a child's rectangle into window coordinates, and
 * QuietBackend answers every presence call with Ok at once. The test removes the server URL
 * setting and deletes the rendering engine before it ends.
 */
#include "httpserver.h"
#include "screenshot.h"
#include "app/homewidget.h"
#include "app/loadingwidget.h"
#include "app/startwidget.h"
#include "conversion/blockdatabase.h"
#include "platform/discordbackend.h"
#include "render/renderingengine.h"
#include "scripting/extensionsmanager.h"
#include "services/appsettings.h"
#include "services/discordpresence.h"
#include "services/networkthread.h"
#include "services/webapi.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/loadinganimation2.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/uiscale.h"

#include <memory>

using vxltest::HttpReply;
using vxltest::HttpServer;

namespace {

// Pixels of `area` within `tolerance` of `colour` in every channel.
int countNear(const QImage& img, const QRect& area, QRgb colour, int tolerance = 6)
{
    int n = 0;
    // Clipping to the image keeps pixel() in bounds; an area wholly outside the image gives 0.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            // A pixel counts only when all three channels are within tolerance; alpha plays no
            // part.
            if (qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance
                && qAbs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++n;
        }
    return n;
}

QRect areaOf(const QWidget* widget, const QWidget* window)
{
    // The rectangle keeps the widget's own size and is not clipped to the window.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

class QuietBackend : public DiscordBackend
{
public:
    // Returns success immediately, so setting up the presence neither waits nor fails in the test.
    int create(qint64) override { return Ok; }
    void updateActivity(const DiscordActivity&, ResultCallback done) override { done(Ok); }
    void runCallbacks() override {}
};

} // namespace

class ScrStartWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
        // These singletons are built before any widget, so the test slot uses instances that
        // already exist.
        AppSettings::instance();
        NetworkThread::instance();
        ExtensionsManager::instance();
    }

    // The loading page while the update check waits for the service, then
    // the home page with the Converter card hovered.
    void loadingThenHome()
    {
        HttpServer server;
        QVERIFY(server.listen());
        HttpReply version = HttpReply::json(R"({"status":true,"version":"0.9.0"})");
        // A held reply stays unanswered until it is released, which keeps the start widget on its
        // loading page.
        version.held = true;
        server.setReply("/version", version);
        // Points the web API at the local server; the setting is removed again at the end of the
        // test.
        AppSettings::instance()->setValue(QLatin1String(WebApi::baseUrlKey), server.baseUrl());

        DiscordPresence presence(std::make_unique<QuietBackend>());
        StartWidget start;
        start.setPresence(&presence);
        start.resize(900, 560);
        // One held request shows that the version check has been sent before the first shot is
        // taken.
        QTRY_COMPARE(server.heldCount(), 1);

        LoadingWidget* page = start.loadingWidget();
        QImage shot = vxlshot::capture(start);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("startwidget_loading"));
        const QColor background(QStringLiteral("#1d2128"));
        // Pixels 3 px in from opposite corners must match the background exactly.
        QCOMPARE(shot.pixel(3, 3), background.rgb());
        QCOMPARE(shot.pixel(shot.width() - 4, shot.height() - 4), background.rgb());
        const QRect bars = areaOf(page->animation(), &start);
        const QRect status = areaOf(page->statusLabel(), &start);
        // The counts only need to pass a floor, so small differences in glyphs and antialiasing do
        // not fail the check.
        QVERIFY2(countNear(shot, bars, QColor(QStringLiteral("#228bf6")).rgb()) > 200, "no blue bars");
        QVERIFY2(countNear(shot, status, QColor(QStringLiteral("#9eaec2")).rgb(), 10) > 30, "no status text");
        QVERIFY(bars.bottom() < status.top());
        // The bars stand side by side: five runs of blue across their middle row.
        int runs = 0;
        bool inBar = false;
        const int row = bars.center().y();
        for (int x = bars.left(); x <= bars.right(); ++x) {
            // A 1x1 rectangle turns countNear into a per-pixel test, and tolerance 40 lets
            // antialiased bar edges count as blue.
            const bool blue = countNear(shot, QRect(x, row, 1, 1), QColor(QStringLiteral("#228bf6")).rgb(), 40) == 1;
            // A run starts wherever blue follows non-blue, so the pattern 0110110 gives 2 runs.
            runs += blue && !inBar;
            inBar = blue;
        }
        QCOMPARE(runs, 5);

        // Answers the held request, which lets the widget go on to the home page.
        server.release(0);
        HomeWidget* home = start.homeWidget();
        // The fade between stacked pages has to finish first, or the capture would mix the two
        // pages.
        QTRY_VERIFY_WITH_TIMEOUT(home->isVisible() && !start.stack()->isFading(), 30000);
        CustomButton* converter = home->card(HomeWidget::Converter);
        QTest::mouseMove(converter);
        QTRY_VERIFY(!home->descriptionLabel()->text().isEmpty());
        QTest::qWait(100);
        shot = vxlshot::capture(start);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("startwidget_home"));

        QCOMPARE(shot.pixel(3, 3), background.rgb());
        // Only card 2 is expected in the lighter hovered colours, so the Converter card hovered
        // above has to be card 2.
        for (int program : {1, 2, 3}) {
            const QRect card = areaOf(home->card(program), &start);
            QCOMPARE(card.size(), QSize(192, 192));
            // Border on the left edge, face just inside it (hovered: lighter).
            QCOMPARE(shot.pixel(card.left(), card.center().y()), QColor(program == 2 ? "#333942" : "#2c323a").rgb());
            QCOMPARE(shot.pixel(card.left() + 12, card.top() + 12),
                     QColor(program == 2 ? "#2b303b" : "#232830").rgb());
            // The icon: something brighter than the face in the upper half.
            QVERIFY(vxlshot::brightest(shot, QRect(card.left() + 40, card.top() + 20, 112, 90)) > 120);
        }
        const QRect title = areaOf(home->titleLabel(), &start);
        QVERIFY(title.bottom() < areaOf(converter, &start).top());
        QVERIFY(countNear(shot, title, qRgb(255, 255, 255), 20) > 20);
        const QRect description = areaOf(home->descriptionLabel(), &start);
        QVERIFY(description.top() > areaOf(converter, &start).bottom());
        QVERIFY(countNear(shot, description, QColor(QStringLiteral("#9eaec2")).rgb(), 10) > 30);

        AppSettings::instance()->remove(QLatin1String(WebApi::baseUrlKey));
        // Deletes the block database's rendering engine and nulls the pointer, so no stale pointer
        // is left behind.
        delete BlockDatabase::instance()->renderingEngine;
        BlockDatabase::instance()->renderingEngine = nullptr;
    }
};

VXL_TEST_MAIN(ScrStartWidget)
#include "scr_startwidget.moc"
