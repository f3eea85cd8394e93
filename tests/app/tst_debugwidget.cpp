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

// The painted rows' texts, top row first.
QStringList texts(const DebugWidget& panel)
{
    QStringList out;
    for (const DebugWidget::Line& line : panel.visibleLines().lines)
        out << line.text;
    return out;
}

QString bottomText(const DebugWidget& panel)
{
    const QStringList rows = texts(panel);
    return rows.isEmpty() ? QString() : rows.last();
}

// Words of 1 to 12 letters, each numbered so that no two rows read alike.
QString words(int length, int seed)
{
    QString out;
    for (int k = 0; out.size() < length; ++k) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QStringLiteral("w%1y%2").arg(seed).arg(k) + QString((k * 7 + seed) % 9, QLatin1Char('x'));
    }
    out.truncate(length);
    return out;
}

// Every row shown at some scroll value, as its message and its text.
QSet<QPair<QString, QString>> rowsSeenOverTheWholeRange(DebugWidget& panel)
{
    QSet<QPair<QString, QString>> seen;
    for (int value = 0; value <= panel.scrollBar()->maximum(); ++value) {
        panel.scrollBar()->setValue(value);
        for (const DebugWidget::Line& line : panel.visibleLines().lines)
            seen.insert(qMakePair(line.message, line.text));
    }
    return seen;
}

