#include "testsupport.h"
#include "widgets/menustylesheet.h"
#include "widgets/uiscale.h"

#include <QMenu>
#include <QTest>

// The menus that share the builder keep the sheets they had before it, word
// for word, at scale 1 and at a fractional scale; and a menu styled with it
// grows its items with the scale.
class TestMenuStyleSheet : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setUiScaleFactors(1.0f, 1.0f); }

    void sameSheetsAsBefore_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("withIcons");
        QTest::addColumn<QString>("expected");
        QTest::newRow("editor lists, 1") << 1.0f << false
            << "QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; margin-left: 5px; margin-right: 5px; "
               "margin-top: 15px; margin-bottom: 15px;}QMenu::item{border: none; border-radius: 4px; padding-left: 10px; "
               "padding-right: 10px; padding-top: 7px; padding-bottom: 7px;} QMenu::item:selected{background-color: "
               "#2e3035; color: white;}QMenu::separator{height: 1px; background-color: #393b42; margin-left: 10px; "
               "margin-right: 10px; margin-top: 7px; margin-bottom: 7px;}";
        QTest::newRow("workspace tab menu, 1.5") << 1.5f << true
            << "QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; margin-left: 7.5px; margin-right: "
               "7.5px; margin-top: 22.5px; margin-bottom: 22.5px;}QMenu::item{background: transparent; border: none; "
               "border-radius: 6px; padding-left: 45px; padding-right: 15px; padding-top: 10.5px; padding-bottom: "
               "10.5px;} QMenu::item:selected{background-color: #2e3035; color: white;}QMenu::separator{height: 1px; "
               "background-color: #393b42; margin-left: 15px; margin-right: 15px; margin-top: 10.5px; margin-bottom: "
               "10.5px;}QMenu::icon{padding-left: 15px;}";
    }

    void sameSheetsAsBefore()
    {
        QFETCH(float, scale);
        QFETCH(bool, withIcons);
        QFETCH(QString, expected);
        setUiScaleFactors(1.0f, scale);
        MenuStyleSheet sheet;
        if (withIcons) {
            sheet.itemPaddingLeft = 30;
            sheet.transparentItems = true;
            sheet.iconPaddingLeft = 10;
        }
        QCOMPARE(sheet.build(), expected);
    }

    void itemsGrowWithTheScale()
    {
        int heights[2] = {0, 0};
        const float scales[2] = {1.0f, 2.0f};
        for (int i = 0; i < 2; ++i) {
            setUiScaleFactors(1.0f, scales[i]);
            QMenu menu;
            menu.setStyleSheet(MenuStyleSheet().build());
            QAction* action = menu.addAction(QStringLiteral("Delete"));
            menu.ensurePolished();
            menu.adjustSize();
            heights[i] = menu.actionGeometry(action).height();
        }
        // 7 px of padding above and below at scale 1, 14 at scale 2.
        QCOMPARE(heights[1] - heights[0], 14);
    }
};

VXL_TEST_MAIN(TestMenuStyleSheet)
#include "tst_menustylesheet.moc"
