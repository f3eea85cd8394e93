#include "screenshot.h"

#include "converter/consolesavedialog.h"
#include "ps3savefixture.h"
#include "services/appsettings.h"
#include "services/workingdirectory.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QLineEdit>

// The PlayStation 3 save dialog as the user sees it, at scale 1 and 1.5.
class ScreenshotConsoleSaveDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setupWorkingDirectory();
    }

    void dialog_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("scale 1") << 1.0f;
        QTest::newRow("scale 1.5") << 1.5f;
    }

    void dialog()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        AppSettings::instance()->setValue("metadata/ps3/region", "3");
        Ps3SaveFixture fixture;
        QVERIFY(fixture.ready);
        ConsoleSaveDialog dialog(nullptr, fixture.workspace.get(), Workspace::PS3, "Save PlayStation 3 World",
                                 QString(), false);
        dialog.worldNameLineEdit->setText("My Console World");
        const QImage shot = vxlshot::capture(dialog);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("consolesavedialog_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        QCOMPARE(dialog.size(), QSize(int(300 * scale), int(300 * scale)));

        // Every control is shown whole inside the dialog, one below the
        // other, none overlapping another.
        const QList<QWidget*> column = {dialog.worldNameLineEdit, dialog.inputMetadataButton, dialog.metadataSwitcher,
                                        dialog.metadataComboBox,  dialog.saveUSBButton,       dialog.saveComputerButton,
                                        dialog.saveRawButton};
        int lastBottom = -1;
        for (QWidget* w : column) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
            QVERIFY2(dialog.rect().contains(r), qPrintable(w->objectName()));
            QCOMPARE(r.height(), int(30 * scale));
            QVERIFY2(r.top() > lastBottom, qPrintable(w->objectName()));
            lastBottom = r.bottom();
        }
        QCOMPARE(dialog.metadataComboBox->currentText(), QString("EU Disc (BLES)"));
        // The blue save buttons stand out from the dark background.
        const QRect usb(dialog.saveUSBButton->mapTo(&dialog, QPoint(0, 0)), dialog.saveUSBButton->size());
        const QColor middle = shot.pixelColor(usb.left() + 3, usb.center().y());
        QCOMPARE(middle.name(), QString("#228bf6"));
    }
};

VXL_TEST_MAIN(ScreenshotConsoleSaveDialog)
#include "scr_consolesavedialog.moc"
