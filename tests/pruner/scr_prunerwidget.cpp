#include "screenshot.h"

#include "app/platformbuttonrow.h"
#include "app/workspacewidget.h"
#include "pruner/prunerselectionwidget.h"
#include "pruner/prunerwidget.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dpilabel.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/uiscale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// A workspace that only names a world path; its view shows a label.
struct ShownWorkspace : ToolWorkspace
{
    QString path;
    bool save() override { return true; }
    QString worldPath() const override { return path; }
};

} // namespace

// The pruner page on a real X server: the chooser, then two open workspaces.
class ScreenshotPrunerWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
    }

    void chooserAndTwoWorkspaces()
    {
        PrunerWidget page;
        page.factory = [](WorkspaceWidget* view, int, const QString& path) -> std::unique_ptr<ToolWorkspace> {
            auto* label = new QLabel(QStringLiteral("world at ") + path);
            label->setStyleSheet(QStringLiteral("color: #bfbfbf;"));
            label->setAlignment(Qt::AlignCenter);
            view->addToStackedWidget(label);
            // A workspace fills the sidebar below the header with its modules.
            view->addToSidebar(new QWidget, 1);
            auto w = std::make_unique<ShownWorkspace>();
            w->path = path;
            return w;
        };
        page.resize(1000, 640);

        const QImage chooser = vxlshot::capture(page);
        QVERIFY(!chooser.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(chooser, QStringLiteral("prunerwidget_chooser"))));
        // Page background in the corner, the chooser's own colour inside it,
        // the white title above the buttons.
        QCOMPARE(QColor(chooser.pixel(5, 5)), QColor(QStringLiteral("#1d2128")));
        const QRect box(page.selectionWidget->mapTo(&page, QPoint(0, 0)), page.selectionWidget->size());
        QVERIFY(box.width() > 5 * 120 && box.height() > 120);
        QCOMPARE(QColor(chooser.pixel(box.left() + 10, box.center().y())), QColor(QStringLiteral("#232830")));
        const QRect title(page.selectionWidget->titleLabel->mapTo(&page, QPoint(0, 0)),
                          page.selectionWidget->titleLabel->size());
        QVERIFY(vxlshot::brightest(chooser, title) > 200);

        page.addNewWorkspace(0, QStringLiteral("/first"));
        page.addNewWorkspace(4, QStringLiteral("/second"));
        const QImage open = vxlshot::capture(page);
        QVERIFY(!open.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(open, QStringLiteral("prunerwidget_two_workspaces"))));
        // The combo box heads the sidebar, 30 high, left of the open-world button.
        const QRect combo(page.workspaceComboBox->mapTo(&page, QPoint(0, 0)), page.workspaceComboBox->size());
        QCOMPARE(combo.height(), 30);
        QVERIFY(combo.left() < 20 && combo.top() < 20);
        QVERIFY(combo.right() < page.viewAt(1)->openWorldButton->mapTo(&page, QPoint(0, 0)).x());
        QVERIFY(vxlshot::brightest(open, combo.adjusted(30, 5, -30, -5)) > 150);

        // The user opens the list and picks the first world.
        QTest::mouseClick(page.workspaceComboBox, Qt::LeftButton);
        QAbstractItemView* list = page.workspaceComboBox->view();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->model()->rowCount(), 2);
        QTest::qWait(50);
        const QImage listed = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        qInfo("saved %s", qPrintable(vxlshot::save(listed, QStringLiteral("prunerwidget_workspace_list"))));
        // The list ignores a click that comes sooner than a double click could.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QModelIndex first = list->model()->index(0, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        QTRY_COMPARE(page.workspaceComboBox->currentIndex(), 0);
        QCOMPARE(page.stackedWidget->currentWidget(), page.viewAt(0));
        QCOMPARE(page.viewAt(0)->topRow->itemAt(0)->widget(), page.workspaceComboBox);
        const QImage switched = vxlshot::capture(page);
        qInfo("saved %s", qPrintable(vxlshot::save(switched, QStringLiteral("prunerwidget_switched"))));
    }
};

VXL_TEST_MAIN(ScreenshotPrunerWidget)
#include "scr_prunerwidget.moc"
