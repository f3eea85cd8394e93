#include "screenshot.h"
#include "app/debugwidget.h"
#include "services/logger.h"
#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/uiscale.h"

#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <atomic>
#include <memory>
#include <vector>

namespace {

const QColor kBackground(0x0f, 0x10, 0x11);
const QColor kNumber(0x66, 0x66, 0x66);

// Appends as the Qt message handler does for the process-wide logger.
void log(Logger& logger, const QString& message)
{
    logger.append(message);
    emit logger.msgReceived();
}

// Messages "m1", "m2", ... appended without a signal each; one signal at the end.
void fill(Logger& logger, int count)
{
    for (int i = 0; i < count; ++i)
        logger.append(QStringLiteral("m%1").arg(logger.lineCount() + 1));
    emit logger.msgReceived();
}

QStringList texts(const DebugWidget& panel)
{
    QStringList out;
    for (const DebugWidget::Line& line : panel.visibleLines().lines)
        out << line.text;
    return out;
}

bool near(QRgb px, const QColor& c, int tolerance = 12)
{
    return qAbs(qRed(px) - c.red()) <= tolerance && qAbs(qGreen(px) - c.green()) <= tolerance
        && qAbs(qBlue(px) - c.blue()) <= tolerance;
}

// Pixels of the area that differ from the panel's background.
int inkIn(const QImage& img, const QRect& area)
{
    int n = 0;
    for (int y = qMax(0, area.top()); y <= qMin(img.height() - 1, area.bottom()); ++y)
        for (int x = qMax(0, area.left()); x <= qMin(img.width() - 1, area.right()); ++x)
            n += !near(img.pixel(x, y), kBackground, 2);
    return n;
}

int countNear(const QImage& img, const QRect& area, const QColor& c, int tolerance = 40)
{
    int n = 0;
    for (int y = qMax(0, area.top()); y <= qMin(img.height() - 1, area.bottom()); ++y)
        for (int x = qMax(0, area.left()); x <= qMin(img.width() - 1, area.right()); ++x)
            n += near(img.pixel(x, y), c, tolerance);
    return n;
}

// The right-most column holding pixels close to the colour, or -1.
int rightmost(const QImage& img, const QRect& area, const QColor& c)
{
    for (int x = qMin(img.width() - 1, area.right()); x >= area.left(); --x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (near(img.pixel(x, y), c, 60))
                return x;
    return -1;
}

QImage picture(DebugWidget& panel)
{
    return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void wheel(QWidget* target, QPoint angleDelta)
{
    const QPoint at(target->width() / 2, target->height() / 2);
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// A panel on its own logger, shown as a top-level window of the given size.
struct Fixture
{
    std::unique_ptr<Logger> logger = std::make_unique<Logger>();
    std::unique_ptr<DebugWidget> panel;
    explicit Fixture(QSize size = QSize(400, 200))
    {
        panel = std::make_unique<DebugWidget>(logger.get());
        panel->resize(size);
        panel->show();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestDebugWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }

    void init()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void emptyLogPaintsTheBackgroundOnly()
    {
        Fixture f;
        QVERIFY(f.panel->visibleLines().lines.isEmpty());
        const QImage img = picture(*f.panel);
        const QRect page(0, 0, img.width() - 10, img.height());
        QCOMPARE(inkIn(img, page), 0);
        QVERIFY(near(img.pixel(5, 5), kBackground, 0));
        QVERIFY(!f.panel->jumpButton()->isVisible());
    }

    void zeroHeightDrawsNothingAndKeepsCounting()
    {
        // A window keeps its layout's minimum size; a child panel can be squeezed to nothing.
        Logger logger;
        QWidget host;
        host.resize(300, 100);
        auto* panel = new DebugWidget(&logger, &host);
        panel->setGeometry(0, 0, 300, 0);
        host.show();
        QCOMPARE(panel->height(), 0);
        fill(logger, 30);
        QCOMPARE(panel->visibleLineCount(), 0);
        QVERIFY(panel->visibleLines().lines.isEmpty());
        QCOMPARE(panel->scrollBar()->maximum(), 30);
        QCOMPARE(panel->scrollBar()->value(), 30);
        panel->repaint();
    }

    void builtOnAFilledLogShowsTheNewest()
    {
        Logger logger;
        fill(logger, 50);
        DebugWidget panel(&logger);
        panel.resize(400, 200);
        QCOMPARE(panel.scrollBar()->maximum(), 50);
        QCOMPARE(panel.scrollBar()->value(), 50);
        QCOMPARE(texts(panel).first(), QStringLiteral("m50"));
        QVERIFY(panel.jumpButton()->isHidden());
    }

    void fewEntriesRunTopDownFromTheOldest_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("100%") << 1.0f;
        QTest::newRow("150%") << 1.5f;
    }
    void fewEntriesRunTopDownFromTheOldest()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        Fixture f(QSize(400, int(200 * scale)));
        QCOMPARE(f.panel->visibleLineCount(), 10);
        log(*f.logger, QStringLiteral("first"));
        log(*f.logger, QStringLiteral("second"));
        log(*f.logger, QStringLiteral("third"));

        const DebugWidget::View view = f.panel->visibleLines();
        QCOMPARE(view.lineCount, quint64(3));
        QCOMPARE(view.lines.size(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(view.lines[k].baseline, int(20 * (k + 1) * scale));
            QCOMPARE(view.lines[k].number, quint64(k + 1));
        }
        QCOMPARE(texts(*f.panel), QStringList({"first", "second", "third"}));

        // Ink only where the three lines stand: nothing above the first line's
        // cap height, nothing below the third line.
        const QImage img = picture(*f.panel);
        const int pitch = int(20 * scale);
        const QRect page(0, 0, img.width() - 10, img.height());
        for (int k = 0; k < 3; ++k)
            QVERIFY2(inkIn(img, QRect(0, k * pitch + 2, page.width(), pitch)) > 0, qPrintable(QString::number(k)));
        QCOMPARE(inkIn(img, QRect(0, 0, page.width(), pitch / 4)), 0);
        QCOMPARE(inkIn(img, QRect(0, 3 * pitch + pitch / 2, page.width(), img.height())), 0);
    }

    void longMessageTakesSeveralLinesAndOneNumber()
    {
        Fixture f;
        const QString message = QString(100, 'a') + QString(100, 'b') + QString(50, 'c');
        log(*f.logger, message);
        const DebugWidget::View view = f.panel->visibleLines();
        QCOMPARE(view.lines.size(), 3);
        QCOMPARE(view.lines[0].number, quint64(1));
        QCOMPARE(view.lines[1].number, Logger::kContinuation);
        QCOMPARE(view.lines[2].number, Logger::kContinuation);
        // Full entries decode by their length: exactly 100 characters.
        QCOMPARE(view.lines[0].text, QString(100, 'a'));
        QCOMPARE(view.lines[1].text, QString(100, 'b'));
        QCOMPARE(view.lines[2].text, QString(50, 'c'));

        const QImage img = picture(*f.panel);
        const int column = QFontMetrics(f.panel->font()).horizontalAdvance(QStringLiteral("1")) + 15;
        // The number column holds grey only beside the first line.
        QVERIFY(countNear(img, QRect(0, 0, column, 22), kNumber) > 0);
        QCOMPARE(inkIn(img, QRect(0, 25, column - 2, 40)), 0);
    }

    // A line wider than a narrow panel (the log beside the pages) ends in an
    // ellipsis clear of the scroll bar; its whole text is its tool tip.
    void wideLineEndsInAnEllipsis()
    {
        Fixture f(QSize(260, 100));
        const QString wide = QStringLiteral("ERROR-") + QString(90, QLatin1Char('w'));
        log(*f.logger, wide);
        const QImage img = picture(*f.panel);
        const QFontMetrics metrics(f.panel->font());
        const int textX = metrics.horizontalAdvance(QStringLiteral("1")) + 15;
        const QRect band(textX, 4, img.width() - textX, 20);
        // No ink in the four pixels before the bar nor under it.
        QCOMPARE(inkIn(img, QRect(img.width() - 10 - 4, 4, 4, 18)), 0);
        QVERIFY(rightmost(img, band, Qt::white) < img.width() - 10 - 4);
        QVERIFY(rightmost(img, band, Qt::white) > img.width() - 10 - 4 - metrics.horizontalAdvance(QStringLiteral("ww")) * 2);
        QCOMPARE(f.panel->lineTextAt(12), wide);
        QCOMPARE(f.panel->lineTextAt(80), QString());
    }

    void prefixesPickTheColour()
    {
        Fixture f;
        log(*f.logger, QStringLiteral("Loaded 3 extensions"));
        log(*f.logger, QStringLiteral("LUA-x"));
        log(*f.logger, QStringLiteral("ERROR-x"));
        log(*f.logger, QStringLiteral("lua-lower"));
        const QImage img = picture(*f.panel);
        vxlshot::save(img, QStringLiteral("debugwidget"));

        const QFontMetrics metrics(f.panel->font());
        const int textX = metrics.horizontalAdvance(QStringLiteral("4")) + 15;
        auto band = [&](int k) { return QRect(textX, 20 * k + 4, img.width() - 10 - textX, 20); };

        QVERIFY(countNear(img, band(0), Qt::white) > 0);
        QCOMPARE(countNear(img, band(0), Qt::cyan), 0);
        // "LUA-x" draws only the "x", in cyan.
        QVERIFY(countNear(img, band(1), Qt::cyan) > 0);
        QCOMPARE(countNear(img, band(1), Qt::white), 0);
        QVERIFY(rightmost(img, band(1), Qt::cyan) < textX + metrics.horizontalAdvance(QStringLiteral("xx")));
        // "ERROR-x" draws whole, in white.
        QCOMPARE(countNear(img, band(2), Qt::cyan), 0);
        QVERIFY(rightmost(img, band(2), Qt::white)
                > textX + metrics.horizontalAdvance(QStringLiteral("ERROR-")) - 2);
        // The prefix is case-sensitive.
        QCOMPARE(countNear(img, band(3), Qt::cyan), 0);
        // Numbers in grey.
        QVERIFY(countNear(img, QRect(0, 0, textX - 2, 80), kNumber) > 0);
        QCOMPARE(countNear(img, QRect(0, 0, textX - 2, 80), Qt::white, 20), 0);
    }

    void wheelMovesFourEntriesPerNotch_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("value");
        QTest::newRow("one notch back") << QPoint(0, 120) << 21;
        QTest::newRow("a delta of 1") << QPoint(0, 1) << 21;
        QTest::newRow("two notches back") << QPoint(0, 240) << 17;
        QTest::newRow("121 is two notches") << QPoint(0, 121) << 17;
        QTest::newRow("one notch forward") << QPoint(0, -120) << 29;
        QTest::newRow("a delta of -1") << QPoint(0, -1) << 29;
        QTest::newRow("no movement") << QPoint(0, 0) << 25;
        QTest::newRow("horizontal wheel") << QPoint(120, 0) << 25;
        QTest::newRow("far back stops at 0") << QPoint(0, 1200) << 0;
    }
    void wheelMovesFourEntriesPerNotch()
    {
        QFETCH(QPoint, delta);
        QFETCH(int, value);
        Fixture f;
        fill(*f.logger, 50);
        f.panel->scrollBar()->setValue(25);
        wheel(f.panel.get(), delta);
        QCOMPARE(f.panel->scrollBar()->value(), value);
        QCOMPARE(f.panel->viewPosition(), value);
    }

    void scrolledBackTheViewStaysUntilJumpToPresent()
    {
        Fixture f;
        fill(*f.logger, 50);
        QCOMPARE(f.panel->scrollBar()->value(), 50);
        QCOMPARE(texts(*f.panel).first(), QStringLiteral("m50")); // the bottom line is the newest
        QVERIFY(!f.panel->jumpButton()->isVisible());

        wheel(f.panel.get(), QPoint(0, 120));
        QCOMPARE(f.panel->scrollBar()->value(), 46);
        QVERIFY(f.panel->jumpButton()->isVisible());
        // In the lower right corner, left of the scroll bar, over the lines.
        const QRect button = f.panel->jumpButton()->geometry();
        QCOMPARE(button.bottom(), f.panel->height() - 1 - 10);
        QCOMPARE(button.right(), f.panel->width() - 1 - 10 - 10);
        const QImage img = picture(*f.panel);
        vxlshot::save(img, QStringLiteral("debugwidget-scrolled"));
        QVERIFY(countNear(img, button.adjusted(4, 4, -4, -4), QColor(0x33, 0x33, 0x33), 2) > 100);
        QVERIFY(countNear(img, button, Qt::white, 30) > 20);
        const QStringList before = texts(*f.panel);
        QCOMPARE(before.first(), QStringLiteral("m46"));

        for (int i = 0; i < 5; ++i)
            log(*f.logger, QStringLiteral("late %1").arg(i));
        QCOMPARE(f.panel->scrollBar()->maximum(), 55);
        QCOMPARE(f.panel->scrollBar()->value(), 46);
        QCOMPARE(texts(*f.panel), before);
        QVERIFY(f.panel->jumpButton()->isVisible());

        QTest::mouseClick(f.panel->jumpButton(), Qt::LeftButton);
        QCOMPARE(f.panel->scrollBar()->value(), 55);
        QCOMPARE(texts(*f.panel).first(), QStringLiteral("late 4"));
        QVERIFY(!f.panel->jumpButton()->isVisible());

        // Following again: the newest message stays in view.
        log(*f.logger, QStringLiteral("later"));
        QCOMPARE(f.panel->scrollBar()->value(), 56);
        QCOMPARE(texts(*f.panel).first(), QStringLiteral("later"));
        QVERIFY(!f.panel->jumpButton()->isVisible());
    }

    void topOfAFullListShowsTheOldest_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("value 0") << 0;
        QTest::newRow("value 1") << 1;
        QTest::newRow("value 9") << 9;
    }
    void topOfAFullListShowsTheOldest()
    {
        QFETCH(int, value);
        Fixture f;
        fill(*f.logger, 50);
        f.panel->scrollBar()->setValue(value);
        const DebugWidget::View view = f.panel->visibleLines();
        QCOMPARE(view.lines.size(), 10);
        // Bottom up: the bottom line is the tenth message, the top one the first.
        QCOMPARE(view.lines.first().text, QStringLiteral("m10"));
        QCOMPARE(view.lines.last().text, QStringLiteral("m1"));
        QVERIFY(view.lines.last().baseline > 0);
        QVERIFY(view.lines.first().baseline <= f.panel->height());
        QVERIFY(f.panel->jumpButton()->isVisible());
    }

    void fullRingKeepsTheSameEntriesInView_data()
    {
        QTest::addColumn<int>("before");
        QTest::newRow("ring already full") << Logger::kEntryCount;
        QTest::newRow("ring fills up") << Logger::kEntryCount - 5;
    }
    void fullRingKeepsTheSameEntriesInView()
    {
        QFETCH(int, before);
        Fixture f;
        fill(*f.logger, before);
        wheel(f.panel.get(), QPoint(0, 360));
        const int value = f.panel->scrollBar()->value();
        QCOMPARE(value, before - 12);
        const QStringList inView = texts(*f.panel);
        QCOMPARE(inView.first(), QStringLiteral("m%1").arg(before - 12));

        fill(*f.logger, 20);
        const int dropped = before + 20 - Logger::kEntryCount;
        QCOMPARE(f.panel->scrollBar()->maximum(), Logger::kEntryCount);
        QCOMPARE(f.panel->scrollBar()->value(), value - dropped);
        QCOMPARE(texts(*f.panel), inView);
        QVERIFY(f.panel->jumpButton()->isVisible());

        // Following the end of a full ring shows the newest message.
        QTest::mouseClick(f.panel->jumpButton(), Qt::LeftButton);
        fill(*f.logger, 3);
        QCOMPARE(f.panel->scrollBar()->value(), Logger::kEntryCount);
        QCOMPARE(texts(*f.panel).first(), QStringLiteral("m%1").arg(before + 23));
    }

    void printTestWritesThroughTheDebugOutput()
    {
        Logger* logger = Logger::instance();
        DebugWidget panel;
        panel.resize(400, 200);
        const QtMessageHandler chained = previousMessageHandler();
        setPreviousMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const QtMessageHandler installed = qInstallMessageHandler(messageHandler);
        const quint64 lines = logger->lineCount();
        panel.printTest();
        qInstallMessageHandler(installed);
        setPreviousMessageHandler(chained);

        QCOMPARE(logger->lineCount(), lines + 100);
        const quint32 newest = (logger->writeIndex() + Logger::kEntryCount - 1) % Logger::kEntryCount;
        QVERIFY(logger->entryText(newest).startsWith(QStringLiteral("This is a number ")));
        QCOMPARE(quint64(panel.scrollBar()->maximum()), logger->storedCount());
        QCOMPARE(texts(panel).first(), logger->entryText(newest));
    }

    // Eight threads fill whole entries with one letter each while the GUI
    // thread copies the visible entries: a copy never mixes two writes.
    void readerNeverSeesAHalfWrittenEntry()
    {
        Fixture f(QSize(600, 400));
        const int threads = 8;
        const int messages = 20000;
        std::atomic<int> running{threads};
        std::vector<std::unique_ptr<QThread>> writers;
        for (int t = 0; t < threads; ++t) {
            const QString letter(1, QChar('A' + t));
            writers.emplace_back(QThread::create([&f, &running, letter] {
                for (int i = 0; i < messages; ++i)
                    log(*f.logger, letter.repeated(Logger::kPieceBytes * (1 + i % 3)));
                --running;
            }));
            writers.back()->start();
        }
        // Checked once the writers are done, so that a failure never leaves
        // them running against a destroyed logger.
        QString torn;
        int copies = 0;
        int seen = 0;
        while (running.load() > 0 || copies < 10) {
            const DebugWidget::View view = f.panel->visibleLines();
            for (const DebugWidget::Line& line : view.lines) {
                if (line.text.isEmpty())
                    continue; // a slot never written
                ++seen;
                const QChar c = line.text.at(0);
                if (torn.isEmpty() && !(c >= 'A' && c <= 'H' && line.text == QString(Logger::kPieceBytes, c)))
                    torn = line.text;
            }
            ++copies;
            if (copies % 16 == 0) {
                // Let the queued updates move the view. Mostly it shows the
                // oldest entries: in a full ring those are the next to be
                // overwritten.
                QCoreApplication::processEvents();
                if (copies % 128 == 0)
                    f.panel->scrollToBottom();
                else
                    f.panel->scrollBar()->setValue(0);
            }
        }
        for (auto& w : writers)
            QVERIFY(w->wait(60000));
        QCoreApplication::processEvents();
        QVERIFY2(torn.isEmpty(), qPrintable(torn));
        QVERIFY(seen > 0);
        QCOMPARE(f.logger->lineCount(), quint64(threads * messages));
        QCOMPARE(f.logger->storedCount(), quint64(Logger::kEntryCount));
    }
};

VXL_TEST_MAIN(TestDebugWidget)
#include "tst_debugwidget.moc"
