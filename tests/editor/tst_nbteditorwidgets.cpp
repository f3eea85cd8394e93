#include "testsupport.h"

#include "editor/hexeditorpanel.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/customscrollarea.h"
#include "widgets/namedswitcher.h"
#include "widgets/qhexedit.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>

class TestNBTEditorWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void hexPanelBytesPerLine_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("dynamic");
        QTest::addColumn<int>("bytesPerLine"); // -1: whatever the width gives
        QTest::newRow("16") << "16" << false << 16;
        QTest::newRow("8") << "8" << false << 8;
        QTest::newRow("128") << "128" << false << 128;
        QTest::newRow("Auto") << "Auto" << true << -1;
    }

    void hexPanelBytesPerLine()
    {
        QFETCH(QString, choice);
        QFETCH(bool, dynamic);
        QFETCH(int, bytesPerLine);
        HexEditorPanel panel;
        panel.resize(900, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));

        // Away from the first item, so that every row is a change.
        panel.rowWidthComboBox->setCurrentText(QStringLiteral("32"));
        panel.rowWidthComboBox->setFocus();
        panel.rowWidthComboBox->setCurrentText(choice);
        QCOMPARE(panel.hexEdit->dynamicBytesPerLine(), dynamic);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel.hexEdit));

        const int wide = panel.hexEdit->bytesPerLine();
        panel.resize(450, 400);
        QCoreApplication::processEvents();
        const int narrow = panel.hexEdit->bytesPerLine();
        if (bytesPerLine > 0) {
            QCOMPARE(wide, bytesPerLine);
            QCOMPARE(narrow, bytesPerLine);
        } else {
            QVERIFY2(narrow < wide, qPrintable(QStringLiteral("%1 then %2").arg(wide).arg(narrow)));
        }
    }

    void hexPanelModesAndData()
    {
        HexEditorPanel panel;
        panel.resize(900, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QVERIFY(panel.hexEdit->overwriteMode());
        QCOMPARE(panel.getData(), QByteArray(5000, '\0'));

        panel.setData(QByteArray::fromHex("0011"));
        QCOMPARE(panel.hexEdit->cursorPosition(), 0);
        panel.insertModeSwitcher->setFocus();
        QTest::mouseClick(panel.insertModeSwitcher->options().at(0), Qt::LeftButton);
        QVERIFY(panel.hexEdit->overwriteMode());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel.hexEdit));
        QTest::keyClicks(panel.hexEdit, QStringLiteral("ab"));
        QCOMPARE(panel.getData(), QByteArray::fromHex("ab11"));

        panel.insertModeSwitcher->setFocus();
        QTest::mouseClick(panel.insertModeSwitcher->options().at(1), Qt::LeftButton);
        QCOMPARE(panel.insertModeSwitcher->currentIndex(), 1);
        QVERIFY(!panel.hexEdit->overwriteMode());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel.hexEdit));
        panel.setData(QByteArray::fromHex("0011"));
        QTest::keyClicks(panel.hexEdit, QStringLiteral("ff"));
        QCOMPARE(panel.getData(), QByteArray::fromHex("ff0011"));

        panel.setData(QByteArray());
        QCOMPARE(panel.getData(), QByteArray());
        QCOMPARE(panel.hexEdit->cursorPosition(), 0);
    }

    void hexPanelCloseOnlyAsks()
    {
        HexEditorPanel panel;
        panel.resize(900, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.setData(QByteArray::fromHex("0102"));
        QSignalSpy closing(&panel, &HexEditorPanel::closeRequested);
        QTest::mouseClick(panel.closeButton, Qt::LeftButton);
        QCOMPARE(closing.count(), 1);
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.getData(), QByteArray::fromHex("0102"));
    }

    void hexPanelPageStep()
    {
        HexEditorPanel panel;
        QScrollBar* bar = panel.scrollStyler->verticalBar();
        const int before = bar->pageStep();
        emit panel.hexEdit->scrollPageStepAdjusted(1000); // not shown yet
        QCOMPARE(bar->pageStep(), before);

        panel.resize(900, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        emit panel.hexEdit->scrollPageStepAdjusted(1000);
        QCOMPARE(bar->pageStep(), int(20.0f / panel.height() * 1000));
    }

    void hexPanelLooksRight()
    {
        HexEditorPanel panel;
        panel.resize(700, 240);
        panel.setData(QByteArray("Voxelry hex panel \x01\x02\x03\xff", 22));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QImage shot = panel.grab().toImage();
        const QString out = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!out.isEmpty())
            shot.save(out + QStringLiteral("/hexeditorpanel.png"));
        // Toolbar and editor background as set.
        QCOMPARE(shot.pixelColor(600, 3), QColor(0x23, 0x28, 0x30));
        const int bottom = panel.findChild<QWidget*>(QStringLiteral("toolbar"))->height() - 1;
        QCOMPARE(shot.pixelColor(600, bottom), QColor(0x2c, 0x32, 0x3a)); // the toolbar's bottom border
        QCOMPARE(shot.pixelColor(600, bottom + 1), QColor(0x1d, 0x21, 0x28));
    }
};

VXL_TEST_MAIN(TestNBTEditorWidgets)
#include "tst_nbteditorwidgets.moc"
