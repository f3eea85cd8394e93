#include "screenshot.h"
#include "widgets/appfonts.h"
#include "widgets/loadinganimation2.h"
#include "widgets/notificationwidget.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QScreen>
#include <QPropertyAnimation>

// The program's dark window background, `width` x 600 at scale 1, with a
// grid for the page and the banners.
QGridLayout* darkWindow(QWidget& window, int width)
{
    addApplicationFonts();
    setUiScaleFactors(1.0f, 1.0f);
    window.setObjectName(QStringLiteral("window"));
    window.setStyleSheet(QStringLiteral("QWidget#window{background-color: #16181e;}"));
    window.resize(width, 600);
    return new QGridLayout(&window);
}

class ScreenshotNotifications : public QObject
{
    Q_OBJECT
private slots:
    void bannersAndBars()
    {
        QWidget window;
        auto* grid = darkWindow(window, 1000);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* page = new QWidget(&window);
        auto* bars = new LoadingAnimation2(page);
        bars->setGeometry(40, 500, 100, 40);
        bars->animation()->pause();
        bars->animation()->setCurrentTime(400);
        grid->addWidget(page, 0, 0);
        NotificationWidget notifications;
        grid->addLayout(notifications.outerLayout, 0, 0);
        notifications.updateLayout(1);
        notifications.showMessage(QStringLiteral("SUCCESS-World saved to the folder you chose"));
        notifications.showMessage(QStringLiteral("ERROR-Boom"));

        const QImage shot = vxlshot::capture(window);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("notifications"))));

        const QList<QWidget*> banners = notifications.banners();
        QCOMPARE(banners.size(), 2);
        auto boxRect = [&](QWidget* banner) {
            QWidget* box = banner->findChild<QWidget*>(QStringLiteral("notificationBox"));
            return QRect(box->mapTo(&window, QPoint(0, 0)), box->size());
        };
        const QRect red = boxRect(banners[0]);
        const QRect green = boxRect(banners[1]);
        // The newest (red) on top, the column pushed 70 right and 115 down.
        QCOMPARE(red.top(), 20 + 115);
        QVERIFY(green.top() > red.bottom());
        QCOMPARE(green.top() - red.bottom() - 1, 10);
        const int columnCentre = 20 + 70 + (1000 - 40 - 70) / 2;
        QVERIFY(qAbs(red.center().x() - columnCentre) <= 2);
        QVERIFY(qAbs(green.center().x() - columnCentre) <= 2);

        QCOMPARE(QColor(shot.pixel(red.left() + 6, red.center().y())), QColor(QStringLiteral("#c54942")));
        QCOMPARE(QColor(shot.pixel(green.left() + 6, green.center().y())), QColor(QStringLiteral("#43a975")));
        // Rounded: the very corner shows the page background.
        QCOMPARE(QColor(shot.pixel(red.topLeft())), QColor(QStringLiteral("#16181e")));
        // White text and a light icon inside each box.
        const QRect redText(red.left() + 14 + 30 + 14, red.top() + 14, red.width() - 72, red.height() - 28);
        const QRect greenText(green.left() + 14 + 30 + 14, green.top() + 14, green.width() - 72, green.height() - 28);
        QCOMPARE(vxlshot::brightest(shot, redText), 255);
        QCOMPARE(vxlshot::brightest(shot, greenText), 255);
        QVERIFY(vxlshot::brightest(shot, QRect(red.left() + 14, red.top() + 14, 30, 30)) > 220);
        QVERIFY(vxlshot::brightest(shot, QRect(green.left() + 14, green.top() + 14, 30, 30)) > 220);
        // Five bars of the loading animation.
        const QColor blue(QStringLiteral("#228bf6"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(QColor(shot.pixel(40 + 20 * i + 5, 520)), blue);
        QCOMPARE(QColor(shot.pixel(40 + 15, 520)), QColor(QStringLiteral("#16181e")));
    }

    // An error while a modal dialog is open shows just below the dialog, in
    // front of the window and off the dialog (scr_modal_notification).
    void errorAboveAModalDialog()
    {
        QWidget window;
        auto* grid = darkWindow(window, 900);
        grid->addWidget(new QWidget(&window), 0, 0);
        NotificationWidget notifications;
        grid->addLayout(notifications.outerLayout, 0, 0);
        QVERIFY(!vxlshot::capture(window).isNull());
        const QString message = QStringLiteral("ERROR-Save unsuccessful! No valid PS3 formatted USB drive was located!");
        // The same message once before the dialog opens, in the window.
        notifications.showMessage(message);
        QDialog dialog(&window);
        dialog.setStyleSheet(QStringLiteral("QDialog{background-color: #232830;}"));
        dialog.resize(560, 320);
        dialog.setModal(true);
        dialog.move(window.mapToGlobal(QPoint(170, 140)));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        notifications.showMessage(message);
        // Beside the dialog only: in the window the earlier one alone shows.
        QCOMPARE(notifications.banners().size(), 2);
        QVERIFY(!notifications.banners().first()->isVisible());
        QVERIFY(notifications.banners().last()->isVisible());
        QWidget* over = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("modalNotification"))
                over = top;
        QVERIFY(over);
        QVERIFY(QTest::qWaitForWindowExposed(over));
        QTest::qWait(100);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect shown = QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
        qInfo("saved %s", qPrintable(vxlshot::save(screen.copy(shown), QStringLiteral("modal_notification"))));
        QWidget* box = over->findChild<QWidget*>(QStringLiteral("notificationBox"));
        QVERIFY(box);
        // Just below the dialog, which it does not cover.
        const QPoint inside = box->mapToGlobal(QPoint(6, box->height() / 2));
        const QRect dialogArea(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());
        QVERIFY(!dialogArea.intersects(QRect(over->mapToGlobal(QPoint(0, 0)), over->size())));
        QVERIFY(inside.y() > dialogArea.bottom());
        QCOMPARE(QColor(screen.pixel(inside)), QColor(QStringLiteral("#c54942")));
        // No taller than the same message's banner in the window.
        QCOMPARE(box->size(), notifications.banners().last()->findChild<QWidget*>(QStringLiteral("notificationBox"))->size());
        QCOMPARE(vxlshot::brightest(screen, QRect(box->mapToGlobal(QPoint(58, 14)), box->size() - QSize(72, 28))), 255);
    }
};

VXL_TEST_MAIN(ScreenshotNotifications)
#include "scr_notifications.moc"
