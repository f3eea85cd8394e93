#include "screenshot.h"

#include "editor/nbteditormodule.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "nbt/tags.h"
#include "widgets/appfonts.h"
#include "widgets/clipboardtext.h"
#include "widgets/custombutton.h"
#include "widgets/uiscale.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>

class ScreenshotNBTFindBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
    }

    // The find bar opened with the keyboard, a search for a value inside a
    // collapsed compound, then a pasted copy of the found row.
    void findAndPaste()
    {
        auto* root = new TagCompound("root");
        auto* player = new TagCompound("Player");
        root->addChild(player);
        player->addChild(new TagInt("Score", 1500));
        player->addChild(new TagString("Name", "Steve"));
        root->addChild(new TagLong("Seed", 42));
        auto* pos = new TagList("Pos");
        pos->addChild(new TagDouble(QByteArray(), 12.5));
        pos->addChild(new TagDouble(QByteArray(), 64));
        root->addChild(pos);
        NBTFileContext context;
        context.standaloneFile = true;
        NBTEditorModule module(context, root);
        module.resize(720, 360);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        module.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&module));
        NBTTreeView* view = module.nbtTreeView;
        view->collapseAll();
        view->expand(view->model()->index(0, 0));
        view->setFocus();

        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(module.findLineEdit->isVisible());
        QTest::keyClicks(module.findLineEdit, QStringLiteral("steve"));
        QTest::keyClick(module.findLineEdit, Qt::Key_Return);
        const QModelIndex found = view->currentIndex();
        QVERIFY(found.isValid());
        QCOMPARE(tagOf(found)->name, QByteArray("Name"));
        QImage shot = vxlshot::capture(module);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, QStringLiteral("nbtfindbar_found"));
        // The checked find button and the field are drawn in the toolbar.
        const QRect field(module.findLineEdit->mapTo(&module, QPoint(0, 0)), module.findLineEdit->size());
        QVERIFY(vxlshot::brightest(shot, field) > 150);

        // Copy the found row and paste it into the root.
        module.copyAction->trigger();
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        QVERIFY(module.pasteAction->isEnabled());
        module.pasteAction->trigger();
        QCOMPARE(root->childCount, 4);
        shot = vxlshot::capture(module);
        vxlshot::save(shot, QStringLiteral("nbtfindbar_pasted"));
    }
};

VXL_TEST_MAIN(ScreenshotNBTFindBar)
#include "scr_nbtfindbar.moc"
