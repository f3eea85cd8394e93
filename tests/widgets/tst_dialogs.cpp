#include "modalanswer.h"
#include "screenshot.h"
#include "services/appversion.h"
#include "testsupport.h"
#include "widgets/aboutdialog.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/framelessdialog.h"
#include "widgets/framelessmainwindow.h"
#include "widgets/iconstore.h"
#include "widgets/loadinganimation3.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "widgets/waitdialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>

namespace {

// A dialog with the smallest form: a "mainWidget" and nothing else.
class PlainDialog : public FramelessDialog
{
public:
    PlainDialog(const QString& title, const QString& icon, bool resizable, bool minimizable)
        : FramelessDialog(nullptr, minimizable)
    {
        auto* main = new QWidget(this);
        main->setObjectName(QStringLiteral("mainWidget"));
        main->setMinimumSize(200, 100);
        initTitleBar(title, icon, resizable);
        resize(400, 300);
    }
};

// Answers the modal dialog that exec() is about to run.
void answerSoon(std::function<void(QWidget*)> answer)
{
    QTimer::singleShot(0, qApp, [answer] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        answer(modal);
    });
}

QList<QWidget*> barOrder(WindowControls& c)
{
    QList<QWidget*> order;
    QLayout* bar = c.titleBar->layout();
    for (int i = 0; i < bar->count(); ++i)
        if (QWidget* w = bar->itemAt(i)->widget())
            order << w;
    return order;
}

} // namespace

