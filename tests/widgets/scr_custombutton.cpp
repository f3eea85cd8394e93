#include "screenshot.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>

class ScreenshotCustomButton : public QObject
{
    Q_OBJECT
private slots:
    void buttonStates()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
        const QColor accent(QStringLiteral("#228bf6"));
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.setStyleSheet(QStringLiteral("QWidget#window{background-color: #1d2128;}"));
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        CustomButton* buttons[4];
        const char* names[4] = {"Normal", "Hovered", "Checked", "Disabled"};
        for (int i = 0; i < 4; ++i) {
            auto* b = new CustomButton(&window);
            b->setText(QString::fromLatin1(names[i]));
            b->setPixmap(IconStore::instance()->settings);
            b->setHoverPixmap(IconStore::instance()->settingsHover);
            b->setIconSize(QSize(24, 24));
            b->setTextColor(QColor(QStringLiteral("#bfbfbf")));
            b->setFixedSize(150, 44);
            b->setStyleSheet(b->styleSheet() + QStringLiteral("CustomButton{background-color: #1d2128; border: none;}"));
            row->addWidget(b);
            buttons[i] = b;
        }
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(buttons[1], &enter);
        buttons[2]->setCheckable(true);
        buttons[2]->setIndicatorVisible(true);
        buttons[2]->setIndicatorColor(accent);
        buttons[2]->setIndicatorAlignment(Qt::AlignLeft);
        buttons[2]->setChecked(true);
        buttons[3]->setEnabled(false);

        const QImage shot = vxlshot::capture(window);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("custombutton"))));

        auto area = [&](int i) { return buttons[i]->geometry(); };
        auto iconArea = [&](int i) {
            // Icon and text are centred together; the icon is the first 24 pixels.
            const QRect g = area(i);
            const QFontMetrics fm(buttons[i]->font());
            const int cw = 24 + 4 + fm.horizontalAdvance(buttons[i]->text());
            return QRect(g.left() + (g.width() - cw) / 2, g.top() + 10, 24, 24);
        };
        // The background colour surrounds the buttons.
        QCOMPARE(QColor(shot.pixel(3, 3)), QColor(QStringLiteral("#1d2128")));
        // The checked button's bar, 3 pixels wide at its left edge.
        const QRect checkedArea = area(2);
        for (int x = 0; x < 3; ++x)
            QCOMPARE(QColor(shot.pixel(checkedArea.left() + x, checkedArea.center().y())), accent);
        QVERIFY(QColor(shot.pixel(checkedArea.left() + 3, checkedArea.center().y())) != accent);
        QVERIFY(QColor(shot.pixel(area(0).left(), area(0).center().y())) != accent);
        // Normal icon is grey, hovered and checked show the white hover icon,
        // the disabled one is faded toward the background.
        const int normal = vxlshot::brightest(shot, iconArea(0));
        const int hovered = vxlshot::brightest(shot, iconArea(1));
        const int checked = vxlshot::brightest(shot, iconArea(2));
        const int disabled = vxlshot::brightest(shot, iconArea(3));
        QVERIFY2(normal > 150 && normal < 215, qPrintable(QString::number(normal)));
        QVERIFY2(hovered >= 250, qPrintable(QString::number(hovered)));
        QVERIFY2(checked >= 250, qPrintable(QString::number(checked)));
        QVERIFY2(disabled > 60 && disabled < 110, qPrintable(QString::number(disabled)));
    }
};

VXL_TEST_MAIN(ScreenshotCustomButton)
#include "scr_custombutton.moc"
