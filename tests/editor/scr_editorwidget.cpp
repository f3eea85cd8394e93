#include "screenshot.h"

#include "app/platformbuttonrow.h"
#include "app/workspacewidget.h"
#include "editor/editorselectionwidget.h"
#include "editor/editorwidget.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

// The editor page on a real X server: the chooser, then a new NBT file and a
// second one open.
class ScreenshotEditorWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
    }

    void chooserAndOpenFiles()
    {
        EditorWidget page;
        page.resize(1000, 640);

        const QImage chooser = vxlshot::capture(page);
        QVERIFY(!chooser.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(chooser, QStringLiteral("editorwidget_chooser"))));
        QCOMPARE(QColor(chooser.pixel(5, 5)), QColor(QStringLiteral("#1d2128")));
        EditorSelectionWidget* panel = page.selectionWidget;
        const QRect box(panel->mapTo(&page, QPoint(0, 0)), panel->size());
        QVERIFY(box.width() > 5 * 120 && box.height() > 120);
        QCOMPARE(QColor(chooser.pixel(box.left() + 10, box.center().y())), QColor(QStringLiteral("#232830")));
        const QRect title(panel->titleLabel->mapTo(&page, QPoint(0, 0)), panel->titleLabel->size());
        QVERIFY(vxlshot::brightest(chooser, title) > 200);
        // "More" is drawn in its grey at the top right, inside the panel.
        const QRect more(panel->moreButton->mapTo(&page, QPoint(0, 0)), panel->moreButton->size());
        QVERIFY(box.contains(more));
        QVERIFY(more.right() > box.center().x() + 5 * 60);
        QVERIFY(vxlshot::brightest(chooser, more) > 90);

        page.addNewWorkspace(-1, QStringLiteral("NEW_FILE"));
        page.addNewWorkspace(-1, QStringLiteral("NEW_FILE"));
        const QImage open = vxlshot::capture(page);
        QVERIFY(!open.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(open, QStringLiteral("editorwidget_two_files"))));
        const QRect combo(page.workspaceComboBox->mapTo(&page, QPoint(0, 0)), page.workspaceComboBox->size());
        QCOMPARE(combo.height(), 30);
        QVERIFY(combo.right() < page.viewAt(1)->openWorldButton->mapTo(&page, QPoint(0, 0)).x());
    }
};

VXL_QTEST_MAIN(ScreenshotEditorWidget)
#include "scr_editorwidget.moc"