class TestDialogs : public QObject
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
        setDialogHost(nullptr);
    }

    void titleBarHeight_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("height");
        QTest::newRow("1.0") << 1.0f << 38;
        QTest::newRow("1.5") << 1.5f << 57;
    }
    void titleBarHeight()
    {
        QFETCH(float, scale);
        QFETCH(int, height);
        setUiScaleFactors(1.0f, scale);
        PlainDialog d(QStringLiteral("Title"), QString(), true, true);
        QCOMPARE(d.controls.titleBar->height(), height);
        QCOMPARE(d.controls.closeButton->size(), QSize(height, height));
        QCOMPARE(d.controls.titleBar->styleSheet(),
                 "QWidget#titleBar{background-color: #1d2128; margin: 0px; border-bottom: "
                     + QString::number(scale, 'g', 6) + "px solid #2c323a; }");
    }

    void titleBarButtons()
    {
        PlainDialog d(QStringLiteral("Title"), QString(), true, true);
        QCOMPARE(d.controls.titleBar->styleSheet(),
                 QStringLiteral("QWidget#titleBar{background-color: #1d2128; margin: 0px; border-bottom: 1px solid "
                                "#2c323a; }"));
        WindowControls& c = d.controls;
        QCOMPARE(barOrder(c), QList<QWidget*>({c.titleLabel, c.minButton, c.maxButton, c.closeButton}));
        for (CustomButton* b : {c.minButton, c.maxButton, c.closeButton}) {
            QCOMPARE(b->size(), QSize(38, 38));
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            QCOMPARE(b->iconSize(), QSize(16, 16));
        }
        QCOMPARE(c.closeButton->pixmap().cacheKey(), IconStore::instance()->close.cacheKey());
        QCOMPARE(c.closeButton->hoverPixmap().cacheKey(), IconStore::instance()->closeHover.cacheKey());
        QCOMPARE(c.titleLabel->text(), QStringLiteral("Title"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Title"));
        // No icon: the title keeps 16 px from the left edge.
        QCOMPARE(c.titleLabel->contentsMargins().left(), 16);
        QVERIFY(c.mainWidget);
        QCOMPARE(c.mainWidget->objectName(), QStringLiteral("mainWidget"));
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(d.parent(), nullptr);

        PlainDialog fixed(QStringLiteral("Fixed"), QString(), false, false);
        QCOMPARE(barOrder(fixed.controls), QList<QWidget*>({fixed.controls.titleLabel, fixed.controls.closeButton}));

        PlainDialog icon(QStringLiteral("Icon"), QStringLiteral(":/img/icons/LOGO.png"), false, true);
        QCOMPARE(barOrder(icon.controls),
                 QList<QWidget*>({icon.controls.iconLabel, icon.controls.titleLabel, icon.controls.minButton,
                                  icon.controls.closeButton}));
        QCOMPARE(icon.controls.iconLabel->size(), QSize(22, 22));
        QVERIFY(!icon.controls.iconLabel->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(icon.controls.titleLabel->contentsMargins().left(), 0);
    }

    void emptyTitleShowsNoTitleBar()
    {
        PlainDialog d(QString(), QString(), true, false);
        d.show();
        QVERIFY(!d.controls.titleBar->isVisible());
        QVERIFY(!d.captionEnabled);
        // The resize bands remain.
        const QRect g = d.frameGeometry();
        QCOMPARE(d.hitTest(g.topLeft() + QPoint(0, 150)), FrameLeft);
        QCOMPARE(d.hitTest(g.topLeft() + QPoint(150, 10)), FrameNone);
    }

    void maximiseToggles()
    {
        PlainDialog d(QStringLiteral("T"), QString(), true, true);
        d.show();
        d.controls.windowMax_clicked();
        QCOMPARE(d.windowState(), Qt::WindowMaximized);
        d.controls.windowMax_clicked();
        QCOMPARE(d.windowState(), Qt::WindowNoState);
        d.setWindowState(Qt::WindowMaximized | Qt::WindowFullScreen);
        d.controls.windowMax_clicked();
        QCOMPARE(d.windowState(), Qt::WindowMaximized);
        d.controls.maximize();
        QCOMPARE(d.windowState(), Qt::WindowMaximized);
        d.controls.windowMin_clicked();
        QVERIFY(d.windowState() & Qt::WindowMinimized);
    }

    void dragOnTheCaptionMovesTheWindow()
    {
        PlainDialog d(QStringLiteral("Drag me"), QString(), true, true);
        d.move(100, 100);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QPoint start = d.pos();
        QWidget* label = d.controls.titleLabel;
        const QPoint at = label->rect().center();
        QCOMPARE(d.hitTest(label->mapToGlobal(at)), FrameCaption);
        QTest::mousePress(label, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 20), label->mapToGlobal(at) + QPoint(30, 20),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &move);
        QTest::mouseRelease(label, Qt::LeftButton, {}, at + QPoint(30, 20));
        QCOMPARE(d.pos(), start + QPoint(30, 20));
        // After the release a move changes nothing.
        QCoreApplication::sendEvent(label, &move);
        QCOMPARE(d.pos(), start + QPoint(30, 20));
    }

    void doubleClickOnTheCaptionTogglesMaximise()
    {
        PlainDialog d(QStringLiteral("Double"), QString(), true, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWidget* label = d.controls.titleLabel;
        QTest::mouseDClick(label, Qt::LeftButton, {}, label->rect().center());
        QCOMPARE(d.windowState(), Qt::WindowMaximized);
        // The window system applies the new geometry a moment later.
        QTRY_COMPARE(d.hitTest(label->mapToGlobal(label->rect().center())), FrameCaption);
        QTest::mouseDClick(label, Qt::LeftButton, {}, label->rect().center());
        QCOMPARE(d.windowState(), Qt::WindowNoState);

        // A fixed dialog never maximises.
        PlainDialog fixed(QStringLiteral("Fixed"), QString(), false, false);
        fixed.show();
        QTest::mouseDClick(fixed.controls.titleLabel, Qt::LeftButton, {}, fixed.controls.titleLabel->rect().center());
        QCOMPARE(fixed.windowState(), Qt::WindowNoState);
    }

    void dragOnABandResizesTheWindow()
    {
        PlainDialog d(QStringLiteral("Resize me"), QString(), true, true);
        d.setGeometry(100, 100, 400, 300);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWidget* main = d.controls.mainWidget;
        const QPoint at(main->width() - 2, main->height() / 2); // in the right band
        const QPoint global = main->mapToGlobal(at);
        QCOMPARE(d.hitTest(global), FrameRight);
        QTest::mousePress(main, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(50, 0), global + QPoint(50, 0), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &move);
        QTest::mouseRelease(main, Qt::LeftButton, {}, at + QPoint(50, 0));
        QCOMPARE(d.width(), 450);
        QCOMPARE(d.x(), 100);
    }

    void smallDialogKinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("bar");
        QTest::newRow("message") << 0 << QStringList({"Ok"}) << "background-color: #51d4ac;";
        QTest::newRow("question") << 1 << QStringList({"Yes", "No"}) << "background-color: #c89b55;";
        QTest::newRow("three answers") << 2 << QStringList({"Ok", "No", "Cancel"}) << "";
    }
    void smallDialogKinds()
    {
        QFETCH(int, type);
        QFETCH(QStringList, buttons);
        QFETCH(QString, bar);
        for (float scale : {1.0f, 1.5f}) {
            setUiScaleFactors(1.0f, scale);
            SmallDialog d(nullptr, QStringLiteral("Title"), QStringLiteral("Message"), type);
            d.show();
            QStringList shown;
            for (QPushButton* b : {d.button1, d.button2, d.button3})
                if (b->isVisible())
                    shown << b->text();
            QCOMPARE(shown, buttons);
            QCOMPARE(d.findChild<QWidget*>(QStringLiteral("colorBar"))->styleSheet(), bar);
            QCOMPARE(d.findChild<QWidget*>(QStringLiteral("colorBar"))->height(), int(5 * scale));
            if (type < 2) {
                for (int i = 0; i < buttons.size(); ++i)
                    QCOMPARE(QList<QPushButton*>({d.button1, d.button2}).at(i)->width(), int(scale * 106));
            }
            QCOMPARE(d.size(), QSize(int(320 * scale), int(160 * scale)));
            QVERIFY(!d.controls.titleBar->isVisible());
        }
    }

    void buttonsEndExecWithTheirIndex_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }
    void buttonsEndExecWithTheirIndex()
    {
        QFETCH(int, button);
        SmallDialog d(nullptr, QStringLiteral("Save?"), QStringLiteral("Keep the changes?"), 2);
        answerSoon([button](QWidget* modal) {
            auto* dialog = qobject_cast<SmallDialog*>(modal);
            QVERIFY(dialog);
            QList<QPushButton*> b = {dialog->button1, dialog->button2, dialog->button3};
            b.at(button - 1)->click();
        });
        QCOMPARE(d.exec(), button - 1);
    }

    void dismissalAnswersNo_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("result");
        QTest::newRow("message, Escape") << 0 << true << 0;
        QTest::newRow("message, close") << 0 << false << 0;
        QTest::newRow("question, Escape") << 1 << true << 1;
        QTest::newRow("question, close") << 1 << false << 1;
        QTest::newRow("three answers, Escape") << 2 << true << 2;
        QTest::newRow("three answers, close") << 2 << false << 2;
    }
    void dismissalAnswersNo()
    {
        QFETCH(int, type);
        QFETCH(bool, escape);
        QFETCH(int, result);
        SmallDialog d(nullptr, QStringLiteral("Delete?"), QStringLiteral("Delete the world?"), type);
        answerSoon([escape](QWidget* modal) {
            if (escape)
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                modal->close();
        });
        QCOMPARE(d.exec(), result);
        QCOMPARE(d.dismissalCode(), result);
    }

    void centresOnItsParent()
    {
        QWidget host;
        host.setGeometry(200, 150, 600, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        setDialogHost(&host);
        QCOMPARE(dialogHost(), &host);
        SmallDialog d(dialogHost(), QStringLiteral("T"), QStringLiteral("M"), 0);
        QCOMPARE(d.mapToGlobal(d.rect().center()), host.mapToGlobal(host.rect().center()));
        setDialogHost(nullptr);
        SmallDialog none(dialogHost(), QStringLiteral("T"), QStringLiteral("M"), 0);
        QCOMPARE(none.pos() + none.rect().center(), QGuiApplication::primaryScreen()->geometry().center());
        // A destroyed host is forgotten.
        auto* gone = new QWidget;
        setDialogHost(gone);
        delete gone;
        QCOMPARE(dialogHost(), nullptr);
    }

    // A dialog never lies beyond the screen's free area, wherever its
    // parent is: one larger than the area shrinks to it (as far as its
    // minimum allows), one centred on a window near an edge moves inside.
    void staysInsideTheScreen_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QPoint>("hostAt");   // from the free area's top left; no host for (0, 0)
        QTest::addColumn<QSize>("expected");
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        const QSize narrow(area.width() - 400, area.height());
        QTest::newRow("taller than the screen") << narrow + QSize(0, 300) << QPoint() << narrow;
        const QSize low(area.width(), area.height() - 300);
        QTest::newRow("wider than the screen") << low + QSize(200, 0) << QPoint() << low;
        QTest::newRow("host past the top left corner") << QSize(400, 300) << QPoint(-350, -250) << QSize(400, 300);
        QTest::newRow("host past the bottom right corner")
            << QSize(400, 300) << QPoint(area.width() - 200, area.height() - 100) << QSize(400, 300);
    }
    void staysInsideTheScreen()
    {
        QFETCH(QSize, asked);
        QFETCH(QPoint, hostAt);
        QFETCH(QSize, expected);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget host;
        host.setGeometry(QRect(available.topLeft() + hostAt, QSize(400, 300)));
        PlainDialog d(QStringLiteral("Fits"), QString(), true, false);
        d.resize(asked);
        QCOMPARE(d.size(), asked);
        d.centerOn(hostAt.isNull() ? nullptr : &host);
        QCOMPARE(d.size(), expected);
        QVERIFY2(available.contains(QRect(d.pos(), d.size())),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(d.x()).arg(d.y()).arg(d.width()).arg(d.height())));
        // Moved no further than into the corner the host is beyond.
        if (hostAt.x() < 0)
            QCOMPARE(d.pos(), available.topLeft());
        if (hostAt.x() > 0)
            QCOMPARE(d.geometry().bottomRight(), available.bottomRight());
    }

    // A dialog larger than the program's window shrinks to lie within it,
    // as far as its minimum lets it, so that no edge sticks out past the
    // window; one the window holds keeps its size. A dialog opened over
    // another (smaller) dialog fits the program's window, not the dialog.
    // A window with a title bar of its own keeps it in sight: the dialog
    // fits the room below it, and moves down where centred it would reach
    // over it.
    void fitsInsideItsWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("overDialog");
        QTest::addColumn<bool>("titled"); // the window has its 38 px title bar
        QTest::newRow("lower than the dialog") << QSize(700, 420) << QSize(520, 540) << QSize(520, 420) << false << false;
        QTest::newRow("smaller every way") << QSize(400, 300) << QSize(520, 540) << QSize(400, 300) << false << false;
        QTest::newRow("room to spare") << QSize(760, 580) << QSize(520, 540) << QSize(520, 540) << false << false;
        QTest::newRow("below the least size")
            << QSize(150, 80) << QSize(520, 540) << QSize() << false << false; // its least size
        QTest::newRow("over a small dialog") << QSize(700, 420) << QSize(520, 540) << QSize(520, 420) << true << false;
        QTest::newRow("titled, lower than the dialog")
            << QSize(767, 388) << QSize(520, 660) << QSize(520, 350) << false << true;
        QTest::newRow("titled, over a small dialog")
            << QSize(767, 388) << QSize(520, 660) << QSize(520, 350) << true << true;
        QTest::newRow("titled, room below the title only")
            << QSize(760, 580) << QSize(520, 540) << QSize(520, 540) << false << true;
        QTest::newRow("titled, room to spare") << QSize(760, 580) << QSize(520, 400) << QSize(520, 400) << false << true;
    }
    void fitsInsideItsWindow()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, asked);
        QFETCH(QSize, expected);
        QFETCH(bool, overDialog);
        QFETCH(bool, titled);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        FramelessMainWindow titledHost;
        QWidget plainHost;
        QWidget& host = titled ? static_cast<QWidget&>(titledHost) : plainHost;
        if (titled) {
            auto* central = new QWidget;
            auto* main = new QWidget(central);
            main->setObjectName(QStringLiteral("mainWidget"));
            titledHost.setCentralWidget(central);
            titledHost.initTitleBar(QStringLiteral("Voxelry"), QString());
        }
        host.setWindowFlags(Qt::FramelessWindowHint);
        host.setGeometry(QRect(available.center() - QPoint(window.width() / 2, window.height() / 2), window));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_COMPARE(host.size(), window);
        setDialogHost(&host);
        SmallDialog below(&host, QStringLiteral("T"), QStringLiteral("M"), 0);
        below.show();
        PlainDialog d(QStringLiteral("Fits"), QString(), true, false);
        d.resize(asked);
        d.centerOn(overDialog ? static_cast<QWidget*>(&below) : &host);
        if (expected.isEmpty())
            expected = d.minimumSizeHint();
        QCOMPARE(d.size(), expected);
        const QRect placed(d.pos(), d.size());
        const QRect frame = host.frameGeometry();
        QRect room = frame;
        if (titled) {
            QWidget* bar = titledHost.controls.titleBar;
            QCOMPARE(bar->height(), 38);
            room.setTop(bar->mapToGlobal(QPoint(0, bar->height())).y());
            QCOMPARE(room.top(), frame.top() + 38);
        }
        const QString at = QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                               .arg(d.x()).arg(d.y()).arg(d.width()).arg(d.height())
                               .arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height());
        if (expected.width() <= room.width() && expected.height() <= room.height())
            QVERIFY2(room.contains(placed), qPrintable(at));
        QCOMPARE(placed.center().x(), frame.center().x());
        // On the window's centre where that clears the title bar (or where
        // the dialog cannot clear it), else right below it.
        const bool centred =
            frame.center().y() - (placed.height() - 1) / 2 >= room.top() || placed.height() > room.height();
        QVERIFY2(centred ? placed.center().y() == frame.center().y() : placed.top() == room.top(), qPrintable(at));
    }

    // A modal question follows the window while it is open: resized or
    // moved, the window has the question on its centre again, and a
    // dialog the shrunk window made smaller takes its own size back when
    // the window grows.
    void followsItsWindow_data()
    {
        QTest::addColumn<QRect>("to"); // the window's new geometry, from the free area's top left
        QTest::newRow("made larger") << QRect(0, 0, 780, 580);
        QTest::newRow("made smaller") << QRect(150, 120, 360, 240);
        QTest::newRow("moved") << QRect(300, 200, 480, 360);
    }
    void followsItsWindow()
    {
        QFETCH(QRect, to);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget host;
        host.setWindowFlags(Qt::FramelessWindowHint);
        host.setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(480, 360)));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        setDialogHost(&host);
        SmallDialog question(dialogHost(), QStringLiteral("Delete Layer"),
                             QStringLiteral("Are you sure you want to delete this layer?"), 1);
        PlainDialog tall(QStringLiteral("World list"), QString(), true, false);
        tall.resize(300, 340);
        tall.centerOn(&host);
        for (QDialog* d : {static_cast<QDialog*>(&question), static_cast<QDialog*>(&tall)}) {
            d->setModal(true);
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
        }
        host.setGeometry(to.translated(available.topLeft()));
        QTRY_COMPARE(host.frameGeometry(), to.translated(available.topLeft()));
        for (QDialog* d : {static_cast<QDialog*>(&question), static_cast<QDialog*>(&tall)})
            QTRY_COMPARE(QRect(d->pos(), d->size()).center(), host.frameGeometry().center());
        QCOMPARE(tall.size(), QSize(300, 340).boundedTo(to.size()));
        // Back to where it was: the list dialog has its own size again.
        host.setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(480, 360)));
        QTRY_COMPARE(tall.size(), QSize(300, 340));
        QTRY_COMPARE(QRect(tall.pos(), tall.size()).center(), host.frameGeometry().center());
        // Resized by the user, it keeps that size when the window moves.
        tall.resize(260, 300);
        QTRY_COMPARE(tall.size(), QSize(260, 300));
        host.move(host.pos() + QPoint(10, 10));
        QTRY_COMPARE(QRect(tall.pos(), tall.size()).center(), host.frameGeometry().center());
        QCOMPARE(tall.size(), QSize(260, 300));
    }

    void longMessageWrapsWithoutGrowing()
    {
        const QString longText = QString(QStringLiteral("This world could not be saved because the folder is gone. ")).repeated(3);
        SmallDialog d(nullptr, QStringLiteral("<b>Error</b>"), longText, 0);
        d.show();
        QCOMPARE(d.size(), QSize(320, 160));
        QCOMPARE(d.messageLabel->geometry(), QRect(20, 43, 280, 60));
        QVERIFY(d.messageLabel->wordWrap());
        QCOMPARE(d.titleLabel->textFormat(), Qt::PlainText);
        QCOMPARE(d.messageLabel->textFormat(), Qt::PlainText);
        QCOMPARE(d.titleLabel->text(), QStringLiteral("<b>Error</b>"));
    }

    void waitDialogAppearsAfterHalfASecond()
    {
        WaitDialog d(nullptr, false, QStringLiteral("Copying world files"));
        QCOMPARE(d.property("windowOpacity").toDouble(), 0.0);
        QCOMPARE(d.revealTimer()->interval(), 500);
        QVERIFY(d.revealTimer()->isSingleShot());
        QSignalSpy revealed(d.revealTimer(), &QTimer::timeout);
        d.show();
        QVERIFY(revealed.wait(30000));
        QCOMPARE(d.property("windowOpacity").toDouble(), 1.0);
        QCOMPARE(d.pleaseWaitLabel->text(), QStringLiteral("Please wait..."));
        QVERIFY(d.pleaseWaitLabel->font().italic());
        QCOMPARE(d.textLabel->text(), QStringLiteral("Copying world files"));
        QVERIFY(d.findChild<LoadingAnimation3*>());
        QCOMPARE(d.size(), QSize(300, 120));
    }

    void hiddenWaitDialogStaysInvisible()
    {
        WaitDialog d(nullptr, true, QStringLiteral("Scanning world files"));
        QSignalSpy revealed(d.revealTimer(), &QTimer::timeout);
        QTimer::singleShot(0, &d, [&] {
            QVERIFY(revealed.wait(30000));
            d.close();
        });
        d.exec();
        QCOMPARE(d.property("windowOpacity").toDouble(), 0.0);
    }

    void waitDialogClosedEarlyWasNeverVisible()
    {
        WaitDialog d(nullptr, false, QStringLiteral("Saving world files"));
        QSignalSpy revealed(d.revealTimer(), &QTimer::timeout);
        QTimer::singleShot(50, &d, &QWidget::close);
        d.exec();
        QCOMPARE(revealed.count(), 0);
        QCOMPARE(d.property("windowOpacity").toDouble(), 0.0);
    }

    void aboutDialog()
    {
        AboutDialog d(nullptr);
        QCOMPARE(d.windowTitle(), QStringLiteral("About"));
        QCOMPARE(d.controls.titleLabel->text(), QStringLiteral("About"));
        d.show();
        QVERIFY(d.controls.closeButton->isVisible());
        QVERIFY(!d.controls.maxButton->isVisible());
        QVERIFY(!d.controls.minButton->isVisible());
        QVERIFY(d.textLabel->text().startsWith(QStringLiteral("VOXELRY v") + appVersion));
        QVERIFY(d.textLabel->text().contains(QStringLiteral("LICENSES:")));
        // 480 x 300 where the screen has room (the screenshot test's); here
        // the box gives up what the dialog would lack.
        const int available = d.screen()->availableGeometry().height();
        QCOMPARE(d.licensesBox->width(), 480);
        QVERIFY(d.licensesBox->height() <= 300 && d.licensesBox->height() >= 120);
        QVERIFY2(d.height() <= available || d.licensesBox->height() == 120,
                 qPrintable(QStringLiteral("%1 > %2").arg(d.height()).arg(available)));
        QCOMPARE(d.textLabel->width(), 480);
        QVERIFY(d.licensesBox->isReadOnly());
        const QString licences = d.licensesBox->toPlainText();
        for (const char* part : {"Qt 5", "QuaZip", "zlib", "LevelDB", "Lua 5.3", "Lato", "DejaVu"})
            QVERIFY2(licences.contains(QLatin1String(part)), part);
        QVERIFY(!d.logoLabel->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(d.logoLabel->pixmap(Qt::ReturnByValue).width(), 60);
    }

    void aboutDialogFitsItsScreen_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("rest");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("box");
        QTest::newRow("room to spare") << 1040 << 373 << 1.0 << 300;
        QTest::newRow("768 screen, scale 1.25") << 728 << 536 << 1.25 << 162;
        QTest::newRow("just fits") << 697 << 373 << 1.0 << 300;
        QTest::newRow("one pixel short") << 696 << 373 << 1.0 << 299;
        QTest::newRow("tiny screen keeps a box") << 400 << 373 << 1.0 << 120;
    }

    void aboutDialogFitsItsScreen()
    {
        QFETCH(int, available);
        QFETCH(int, rest);
        QFETCH(double, scale);
        QFETCH(int, box);
        QCOMPARE(AboutDialog::licenceBoxHeight(available, rest, float(scale)), box);
    }

    // The separator lines of the licence text stay on one line each.
    void aboutDialogSeparatorsFit()
    {
        AboutDialog d(nullptr);
        d.show();
        if (!QFontDatabase().families().contains(QStringLiteral("Lato")))
            QSKIP("this platform plugin loads no application fonts, so text widths mean nothing");
        QTextDocument* doc = d.licensesBox->document();
        int separators = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b.text().isEmpty() || b.text() != QString(b.text().size(), QLatin1Char('=')))
                continue;
            ++separators;
            doc->documentLayout()->blockBoundingRect(b); // lays the block out
            QVERIFY2(b.layout()->lineCount() == 1, qPrintable(QString::number(b.blockNumber())));
        }
        QVERIFY(separators > 0);
    }

    // The box lists every component of the program's licence list, in its
    // order: the heading between two separator lines, then the whole text of
    // its licence file.
    void aboutDialogListsEveryComponent()
    {
        QFile list(QStringLiteral(VXL_SOURCE_DIR "/resources/extra/licenses.list"));
        QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
        AboutDialog d(nullptr);
        const QString shown = d.licensesBox->toPlainText();
        int at = 0;
        int components = 0;
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const int bar = line.indexOf(QLatin1Char('|'));
            QVERIFY2(bar > 0, qPrintable(line));
            const QString heading = line.left(bar).trimmed();
            QFile licence(QStringLiteral(VXL_SOURCE_DIR "/") + line.mid(bar + 1).trimmed());
            QVERIFY2(licence.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(licence.fileName()));
            const QString body = QString::fromUtf8(licence.readAll());
            QVERIFY(!body.trimmed().isEmpty());

            const QRegularExpression headed(QStringLiteral("\\n=+\\n") + QRegularExpression::escape(heading)
                                            + QStringLiteral("\\n=+\\n\\n"));
            const QRegularExpressionMatch m = headed.match(shown, at);
            QVERIFY2(m.hasMatch(), qPrintable(heading));
            QCOMPARE(shown.mid(m.capturedEnd(), body.size()), body);
            at = m.capturedEnd() + body.size();
            ++components;
        }
        QVERIFY(components >= 8);
        QCOMPARE(at, shown.size());
    }

    void aboutDialogWithoutLicences()
    {
        AboutDialog d(nullptr, QStringLiteral(":/extra/no-such-file.txt"));
        QVERIFY(d.licensesBox->toPlainText().isEmpty());
        answerSoon([](QWidget* modal) { modal->close(); });
        QCOMPARE(d.exec(), 0);
    }

    void mainWindowBase()
    {
        FramelessMainWindow w;
        auto* central = new QWidget;
        auto* main = new QWidget(central);
        main->setObjectName(QStringLiteral("mainWidget"));
        w.setCentralWidget(central);
        w.initTitleBar(QStringLiteral("Voxelry"), QString());
        w.resize(800, 600);
        w.show();
        QCOMPARE(barOrder(w.controls),
                 QList<QWidget*>({w.controls.titleLabel, w.controls.minButton, w.controls.maxButton,
                                  w.controls.closeButton}));
        const QRect g = w.frameGeometry();
        QCOMPARE(w.hitTest(g.topLeft() + QPoint(200, 20)), FrameCaption);
        QCOMPARE(w.hitTest(g.topLeft() + QPoint(800 - 114, 20)), FrameNone);
        QCOMPARE(w.hitTest(g.topLeft() + QPoint(1, 300)), FrameLeft);
        w.maximizeWindow();
        QCOMPARE(w.windowState(), Qt::WindowMaximized);
    }
    // The save dialogs of another edition after a save: Qt's own dialog, as
    // the user sees it (its folder and its name field), answered with
    // Enter. A folder of this edition that does not exist (no Bedrock game
    // on this machine) opens the nearest folder above it that exists, never
    // the folder of the save before; a name already there is not proposed.
    void saveDialogAfterASaveOfAnotherEdition_data()
    {
        QTest::addColumn<QString>("start");  // under the test's folder
        QTest::addColumn<int>("kind");       // FileDialogs::Request::Kind
        QTest::addColumn<QString>("folder"); // the folder the dialog shows
        QTest::addColumn<QString>("name");   // its name field
        QTest::newRow("Bedrock world, no Bedrock folder")
            << "games/bedrock/minecraftWorlds/Harbour" << int(FileDialogs::Request::SaveFileName) << "games"
            << "Harbour";
        QTest::newRow("Bedrock world, its name taken above")
            << "java/saves/nowhere/Harbour" << int(FileDialogs::Request::SaveFileName) << "java/saves" << "";
        QTest::newRow("Bedrock world, folder there") << "bedrock/Harbour" << int(FileDialogs::Request::SaveFileName)
                                                     << "bedrock" << "Harbour";
        QTest::newRow("Wii U save, no save folder")
            << "desktop/wiiu/Harbour" << int(FileDialogs::Request::SaveFileName) << "desktop" << "Harbour";
        QTest::newRow("Xbox 360 save, folder there")
            << "desktop/savegame.dat" << int(FileDialogs::Request::SaveFileName) << "desktop" << "savegame.dat";
        QTest::newRow("PS3 folder, none there")
            << "desktop/ps3" << int(FileDialogs::Request::ExistingDirectory) << "desktop" << "";
    }

    void saveDialogAfterASaveOfAnotherEdition()
    {
        QFETCH(QString, start);
        QFETCH(int, kind);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QString base = vxltest::makeTempDir(QStringLiteral("savedialogs"));
        for (const QString& made : {QStringLiteral("games"), QStringLiteral("bedrock"), QStringLiteral("desktop")})
            QVERIFY(QDir().mkpath(base + QLatin1Char('/') + made));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/java/saves")));
        QString shownFolder;
        QString shownName;
        auto answerWith = [&](const QString& typed) {
            vxltest::answerDialog<QFileDialog>(this, [&shownFolder, &shownName, typed](QFileDialog* d) {
                auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                shownFolder = d->directory().absolutePath();
                shownName = field ? field->text() : QStringLiteral("<no name field>");
                QString tag = QString::fromLatin1(QTest::currentDataTag());
                vxlshot::save(d->grab().toImage(),
                              QStringLiteral("savedialog_") + tag.replace(QLatin1Char(' '), QLatin1Char('_')));
                if (field && !typed.isNull())
                    field->setText(typed);
                // Enter on a name saves there; without one it would only
                // open the folder.
                if (field && !field->text().isEmpty())
                    QTest::keyClick(field, Qt::Key_Return);
                else
                    d->reject();
            });
        };
        answerWith(QStringLiteral("Harbour"));
        QCOMPARE(FileDialogs::getSaveFileName(nullptr, QStringLiteral("Save Java World"),
                                              base + QStringLiteral("/java/saves/New World")),
                 base + QStringLiteral("/java/saves/Harbour"));
        QCOMPARE(shownName, QStringLiteral("New World"));
        // The save before: a Java world "Harbour", as that save left it.
        QVERIFY(vxltest::writeFile(base + QStringLiteral("/java/saves/Harbour/level.dat"), "level"));

        answerWith(QString());
        const QString path = base + QLatin1Char('/') + start;
        const QString chosen = kind == FileDialogs::Request::ExistingDirectory
                                   ? FileDialogs::getExistingDirectory(nullptr, QStringLiteral("Save"), path)
                                   : FileDialogs::getSaveFileName(nullptr, QStringLiteral("Save"), path);
        QCOMPARE(shownFolder, QDir(base + QLatin1Char('/') + folder).absolutePath());
        QCOMPARE(shownName, name);
        // Enter takes what is shown: never a place in the Java save.
        QCOMPARE(chosen.isEmpty(), name.isEmpty());
        QVERIFY2(!chosen.startsWith(base + QStringLiteral("/java/saves/Harbour")), qPrintable(chosen));
    }
};

VXL_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