// The width of a row's text without the spaces it ends with (which may hang
// past the edge, as in any wrapped text).
int inkWidth(const QFontMetrics& metrics, QString row)
{
    while (row.endsWith(QLatin1Char(' ')))
        row.chop(1);
    return metrics.horizontalAdvance(row);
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
        QCOMPARE(bottomText(panel), QStringLiteral("m50"));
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

    void longMessageTakesSeveralRowsAndOneNumber()
    {
        Fixture f;
        const QString message = QString(100, 'a') + QString(100, 'b') + QString(50, 'c');
        log(*f.logger, message);
        const DebugWidget::View view = f.panel->visibleLines();
        QVERIFY(view.lines.size() >= 3);
        QCOMPARE(view.lines[0].number, quint64(1));
        QString joined;
        for (int k = 0; k < view.lines.size(); ++k) {
            if (k > 0)
                QCOMPARE(view.lines[k].number, Logger::kContinuation);
            QCOMPARE(view.lines[k].message, message);
            joined += view.lines[k].text;
        }
        QCOMPARE(joined, message);

        const QImage img = picture(*f.panel);
        const int column = QFontMetrics(f.panel->font()).horizontalAdvance(QStringLiteral("1")) + 15;
        // The number column holds grey only beside the first row.
        QVERIFY(countNear(img, QRect(0, 0, column, 22), kNumber) > 0);
        QCOMPARE(inkIn(img, QRect(0, 25, column - 2, 40)), 0);
    }

    // A line wider than the panel (the log beside the pages) is wrapped over
    // as many rows as it needs: all of its text shows, no row runs under the
    // scroll bar, and words stay whole where there are spaces.
    void longLineWrapsOverRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("spaced");
        for (int width : {250, 400, 900}) {
            for (int length : {60, 250, 900}) {
                QTest::addRow("%d px, %d words", width, length) << width << words(length, length) << true;
                QTest::addRow("%d px, %d letters in one word", width, length)
                    << width << QString(length, QLatin1Char('q')) << false;
            }
        }
        // The log's own lines: paths and hyphenated words, each narrower than
        // a row, stay whole (no row ends at a slash or a hyphen).
        const QString paths = QStringLiteral("installed the database at /tmp/vxl/APP/db.nbt and WARNING-Entities "
                                             "of the kind \"minecraft:chest\" were left out. ")
                                  .repeated(4);
        for (int width : {250, 400, 900})
            QTest::addRow("%d px, paths and hyphens", width) << width << paths << true;
        QTest::newRow("line feeds break rows") << 400 << QStringLiteral("first\nsecond\n\nfourth") << true;
    }
    void longLineWrapsOverRows()
    {
        QFETCH(int, width);
        QFETCH(QString, message);
        QFETCH(bool, spaced);
        Fixture f(QSize(width, 1000));
        log(*f.logger, QStringLiteral("ERROR-") + message);
        const QString text = QStringLiteral("ERROR-") + message;
        const QFontMetrics metrics(f.panel->font());
        const int textWidth = f.panel->textWidth(1);
        QVERIFY(textWidth > 100);
        QCOMPARE(textWidth, width - 10 - (metrics.horizontalAdvance(QStringLiteral("1")) + 15) - 4);

        const DebugWidget::View view = f.panel->visibleLines();
        QStringList rows;
        for (const DebugWidget::Line& line : view.lines)
            rows << line.text;
        // What is painted is the panel's own wrapping of the message.
        QCOMPARE(rows, f.panel->wrapText(text, textWidth));
        QCOMPARE(rows.join(QString()), QString(text).remove(QLatin1Char('\n')));
        const int needed = message.contains(QLatin1Char('\n'))
                               ? 4
                               : (metrics.horizontalAdvance(text) + textWidth - 1) / textWidth;
        QVERIFY2(rows.size() >= needed, qPrintable(QString::number(rows.size())));
        QVERIFY(rows.size() < 400);
        for (int k = 0; k < rows.size(); ++k) {
            QVERIFY2(inkWidth(metrics, rows[k]) <= textWidth + 1, qPrintable(rows[k]));
            QCOMPARE(view.lines[k].number, k == 0 ? quint64(1) : Logger::kContinuation);
            QCOMPARE(view.lines[k].baseline, 20 * (k + 1));
            // Each row's tool tip is the whole message.
            QCOMPARE(f.panel->lineTextAt(20 * k + 12), text);
            if (spaced && k + 1 < rows.size() && !message.contains(QLatin1Char('\n')))
                QVERIFY2(rows[k].endsWith(QLatin1Char(' ')), qPrintable(rows[k]));
        }
        QCOMPARE(f.panel->lineTextAt(20 * rows.size() + 12), QString());

        // Nothing drawn under the scroll bar nor in the four pixels before it.
        const QImage img = picture(*f.panel);
        QCOMPARE(inkIn(img, QRect(img.width() - 10 - 4, 0, 4, img.height())), 0);
    }

    // A path wider than a whole row breaks after a slash (a hyphenated name
    // after a hyphen) that fits, never inside a folder's name; a word with
    // neither breaks anywhere.
    void longWordBreaksAtItsSlashes_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("breaks"); // the characters every row but the last ends with
        QTest::newRow("path") << QStringLiteral("/tmp/vxltest-mqDcPo/work/work-1/APP/database/database.nbt") << "/";
        QTest::newRow("windows path") << QStringLiteral("C:\\Users\\someone\\AppData\\Roaming\\worlds\\level.dat")
                                      << "\\";
        QTest::newRow("hyphenated") << QStringLiteral("block-state-version-one-two-three-four-five-six-seven") << "-";
    }
    void longWordBreaksAtItsSlashes()
    {
        QFETCH(QString, word);
        QFETCH(QString, breaks);
        Fixture f(QSize(250, 200));
        const QFontMetrics metrics(f.panel->font());
        const int width = metrics.horizontalAdvance(word) / 2;
        const QString text = QStringLiteral("installed at ") + word;
        const QStringList rows = f.panel->wrapText(text, width);
        QCOMPARE(rows.join(QString()), text);
        QCOMPARE(rows.first(), QStringLiteral("installed at "));
        QVERIFY2(rows.size() >= 3, qPrintable(rows.join(QLatin1Char('|'))));
        for (int k = 1; k + 1 < rows.size(); ++k)
            QVERIFY2(rows[k].endsWith(breaks), qPrintable(rows.join(QLatin1Char('|'))));
        for (const QString& row : rows)
            QVERIFY(metrics.horizontalAdvance(row.trimmed()) <= width);
    }

    // A character whose bytes are cut between two stored pieces, or between
    // two runs of a very long message, shows whole.
    void characterCutBetweenPiecesShowsWhole_data()
    {
        QTest::addColumn<int>("before"); // ASCII letters before the cut character
        QTest::newRow("between pieces") << 99;
        QTest::newRow("between runs") << 32 * 100 - 1;
        QTest::newRow("four bytes between runs") << 32 * 100 - 2;
    }
    void characterCutBetweenPiecesShowsWhole()
    {
        QFETCH(int, before);
        Fixture f(QSize(700, 200));
        const QString cut = before % 100 == 98 ? QStringLiteral("\U0001F600") : QStringLiteral("\u00C4");
        const QString message = QString(before, QLatin1Char('a')) + cut + QStringLiteral("bcd");
        log(*f.logger, message);
        log(*f.logger, QStringLiteral("next"));
        bool whole = false;
        for (const auto& row : rowsSeenOverTheWholeRange(*f.panel)) {
            QVERIFY2(!row.second.contains(QChar::ReplacementCharacter), qPrintable(row.second));
            whole = whole || row.second.contains(cut);
        }
        QVERIFY(whole);
    }

    // Every row of every message shows at some scroll value: the top of the
    // range shows the first row, the end the last one.
    void scrollingReachesEveryRow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("length");
        QTest::newRow("narrow, long lines") << 250 << 700;
        QTest::newRow("narrow, short lines") << 250 << 40;
        QTest::newRow("wide, long lines") << 900 << 700;
    }
    void scrollingReachesEveryRow()
    {
        QFETCH(int, width);
        QFETCH(int, length);
        Fixture f(QSize(width, 150));
        for (int i = 0; i < 12; ++i)
            log(*f.logger, words(length + i, i));
        const int textWidth = f.panel->textWidth(f.logger->lineCount());

        f.panel->scrollBar()->setValue(0);
        DebugWidget::View view = f.panel->visibleLines();
        QCOMPARE(view.lines.size(), f.panel->visibleLineCount());
        QCOMPARE(view.lines.first().number, quint64(1));
        QCOMPARE(view.lines.first().text, f.panel->wrapText(words(length, 0), textWidth).first());
        QCOMPARE(view.lines.first().baseline, 20);

        f.panel->scrollToBottom();
        view = f.panel->visibleLines();
        QCOMPARE(view.lines.size(), f.panel->visibleLineCount());
        QCOMPARE(view.lines.last().text, f.panel->wrapText(words(length + 11, 11), textWidth).last());
        QCOMPARE(view.lines.last().baseline, 150 - 5);

        const auto seen = rowsSeenOverTheWholeRange(*f.panel);
        for (int i = 0; i < 12; ++i) {
            const QString message = words(length + i, i);
            for (const QString& row : f.panel->wrapText(message, textWidth))
                QVERIFY2(seen.contains(qMakePair(message, row)), qPrintable(row));
        }
    }

    // While the view is at the end, a new long message shows down to its last row.
    void followingTheEndShowsTheLastRowOfNewMessages()
    {
        Fixture f(QSize(260, 200));
        fill(*f.logger, 30);
        QCOMPARE(f.panel->scrollBar()->value(), 30);
        for (int i = 0; i < 3; ++i) {
            const QString message = words(300, 100 + i);
            log(*f.logger, message);
            QCOMPARE(f.panel->scrollBar()->value(), f.panel->scrollBar()->maximum());
            const DebugWidget::View view = f.panel->visibleLines();
            QCOMPARE(view.lines.size(), 10);
            QCOMPARE(view.lines.last().message, message);
            QVERIFY(message.endsWith(view.lines.last().text));
            QVERIFY(!f.panel->jumpButton()->isVisible());
        }
        // Scrolled back one notch, a new message leaves the rows in place.
        wheel(f.panel.get(), QPoint(0, 120));
        const QStringList before = texts(*f.panel);
        log(*f.logger, words(300, 200));
        QCOMPARE(texts(*f.panel), before);
        QVERIFY(f.panel->jumpButton()->isVisible());
    }

    // A resize wraps the rows again for the new width.
    void resizeWrapsAgain()
    {
        Fixture f(QSize(700, 1000));
        const QString message = words(600, 7);
        log(*f.logger, message);
        int previous = 0;
        for (int width : {700, 450, 260, 900}) {
            f.panel->resize(width, 1000);
            QCoreApplication::processEvents();
            const QStringList rows = texts(*f.panel);
            QCOMPARE(rows, f.panel->wrapText(message, f.panel->textWidth(1)));
            QCOMPARE(rows.join(QString()), message);
            if (width == 450 || width == 260)
                QVERIFY(rows.size() > previous);
            if (width == 900)
                QVERIFY(rows.size() < previous);
            previous = rows.size();
        }
        const QImage img = picture(*f.panel);
        vxlshot::save(img, QStringLiteral("debugwidget-wrapped"));
    }

    // Every row of a message from a Lua script is cyan, not just its first.
    void scriptMessageIsCyanOnEveryRow()
    {
        Fixture f(QSize(300, 200));
        log(*f.logger, QStringLiteral("LUA-") + words(250, 3));
        const DebugWidget::View view = f.panel->visibleLines();
        QVERIFY(view.lines.size() >= 3);
        QVERIFY(!view.lines.first().text.startsWith(QStringLiteral("LUA-")));
        QCOMPARE(view.lines.first().text, f.panel->wrapText(words(250, 3), f.panel->textWidth(1)).first());
        const QImage img = picture(*f.panel);
        const int textX = QFontMetrics(f.panel->font()).horizontalAdvance(QStringLiteral("1")) + 15;
        for (int k = 0; k < view.lines.size(); ++k) {
            QVERIFY(view.lines[k].script);
            const QRect band(textX, 20 * k + 4, img.width() - 10 - textX, 20);
            QVERIFY2(countNear(img, band, Qt::cyan) > 0, qPrintable(QString::number(k)));
            QCOMPARE(countNear(img, band, Qt::white), 0);
        }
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
        QCOMPARE(bottomText(*f.panel), QStringLiteral("m50")); // the bottom line is the newest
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
        QCOMPARE(before.last(), QStringLiteral("m46"));

        for (int i = 0; i < 5; ++i)
            log(*f.logger, QStringLiteral("late %1").arg(i));
        QCOMPARE(f.panel->scrollBar()->maximum(), 55);
        QCOMPARE(f.panel->scrollBar()->value(), 46);
        QCOMPARE(texts(*f.panel), before);
        QVERIFY(f.panel->jumpButton()->isVisible());

        QTest::mouseClick(f.panel->jumpButton(), Qt::LeftButton);
        QCOMPARE(f.panel->scrollBar()->value(), 55);
        QCOMPARE(bottomText(*f.panel), QStringLiteral("late 4"));
        QVERIFY(!f.panel->jumpButton()->isVisible());

        // Following again: the newest message stays in view.
        log(*f.logger, QStringLiteral("later"));
        QCOMPARE(f.panel->scrollBar()->value(), 56);
        QCOMPARE(bottomText(*f.panel), QStringLiteral("later"));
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
        // The top line is the first message, the bottom one the tenth.
        QCOMPARE(view.lines.first().text, QStringLiteral("m1"));
        QCOMPARE(view.lines.last().text, QStringLiteral("m10"));
        QVERIFY(view.lines.first().baseline > 0);
        QVERIFY(view.lines.last().baseline <= f.panel->height());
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
        QCOMPARE(inView.last(), QStringLiteral("m%1").arg(before - 12));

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
        QCOMPARE(bottomText(*f.panel), QStringLiteral("m%1").arg(before + 23));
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
        QCOMPARE(bottomText(panel), logger->entryText(newest));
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
                // Each message is whole pieces of one letter (the oldest may
                // have lost its first pieces to the ring).
                const QString& m = line.message;
                ++seen;
                const QChar c = m.isEmpty() ? QChar() : m.at(0);
                if (torn.isEmpty()
                    && !(c >= 'A' && c <= 'H' && m.size() % Logger::kPieceBytes == 0 && m == QString(m.size(), c)))
                    torn = m;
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
