#include "app/appstyle.h"
#include "screenshot.h"
#include "widgets/aboutdialog.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "widgets/unsavedworkquestion.h"
#include "widgets/waitdialog.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <memory>

namespace {

QRect in(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the X server shows where `dialog` lies, read from the whole screen as
// a user sees it (no repaint asked for): the pixels no widget painted are
// those of the screen behind, black on the test's bare X server.
QImage onScreen(QWidget& dialog)
{
    QScreen* screen = dialog.windowHandle() ? dialog.windowHandle()->screen() : QGuiApplication::primaryScreen();
    const QRect r = dialog.frameGeometry();
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Rows of `image` that hold a run of at least `run` black pixels.
QList<int> blackRows(const QImage& image, int run = 8)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int length = 0;
        for (int x = 0; x < image.width(); ++x) {
            length = (image.pixel(x, y) & 0xffffff) == 0 ? length + 1 : 0;
            if (length >= run) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

} // namespace

class ScreenshotDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
        QApplication::setStyle(new AppStyle);
    }

    void questionDialog()
    {
        SmallDialog d(nullptr, QStringLiteral("Delete world?"),
                      QStringLiteral("The world and its backups will be removed from the disk."), 1);
        const QImage shot = vxlshot::capture(d);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("smalldialog"))));
        QCOMPARE(shot.size(), QSize(320, 160));
        for (int y = 0; y < 5; ++y)
            QCOMPARE(QColor(shot.pixel(160, y)), QColor(QStringLiteral("#c89b55")));
        QCOMPARE(QColor(shot.pixel(160, 5)), QColor(QStringLiteral("#363c47")));
        const QRect yes = in(d.button1, &d);
        const QRect no = in(d.button2, &d);
        QCOMPARE(QColor(shot.pixel(yes.left() + 3, yes.top() + 3)), QColor(QStringLiteral("#44aee4")));
        QCOMPARE(QColor(shot.pixel(no.left() + 3, no.top() + 3)), QColor(QStringLiteral("#2d333e")));
        QCOMPARE(QColor(shot.pixel(2, yes.center().y())), QColor(QStringLiteral("#232830")));
        // White text on the blue button, light text on the dark one.
        QCOMPARE(vxlshot::brightest(shot, yes.adjusted(4, 4, -4, -4)), 255);
        QVERIFY(vxlshot::brightest(shot, no.adjusted(4, 4, -4, -4)) > 200);
        // Title and message in white.
        QCOMPARE(vxlshot::brightest(shot, in(d.titleLabel, &d)), 255);
        QCOMPARE(vxlshot::brightest(shot, in(d.messageLabel, &d)), 255);
    }

    // The question before unsaved work is closed: one item fits the box;
    // a longer list grows it downwards and keeps the buttons whole below it.
    void unsavedWorkQuestion_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("grows");
        QTest::newRow("one") << QStringList {"My World: changes to level.dat"} << false;
        QTest::newRow("six") << QStringList {"NBT Editor, My World: changes to level.dat and 2 more files",
                                             "NBT Editor, bigtest.nbt: changes to bigtest.nbt",
                                             "Pruner, Farm: pruned chunks that are not saved",
                                             "Pruner, Castle: pruned chunks that are not saved",
                                             "Pruner, Island: pruned chunks that are not saved",
                                             "Converter: the converted world, which was never saved"}
                             << true;
    }
    void unsavedWorkQuestion()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, grows);
        std::unique_ptr<SmallDialog> d(UnsavedWorkQuestion::build(nullptr, items, QStringLiteral("Voxelry")));
        const QImage shot = vxlshot::capture(*d);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("unsavedworkquestion_")
                                                             + QString::fromLatin1(QTest::currentDataTag()))));
        QCOMPARE(shot.width(), 320);
        QCOMPARE(shot.height() > 160, grows);
        QCOMPARE(d->button1->text(), QStringLiteral("Save"));
        QCOMPARE(d->button2->text(), QStringLiteral("Discard"));
        QCOMPARE(d->button3->text(), QStringLiteral("Cancel"));
        const QString message = d->messageLabel->text();
        QVERIFY(message.contains(items.first()));
        if (items.size() > 4)
            QVERIFY2(message.endsWith(QStringLiteral("and 2 more")), qPrintable(message));
        // The whole message shows, and the buttons lie below it inside the box.
        QVERIFY(d->messageLabel->heightForWidth(d->messageLabel->width()) <= d->messageLabel->height());
        const QRect message_ = in(d->messageLabel, d.get());
        for (QPushButton* b : {d->button1, d->button2, d->button3}) {
            const QRect r = in(b, d.get());
            QVERIFY(QRect(QPoint(0, 0), shot.size()).contains(r));
            QVERIFY(r.top() >= message_.bottom());
            QVERIFY(vxlshot::brightest(shot, r.adjusted(4, 4, -4, -4)) > 200);
        }
    }

    // Without a compositor (the test's X server runs none) every small
    // dialog is painted whole as the user sees it: shown, then grown while
    // open as a question does when the work it names changes, no row of
    // the screen under it left black.
    void paintedWithoutCompositor_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("message") << "message";
        QTest::newRow("yes or no") << "question";
        QTest::newRow("grown while open") << "grown";
        QTest::newRow("with a title bar") << "titled";
        QTest::newRow("wait") << "wait";
    }
    void paintedWithoutCompositor()
    {
        QFETCH(QString, kind);
        std::unique_ptr<FramelessDialog> d;
        if (kind == QLatin1String("wait")) {
            auto* wait = new WaitDialog(nullptr, false, QStringLiteral("Saving the world..."));
            wait->timerTimedOut();
            d.reset(wait);
        } else if (kind == QLatin1String("grown")) {
            d.reset(UnsavedWorkQuestion::build(nullptr, {QStringLiteral("Pruner, Farm: pruned chunks that are not saved")},
                                               QStringLiteral("Voxelry")));
        } else {
            d.reset(new SmallDialog(nullptr, QStringLiteral("Delete world?"),
                                    QStringLiteral("The world and its backups will be removed from the disk."),
                                    kind == QLatin1String("message") ? 0 : 1,
                                    kind == QLatin1String("titled") ? QStringLiteral("Voxelry") : QString()));
        }
        PaintCounter painted;
        d->installEventFilter(&painted);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QTRY_VERIFY(painted.paints > 0);
        if (kind == QLatin1String("grown")) {
            const QSize before = d->size();
            const int paints = painted.paints;
            UnsavedWorkQuestion::setItems(static_cast<SmallDialog*>(d.get()),
                                          {QStringLiteral("Pruner, Farm: pruned chunks that are not saved"),
                                           QStringLiteral("Pruner, Castle: pruned chunks that are not saved"),
                                           QStringLiteral("NBT Editor, bigtest.nbt: changes to bigtest.nbt")},
                                          QStringLiteral("Voxelry"));
            QVERIFY(d->height() > before.height());
            QTRY_VERIFY(painted.paints > paints);
        }
        // The last paint reaches the screen with the events it posted; a
        // strip never painted stays black.
        (void)QTest::qWaitFor([&d] { return blackRows(onScreen(*d)).isEmpty(); }, 2000);
        const QImage shot = onScreen(*d);
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("dialog_onscreen_") + kind)));
        QCOMPARE(shot.size(), d->size());
        const QList<int> rows = blackRows(shot);
        QVERIFY2(rows.isEmpty(), qPrintable(QStringLiteral("%1 black rows from y %2").arg(rows.size()).arg(rows.value(0))));
    }

    // Over a window that shows something else (a page's card), a dialog's
    // first frame already covers its whole area: no pixel of what lay
    // under it shows through, also where no child paints (the strip under
    // the buttons), without a compositor to fill it. Read from the screen
    // right after the first paint has reached it.
    void firstFrameCoversTheWindowBehind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("message") << "message";
        QTest::newRow("yes or no") << "question";
        QTest::newRow("fitted to a long path") << "fitted";
        QTest::newRow("unsaved work") << "unsaved";
        QTest::newRow("unsaved work, grown while open") << "grown";
    }

    void firstFrameCoversTheWindowBehind()
    {
        QFETCH(QString, kind);
        // A page of pure red under the whole dialog.
        QWidget page;
        page.setAttribute(Qt::WA_StyledBackground);
        page.setStyleSheet(QStringLiteral("background-color: #ff0000;"));
        page.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, 0));
        page.setWindowFlags(Qt::FramelessWindowHint);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY((onScreen(page).pixel(10, 10) & 0xffffff) == 0xff0000);

        std::unique_ptr<SmallDialog> d;
        if (kind == QLatin1String("unsaved") || kind == QLatin1String("grown")) {
            d.reset(UnsavedWorkQuestion::build(&page, {QStringLiteral("Pruner, Farm: pruned chunks that are not saved")},
                                               QStringLiteral("Voxelry")));
        } else {
            d.reset(new SmallDialog(&page, QStringLiteral("World Saved"),
                                    kind == QLatin1String("fitted")
                                        ? QStringLiteral("The world has been saved. Its save folder \"NPUB31419--261217024400\" is in "
                                                         "\"/home/user/Documents/PlayStation 3 saves/exported/"
                                                         "a rather deep folder\".")
                                        : QStringLiteral("The world and its backups will be removed from the disk."),
                                    kind == QLatin1String("question") ? 1 : 0));
            if (kind == QLatin1String("fitted"))
                d->fitMessage();
        }
        QImage first;
        PaintCounter painted;
        d->installEventFilter(&painted);
        d->show();
        QTRY_VERIFY(painted.paints > 0);
        if (kind == QLatin1String("grown")) {
            // The work it names grows: the box grows downwards, over more
            // of the window behind.
            const int paints = painted.paints;
            const int height = d->height();
            UnsavedWorkQuestion::setItems(d.get(),
                                          {QStringLiteral("Pruner, Farm: pruned chunks that are not saved"),
                                           QStringLiteral("Pruner, Castle: pruned chunks that are not saved"),
                                           QStringLiteral("NBT Editor, bigtest.nbt: changes to bigtest.nbt")},
                                          QStringLiteral("Voxelry"));
            QVERIFY(d->height() > height);
            QTRY_VERIFY(painted.paints > paints);
        }
        // Only what the first paint flushed: no further events are handled
        // before the screen is read.
        first = onScreen(*d);
        qInfo("saved %s", qPrintable(vxlshot::save(first, QStringLiteral("dialog_firstframe_") + kind)));
        int red = 0;
        int firstRow = -1;
        for (int y = 0; y < first.height(); ++y) {
            for (int x = 0; x < first.width(); ++x) {
                if ((first.pixel(x, y) & 0xffffff) == 0xff0000) {
                    ++red;
                    if (firstRow < 0)
                        firstRow = y;
                }
            }
        }
        QVERIFY2(red == 0, qPrintable(QStringLiteral("%1 pixels of the window behind, from row %2 of %3")
                                          .arg(red).arg(firstRow).arg(first.height())));
    }

    void aboutDialog()
    {
        AboutDialog d(nullptr);
        const QImage shot = vxlshot::capture(d);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("aboutdialog"))));
        const QRect bar = in(d.controls.titleBar, &d);
        QCOMPARE(bar.height(), 38);
        QCOMPARE(QColor(shot.pixel(bar.center().x(), bar.top() + 5)), QColor(QStringLiteral("#1d2128")));
        QCOMPARE(vxlshot::brightest(shot, in(d.controls.titleLabel, &d)), 255);
        QVERIFY(d.controls.closeButton->isVisible());
        QVERIFY(!d.controls.maxButton->isVisible());
        QVERIFY(vxlshot::brightest(shot, in(d.controls.closeButton, &d)) > 150);
        // Below the bar, the dialog's own background.
        QCOMPARE(QColor(shot.pixel(3, bar.bottom() + 5)), QColor(QStringLiteral("#373f49")));
        // The logo is the accent-blue tile.
        const QRect logo = in(d.logoLabel, &d);
        QVERIFY(logo.width() >= 60);
        const QPoint logoCentre = logo.center();
        QVERIFY(qBlue(shot.pixel(logoCentre.x() - 20, logoCentre.y())) > 200);
        QCOMPARE(vxlshot::brightest(shot, in(d.textLabel, &d)), 255);
        const QRect box = in(d.licensesBox, &d);
        QCOMPARE(box.size(), QSize(480, 300));
        QVERIFY(box.bottom() < shot.height());
        QVERIFY(in(d.textLabel, &d).bottom() < box.top());
        QCOMPARE(QFontInfo(d.textLabel->font()).family(), QStringLiteral("Lato"));

        // The licence text scrolls with the kit's thin bar: its handle in
        // the handle colour on a dark track, no white boxes of a plain bar.
        QScrollBar* vbar = d.licensesBox->verticalScrollBar();
        QVERIFY(vbar->isVisible());
        QVERIFY(vbar->maximum() > 0);
        const QRect track = in(vbar, &d);
        QCOMPARE(track.width(), 8);
        QVERIFY(track.right() <= box.right());
        int handle = 0;
        int white = 0;
        for (int y = track.top(); y <= track.bottom(); ++y) {
            for (int x = track.left(); x <= track.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                handle += c == QColor(QStringLiteral("#5d6876"));
                white += c.lightness() > 200;
            }
        }
        QVERIFY(handle > 20);
        QCOMPARE(white, 0);
    }

    // Qt's own file dialog in the program's dark look: dark behind the
    // list and the buttons, light text.
    void fileDialogIsDark()
    {
        const QString dir = vxltest::makeTempDir("dialogfiles");
        for (const char* name : {"level.dat", "notes.txt", "session.lock"})
            QVERIFY(vxltest::writeFile(dir + "/" + name, "x"));
        QFileDialog d(nullptr, QStringLiteral("Open a File"), dir);
        d.setOption(QFileDialog::DontUseNativeDialog);
        FileDialogs::applyDarkStyle(&d);
        d.resize(700, 450);
        // The dialog lists the folder from a thread of its own: the picture
        // waits for the three files.
        d.show();
        QTRY_VERIFY(d.findChild<QFileSystemModel*>() && d.findChild<QFileSystemModel*>()->rowCount(
                        d.findChild<QFileSystemModel*>()->index(dir)) >= 3);
        const QImage shot = vxlshot::capture(d);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("filedialog"))));
        QCOMPARE(QColor(shot.pixel(3, 3)), QColor(QStringLiteral("#232830")));
        // The list or the detail view, whichever the dialog shows.
        QAbstractItemView* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!list || !list->isVisible())
            list = d.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        QVERIFY(list && list->isVisible());
        const QRect area = QRect(list->viewport()->mapTo(&d, QPoint(0, 0)), list->viewport()->size());
        QVERIFY(QColor(shot.pixel(area.right() - 4, area.bottom() - 4)).lightness() < 40);
        QVERIFY(vxlshot::brightest(shot, area) > 180);
        const QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
        QVERIFY(!buttons.isEmpty());
        for (QPushButton* b : buttons) {
            if (!b->isVisible())
                continue;
            const QRect r = QRect(b->mapTo(&d, QPoint(0, 0)), b->size());
            QVERIFY(QColor(shot.pixel(r.left() + 4, r.center().y())).lightness() < 60);
        }
    }
};

VXL_TEST_MAIN(ScreenshotDialogs)
#include "scr_dialogs.moc"
