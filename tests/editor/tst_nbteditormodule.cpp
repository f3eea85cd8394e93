/*
 * Tests the NBT editor page by building an NBTEditorModule over a hand-made tag tree and driving
 * it with keys, button clicks and direct slot calls. The checks cover its actions, toolbar layout
 * and icon scaling, how the tree is first expanded and sorted, undo and redo with the clean state,
 * and the style passes its styleUpdater asks of the worker. Helpers in the anonymous namespace
 * install a Lua style extension, make the window active so shortcuts reach it, commit a value
 * through the row editor as a user would, and wait until styleUpdater's requestId is empty, which
 * these tests treat as idle.
 */
#include "testsupport.h"
#include "extensionsettings.h"

#include "editor/nbteditormodule.h"
#include "editor/nbtsortproxymodel.h"
#include "editor/nbtstyleupdater.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "editor/tagitemwidget.h"
#include "nbt/tags.h"
#include "scripting/extensionsmanager.h"
#include "scripting/nbtstyleworker.h"
#include "services/appsettings.h"
#include "widgets/custombutton.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// Shorthand for the shared settings object that installExtension and teardown read and write.
AppSettings* settings()
{
    return AppSettings::instance();
}

// One enabled style extension whose sub-extension runs `main` on the root
// and, when given, `recursion` on every tag (`root`, `current` in scope).
void installExtension(const QByteArray& main, const QByteArray& recursion = QByteArray())
{
    // The folder follows whatever paths/workingDir holds at call time, so it must run after init
    // has set up fresh extension settings.
    const QString dir = settings()->value(QStringLiteral("paths/workingDir")).toString() + QStringLiteral("/APP/extensions");
    const QByteArray module = vxltest::styleExtensionSource(main, recursion);
    // A failing QVERIFY here only returns from this helper; the calling test keeps running unless
    // it checks for the failure itself.
    QVERIFY(vxltest::writeFile(dir + QStringLiteral("/ext/main.lua"), module));
    // Reloads so the extension just written is in effect for any module built after this call.
    ExtensionsManager::instance()->loadExtensions();
}

// Lua that keeps the worker busy for about `ms` milliseconds.
QByteArray busy(int ms)
{
    // os.clock counts seconds, so the milliseconds are divided by 1000: busy(300) gives "local t =
    // os.clock() + 0.3 while os.clock() < t do end".
    return QByteArray("local t = os.clock() + ") + QByteArray::number(ms / 1000.0) +
           " while os.clock() < t do end";
}

NBTFileContext worldFile()
{
    // Every test except standaloneFileNeverStyles opens its page with this context; standaloneFile
    // is never set here.
    NBTFileContext context;
    context.type = 4;
    context.path = QStringLiteral("level.dat");
    return context;
}

bool waitIdle(NBTEditorModule& module, int ms = 30000)
{
    // Returns false if the request id is still set after `ms` milliseconds, 30 s by default, such
    // as when a pass never finishes.
    return QTest::qWaitFor([&] { return module.styleUpdater->requestId.isEmpty(); }, ms);
}

bool showActive(QWidget& widget)
{
    // Shortcuts such as Ctrl+Z are only delivered to the active window, so tests that press keys
    // call this first; it returns false if either wait times out.
    widget.resize(700, 400);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// The view index of `tag`'s row.
QModelIndex rowOf(NBTEditorModule& module, Tag* tag)
{
    // findTagItem searches the source model, and viewIndex maps the hit into the view; a tag with
    // no item gives an invalid index.
    QStandardItem* item = findTagItem(module.model->invisibleRootItem(), tag);
    return item ? module.viewIndex(item->index()) : QModelIndex();
}

// Opens the row editor of `tag` with Return, types `value` into its value
// field and commits with Return, as a user does.
bool commitValue(NBTEditorModule& module, Tag* tag, const QString& value)
{
    NBTTreeView* view = module.nbtTreeView;
    const QModelIndex index = rowOf(module, tag);
    // Return opens the editor on the current row, so the row must be made current first.
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_Return);
    // Lets the view create the row's index widget before it is looked up.
    QCoreApplication::processEvents();
    auto* editor = qobject_cast<TagItemWidget*>(view->indexWidget(index));
    // Fails early if Return opened no editor or the module does not report editing.
    if (!editor || !module.isEditing())
        return false;
    QLineEdit* field = editor->tagValueLineEdit;
    // keyClicks goes to the field itself, but the wait ensures the editor has really handed focus
    // to the value field before typing.
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }))
        return false;
    // Selecting all makes the typed text replace the old value instead of being inserted into it.
    field->selectAll();
    QTest::keyClicks(field, value);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Success means the commit removed the row's index widget and the module left editing mode.
    return !view->indexWidget(index) && !module.isEditing();
}

// The names of the rows below the view's `parent`, in display order.
QStringList shownNames(NBTEditorModule& module, const QModelIndex& parent)
{
    QStringList names;
    for (int r = 0; r < module.proxyModel->rowCount(parent); ++r)
        names.append(QString::fromUtf8(tagOf(module.proxyModel->index(r, 0, parent))->name));
    return names;
}

// Counts the paint events of a widget from its construction on.
struct PaintCounter : QObject
{
    // Paints before construction are never seen, so tests create the counter just before the work
    // they measure.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false lets every paint event go on to the widget.
        return false;
    }
    int count = 0;
};

QStringList keyTexts(const QList<QKeySequence>& keys)
{
    QStringList texts;
    for (const QKeySequence& key : keys)
        texts.append(key.toString(QKeySequence::PortableText));
    return texts;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies rows to the test of the same
// name, and init runs before every test.
class TestNBTEditorModule : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Puts both scale factors back to 1.0 so the factor set by tagButtonIcons does not carry
        // into later tests.
        setUiScaleFactors(1.0f, 1.0f);
        // Fresh settings followed by a reload leave no extension installed by an earlier test in
        // effect.
        vxltest::freshExtensionSettings();
        ExtensionsManager::instance()->loadExtensions();
    }

    void actions_data()
    {
        // Each row gives an action's index in actions(), its text, its key texts and whether it is
        // enabled on a fresh page; only Find starts enabled.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shortcuts");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("find") << 0 << "Find" << QStringList{"Ctrl+F"} << true;
        QTest::newRow("delete") << 1 << "Delete" << QStringList{"Del"} << false;
        QTest::newRow("copy") << 2 << "Copy" << QStringList{"Ctrl+C"} << false;
        QTest::newRow("cut") << 3 << "Cut" << QStringList{"Ctrl+X"} << false;
        QTest::newRow("paste") << 4 << "Paste" << QStringList{"Ctrl+V"} << false;
        QTest::newRow("undo") << 5 << "Undo" << QStringList{"Ctrl+Z"} << false;
        QTest::newRow("redo") << 6 << "Redo" << QStringList{"Ctrl+Y", "Ctrl+Shift+Z"} << false;
        QTest::newRow("move up") << 7 << "Move Up" << QStringList{"Alt+Up"} << false;
        QTest::newRow("move down") << 8 << "Move Down" << QStringList{"Alt+Down"} << false;
        QTest::newRow("rename") << 9 << "Rename" << QStringList{"F2"} << false;
    }

    // The page's own actions, in their order, with their keys.
    void actions()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(QStringList, shortcuts);
        QFETCH(bool, enabled);
        // The module is handed the root; no test frees a tree itself, and teardown checks that
        // deleting the module frees it.
        NBTEditorModule module(worldFile(), new TagCompound("root"));
        QList<QAction*> actions = module.actions();
        const QList<QAction*> members{module.findAction,   module.deleteAction,   module.copyAction, module.cutAction,
                                      module.pasteAction,  module.undoAction,     module.redoAction, module.moveUpAction,
                                      module.moveDownAction, module.renameAction};
        // Compares the whole list against the member pointers, so any reordered or extra action
        // fails every row.
        QCOMPARE(actions, members);
        // value() returns null for an index outside the list, which the QVERIFY then reports.
        QAction* action = members.value(position);
        QVERIFY(action);
        QCOMPARE(action->text(), text);
        QCOMPARE(keyTexts(action->shortcuts()), shortcuts);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->parent(), &module);
        QVERIFY(action->icon().isNull());
    }

    void toolbarAsBuilt()
    {
        NBTEditorModule module(worldFile(), new TagCompound("root"));
        QVERIFY(!module.undoButton->isEnabled());
        QVERIFY(!module.redoButton->isEnabled());
        // Tooltips are rich text; the checks look for the action name and its key inside the
        // markup rather than the whole string.
        QVERIFY(module.undoButton->toolTip().contains(QStringLiteral(">Undo&nbsp;&nbsp;<code")));
        QVERIFY(module.undoButton->toolTip().contains(QStringLiteral(">Ctrl+Z</code>")));
        // Only the first of Redo's keys is named.
        QVERIFY(module.redoButton->toolTip().contains(QStringLiteral(">Ctrl+Y</code>")));
        // Redo has two keys, but the tooltip names only Ctrl+Y, so no "Shift" may appear.
        QVERIFY(!module.redoButton->toolTip().contains(QStringLiteral("Shift")));

        const QStringList names{"Compound", "List", "String", "Byte", "Short", "Int",
                                "Long", "Float", "Double", "Byte Array", "Int Array", "Long Array"};
        const QList<int> types{Tag::COMPOUND, Tag::LIST, Tag::STRING, Tag::BYTE, Tag::SHORT, Tag::INT,
                               Tag::LONG, Tag::FLOAT, Tag::DOUBLE, Tag::BYTE_ARRAY, Tag::INT_ARRAY, Tag::LONG_ARRAY};
        QCOMPARE(module.tagButtons.size(), 12);
        QWidget* toolbar = module.findChild<QWidget*>(QStringLiteral("toolbar"));
        QVERIFY(toolbar);
        // At scale 1.0 the toolbar is fixed at 38 pixels; tagButtonIcons checks the same height
        // scaled.
        QCOMPARE(toolbar->minimumHeight(), 38);
        QCOMPARE(toolbar->maximumHeight(), 38);
        int lastX = -1;
        // Positions are only laid out once the widget is shown, so the x checks below need this.
        module.resize(900, 300);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        for (int i = 0; i < 12; ++i) {
            CustomButton* button = module.tagButtons.at(i);
            QCOMPARE(button->property("tagType").toInt(), types.at(i));
            QVERIFY2(button->toolTip().contains(QStringLiteral(">%1 Tag</p>").arg(names.at(i))), qPrintable(names.at(i)));
            QVERIFY(!button->isEnabled());
            QCOMPARE(button->parentWidget(), toolbar);
            // lastX starts at -1 so a first button at x 0 still passes.
            QVERIFY(button->x() > lastX); // left to right in toolbar order
            lastX = button->x();
        }
        QVERIFY(module.undoButton->x() < module.redoButton->x());
        QVERIFY(module.redoButton->x() < module.tagButtons.first()->x());
        QCOMPARE(module.compoundTagButton, module.tagButtons.at(0));
        QCOMPARE(module.longArrayTagButton, module.tagButtons.at(11));

        // The find bar is closed: only its toggle shows, in a bar that keeps
        // its width.
        QVERIFY(module.findButton->isVisible());
        QVERIFY(module.findButton->isCheckable());
        QVERIFY(!module.findButton->isChecked());
        QVERIFY(!module.findLineEdit->isVisible());
        QVERIFY(!module.findNextButton->isVisible());
        QVERIFY(!module.findPrevButton->isVisible());
        QVERIFY(!module.findSeparator->isVisible());
        QWidget* findBar = module.findButton->parentWidget();
        QCOMPARE(findBar->minimumWidth(), 220);
        QVERIFY(findBar->width() >= 220);
        QVERIFY(findBar->x() > module.tagButtons.last()->x());
        // geometry().right() is width - 1 for a widget flush with its parent's right edge, so the
        // toggle sits at the bar's far right.
        QCOMPARE(module.findButton->geometry().right(), findBar->width() - 1);
        QCOMPARE(module.findLineEdit->placeholderText(), QStringLiteral("Find"));
        QVERIFY(module.findButton->toolTip().contains(QStringLiteral(">Ctrl+F</code>")));
    }

    void tagButtonIcons_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("icon");
        // Sizes follow int truncation: at 1.25, 26 becomes 32.5 and so 32, and 16 becomes 20; at
        // 2.0, 26 doubles to 52 and 16 to 32.
        QTest::newRow("1.0") << 1.0f << 26 << 16;
        QTest::newRow("1.25") << 1.25f << 32 << 20;
        QTest::newRow("2.0") << 2.0f << 52 << 32;
    }

    void tagButtonIcons()
    {
        QFETCH(float, scale);
        QFETCH(int, button);
        QFETCH(int, icon);
        // Changes only the second factor; init resets both to 1.0 for the next test.
        setUiScaleFactors(1.0f, scale);
        NBTEditorModule module(worldFile(), new TagCompound("root"));
        IconStore* store = IconStore::instance();
        const QList<std::pair<QPixmap, QPixmap>> expected{
            {store->tagCompound, store->tagCompound5x}, {store->tagList, store->tagList5x},
            {store->tagString, store->tagString5x},     {store->tagByte, store->tagByte5x},
            {store->tagShort, store->tagShort5x},       {store->tagInt, store->tagInt5x},
            {store->tagLong, store->tagLong5x},         {store->tagFloat, store->tagFloat5x},
            {store->tagDouble, store->tagDouble5x},     {store->tagByteArray, store->tagByteArray5x},
            {store->tagIntArray, store->tagIntArray5x}, {store->tagLongArray, store->tagLongArray5x}};
        for (int i = 0; i < 12; ++i) {
            CustomButton* b = module.tagButtons.at(i);
            QCOMPARE(b->minimumSize(), QSize(button, button));
            QCOMPARE(b->maximumSize(), QSize(button, button));
            QCOMPARE(b->pixmap().size(), QSize(icon, icon));
            const QPixmap& plain = expected.at(i).first;
            const QPixmap& big = expected.at(i).second;
            QVERIFY(!plain.isNull() && !big.isNull());
            // At 1.0 the plain pixmap must be used as is; at other scales the 5x image is scaled
            // down with the same smooth, aspect-keeping call, so the images match exactly.
            if (scale == 1.0f) {
                QCOMPARE(b->pixmap().toImage(), plain.toImage()); // unscaled
            } else {
                const QImage fromBig = big.scaled(icon, icon, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
                QCOMPARE(b->pixmap().toImage(), fromBig);
            }
        }
        // The other buttons scale their 80-pixel images at every scale.
        QCOMPARE(module.undoButton->pixmap().size(), QSize(icon, icon));
        QCOMPARE(module.findButton->checkedPixmap().size(), QSize(icon, icon));
        QWidget* toolbar = module.findChild<QWidget*>(QStringLiteral("toolbar"));
        // int() truncates the same way: at 1.25, 38 gives 47 and 220 gives 275.
        QCOMPARE(toolbar->maximumHeight(), int(38 * scale));
        QCOMPARE(module.findButton->parentWidget()->minimumWidth(), int(220 * scale));
    }

    void redoKeys_data()
    {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    }

    // Each key of Redo fires it exactly once, and so does Undo's key.
    void redoKeys()
    {
        QFETCH(QKeySequence, key);
        // One int tag gives the undo stack something to undo and redo.
        auto* root = new TagCompound("root");
        auto* value = static_cast<TagInt*>(root->addChild(new TagInt("v", 1)));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(showActive(module));
        // Calling the slot directly leaves exactly one edit, from 1 to 2, on the stack.
        module.nbtTreeView_tagEdited(value, new TagInt("v", 2));
        QCOMPARE(value->value, 2);
        QSignalSpy undone(module.undoAction, &QAction::triggered);
        QSignalSpy redone(module.redoAction, &QAction::triggered);
        // Undo's key must fire its action once and restore 1, leaving Redo enabled for the key
        // under test.
        QTest::keyClick(module.nbtTreeView, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.count(), 1);
        QCOMPARE(value->value, 1);
        QVERIFY(module.redoAction->isEnabled());
        // keyClick takes the key and its modifiers apart, so the sequence's first key is split
        // with the modifier mask: Ctrl+Shift+Z gives Key_Z with Control and Shift.
        QTest::keyClick(module.nbtTreeView, Qt::Key(key[0] & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key[0] & Qt::KeyboardModifierMask));
        QCOMPARE(redone.count(), 1);
        QCOMPARE(value->value, 2);
    }

    void loading_data()
    {
        // chain nests c, then l under the root, each an only child; two adds a sibling int n next
        // to c; number makes the root an int; null passes no root at all.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("topRows");
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QStringList>("collapsed");
        // The rows show the root expanded and each only child of an expanded row expanded too: in
        // chain root, c and l open, while in two c stays shut beside n.
        QTest::newRow("chain of only children") << "chain" << 1 << QStringList{"root", "c", "l"} << QStringList{};
        QTest::newRow("root with two children") << "two" << 1 << QStringList{"root"} << QStringList{"c"};
        QTest::newRow("number root") << "number" << 1 << QStringList{"root"} << QStringList{};
        QTest::newRow("null root") << "null" << 0 << QStringList{} << QStringList{};
    }

    void loading()
    {
        QFETCH(QString, shape);
        QFETCH(int, topRows);
        QFETCH(QStringList, expanded);
        QFETCH(QStringList, collapsed);
        Tag* root = nullptr;
        // number and null build no compound; every other shape builds the same chain, and two adds
        // n beside c.
        if (shape == QLatin1String("number")) {
            root = new TagInt("root", 5);
        } else if (shape != QLatin1String("null")) {
            auto* compound = new TagCompound("root");
            auto* child = static_cast<TagCompound*>(compound->addChild(new TagCompound("c")));
            auto* list = static_cast<TagList*>(child->addChild(new TagList("l")));
            auto* inner = static_cast<TagCompound*>(list->addChild(new TagCompound()));
            inner->addChild(new TagInt("x", 1));
            // The second compound gives l two children, so expansion stops at l.
            list->addChild(new TagCompound());
            if (shape == QLatin1String("two"))
                compound->addChild(new TagInt("n", 1));
            root = compound;
        }
        NBTEditorModule module(worldFile(), root);
        // rootTag returns the pointer given, including null.
        QCOMPARE(module.rootTag(), root);
        QCOMPARE(module.model->rowCount(), topRows);
        QCOMPARE(module.proxyModel->rowCount(), topRows);
        // A pass is asked for exactly when there is a tree.
        QCOMPARE(module.styleUpdater->requestId.isEmpty(), root == nullptr);
        QStringList open;
        QStringList closed;
        // Walks the view depth first; open keeps expanded rows in visit order, closed keeps
        // collapsed rows that have children, so expanded must match exactly while collapsed only
        // needs to be contained.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& index) {
            for (int r = 0; r < module.proxyModel->rowCount(index); ++r) {
                const QModelIndex row = module.proxyModel->index(r, 0, index);
                const QString name = QString::fromUtf8(tagOf(row)->name);
                if (module.nbtTreeView->isExpanded(row))
                    open.append(name);
                else if (module.proxyModel->rowCount(row) > 0)
                    closed.append(name);
                walk(row);
            }
        };
        walk(QModelIndex());
        QCOMPARE(open, expanded);
        for (const QString& name : collapsed)
            QVERIFY2(closed.contains(name), qPrintable(name));
        if (shape == QLatin1String("number"))
            QCOMPARE(module.model->item(0)->rowCount(), 0);
        // Waits for the first pass to end before the module is destroyed.
        QVERIFY(waitIdle(module));
    }

    void loadedTreeIsSorted()
    {
        auto* root = new TagCompound("root");
        root->addChild(new TagString("a", "s"));
        root->addChild(new TagInt("b", 1));
        root->addChild(new TagCompound("z"));
        root->addChild(new TagList("y"));
        NBTEditorModule module(worldFile(), root);
        const QModelIndex top = module.proxyModel->index(0, 0);
        // The shown order is neither the insertion order a, b, z, y nor plain name order.
        QCOMPARE(shownNames(module, top), (QStringList{"z", "y", "b", "a"}));
        // The source keeps the container's order.
        QCOMPARE(tagOf(module.model->index(0, 0, module.model->index(0, 0)))->name, QByteArray("a"));
    }

    // An edit made through the row editor, undone, redone and saved.
    void undoRoad()
    {
        auto* root = new TagCompound("root");
        auto* number = static_cast<TagInt*>(root->addChild(new TagInt("n", 5)));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(showActive(module));
        // Each step below must emit cleanStateChanged exactly once; takeFirst empties the spy for
        // the next check.
        QSignalSpy clean(&module, &NBTEditorModule::cleanStateChanged);

        // The typed "1,000" with a group separator must commit as 1000 and make the page unclean.
        QVERIFY(commitValue(module, number, QStringLiteral("1,000")));
        QCOMPARE(number->value, 1000);
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.takeFirst().at(0).toBool(), false);
        QVERIFY(module.undoButton->isEnabled());
        QVERIFY(module.undoAction->isEnabled());
        QVERIFY(!module.redoButton->isEnabled());
        // One commit leaves an entry of 1 for the edited tag; markSaved later empties the map.
        QCOMPARE(module.undoState()->tagStates.value(number), quint8(1));

        module.undoButton->click();
        QCOMPARE(number->value, 5);
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.takeFirst().at(0).toBool(), true);
        QVERIFY(!module.undoButton->isEnabled());
        QVERIFY(!module.undoAction->isEnabled());
        QVERIFY(module.redoButton->isEnabled());
        QVERIFY(module.redoAction->isEnabled());

        module.redoButton->click();
        QCOMPARE(number->value, 1000);
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.takeFirst().at(0).toBool(), false);

        // Saving moves the clean point to the current step without clearing history, so Undo stays
        // enabled, undoing makes the page unclean, and redoing returns to clean.
        module.markSaved();
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.takeFirst().at(0).toBool(), true);
        QVERIFY(module.undoState()->tagStates.isEmpty());
        QVERIFY(module.undoStack()->isClean());
        QVERIFY(module.undoButton->isEnabled());
        QVERIFY(module.undoAction->isEnabled());

        module.undoAction->trigger();
        QCOMPARE(number->value, 5);
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.takeFirst().at(0).toBool(), false);
        module.redoAction->trigger();
        QCOMPARE(number->value, 1000);
        QCOMPARE(clean.count(), 1);
        QCOMPARE(clean.takeFirst().at(0).toBool(), true);
    }

    // Renaming changes the display order at once; undo puts it back.
    void editsResortTheTree()
    {
        auto* root = new TagCompound("root");
        root->addChild(new TagInt("m", 1));
        Tag* z = root->addChild(new TagInt("z", 2));
        NBTEditorModule module(worldFile(), root);
        const QModelIndex top = module.proxyModel->index(0, 0);
        QCOMPARE(shownNames(module, top), (QStringList{"m", "z"}));
        // A rename through the edit slot resorts at once: "z" becomes "a" and moves ahead of "m".
        module.nbtTreeView_tagEdited(z, new TagInt("a", 2));
        QCOMPARE(shownNames(module, top), (QStringList{"a", "m"}));
        // Undo and redo go through different entry points, a button slot and an action slot, and
        // both must resort.
        module.undoButton_clicked();
        QCOMPARE(shownNames(module, top), (QStringList{"m", "z"}));
        module.redoAction_triggered();
        QCOMPARE(shownNames(module, top), (QStringList{"a", "m"}));
    }

    // Every change, undo and redo asks for a pass, even an undo with nothing
    // to undo.
    void everyChangeAsksForStyles()
    {
        auto* root = new TagCompound("root");
        Tag* value = root->addChild(new TagInt("v", 1));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(waitIdle(module));
        // Spying starts once the constructor's pass is over, so only the requests made below are
        // counted.
        QSignalSpy started(module.styleUpdater->worker, &NBTStyleWorker::passRequested);

        // Each call must request a pass synchronously, as the count is checked right after it, and
        // waiting for idle between calls keeps each request from being held behind a running pass.
        module.undoButton_clicked(); // nothing to undo
        QCOMPARE(started.count(), 1);
        QVERIFY(waitIdle(module));
        module.nbtTreeView_tagEdited(value, new TagInt("v", 2));
        QCOMPARE(started.count(), 2);
        QVERIFY(waitIdle(module));
        module.undoAction_triggered();
        QCOMPARE(started.count(), 3);
        QVERIFY(waitIdle(module));
        module.redoButton_clicked();
        QCOMPARE(started.count(), 4);
        QVERIFY(waitIdle(module));
        module.redoAction_triggered(); // nothing to redo
        QCOMPARE(started.count(), 5);
        QVERIFY(waitIdle(module));
    }

    // A commit through the row editor starts one pass on a copy that holds
    // the new value; a request made while the editor was open is not lost.
    void rowEditorCommitStylesOnce()
    {
        auto* root = new TagCompound("root");
        auto* number = static_cast<TagInt*>(root->addChild(new TagInt("n", 5)));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(showActive(module));
        QVERIFY(waitIdle(module));
        QList<int> copiedValues;
        // A direct connection reads the copy when the signal is emitted; its first child is the
        // int, whose value shows which tree state was copied.
        connect(module.styleUpdater->worker, &NBTStyleWorker::passRequested, this, [&](const QString&, Tag* copy) {
            copiedValues.append(static_cast<TagInt*>(copy->children.value(0).data())->value);
        }, Qt::DirectConnection);

        QVERIFY(commitValue(module, number, QStringLiteral("1,000")));
        // One commit gives exactly one pass, and its copy already holds 1000.
        QCOMPARE(copiedValues, QList<int>{1000});
        QVERIFY(waitIdle(module));

        // Asked while the row editor is open: made once editing stops.
        const QModelIndex index = rowOf(module, number);
        module.nbtTreeView->setCurrentIndex(index);
        QTest::keyClick(module.nbtTreeView, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(module.isEditing());
        // A request made while the row editor is open starts nothing yet, so the count stays at 1.
        module.styleUpdater->update();
        QCOMPARE(copiedValues.size(), 1);
        // Escape leaves the editor without a commit; the held request then runs on a copy that
        // still holds 1000.
        QTest::keyClick(module.nbtTreeView->indexWidget(index)->focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(!module.isEditing());
        QCOMPARE(copiedValues, (QList<int>{1000, 1000}));
        QVERIFY(waitIdle(module));
    }

    // A pass overtaken by an edit is dropped; the newest starts at once on a
    // fresh copy of the shown tree, and its styles reach the rows.
    void overtakenPassRestartsOnAFreshCopy()
    {
        // main spins for about 300 ms, so the constructor's pass is still running when the edit
        // below arrives; the recursion paints every tag red.
        installExtension(busy(300), "Style:setBackgroundColor(current, '#ff0000')");
        auto* root = new TagCompound("root");
        auto* number = static_cast<TagInt*>(root->addChild(new TagInt("n", 5)));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(showActive(module));
        // The constructor already asked for the first pass.
        const QString first = module.styleUpdater->requestId;
        QVERIFY(!first.isEmpty());
        QStringList ids;
        QStringList problems;
        connect(module.styleUpdater->worker, &NBTStyleWorker::passRequested, this, [&](const QString& id, Tag* copy) {
            ids.append(id);
            if (copy->origin != root || copy->children.value(0)->origin != number)
                problems.append(QStringLiteral("origin"));
            if (static_cast<TagInt*>(copy->children.value(0).data())->value != 7)
                problems.append(QStringLiteral("value"));
        }, Qt::DirectConnection);

        // The edit gets a new request id at once, but no pass is requested before the slot
        // returns.
        module.nbtTreeView_tagEdited(number, new TagInt("n", 7)); // during the first pass
        const QString newest = module.styleUpdater->requestId;
        QVERIFY(newest != first);
        QVERIFY(ids.isEmpty());
        // Exactly one later request arrives and carries the newest id; the lambda checks that its
        // copy's origin pointers lead back to the shown tags and that it holds 7.
        QVERIFY(QTest::qWaitFor([&] { return !ids.isEmpty(); }, 30000));
        QCOMPARE(ids, QStringList{newest});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(',')));
        // Nothing from the first pass was applied.
        QVERIFY(module.styleUpdater->styles.isEmpty()); // the first result was dropped
        // Installed after the newest pass began, so only the repaint from accepting its result is
        // counted.
        PaintCounter paints(module.nbtTreeView->viewport());
        QVERIFY(waitIdle(module));
        QCOMPARE(module.tagStyles(number), QStringList{"BG-#ff0000"});
        QTest::qWait(50);
        QCOMPARE(paints.count, 1); // the accepted pass repaints the rows once

        // The page repainted the rows with the new styles.
        QCoreApplication::processEvents();
        const QImage shot = module.nbtTreeView->viewport()->grab().toImage();
        const QRect row = module.nbtTreeView->visualRect(rowOf(module, number));
        // A pixel 3 pixels in from the viewport's right edge, on the row's centre line, must be
        // the red from the style.
        QCOMPARE(shot.pixelColor(module.nbtTreeView->viewport()->width() - 3, row.center().y()), QColor(0xff, 0, 0));
    }

    // A file opened on its own never runs extensions.
    void standaloneFileNeverStyles()
    {
        // Empty main with a label on every tag, so any pass that ran would leave styles behind.
        installExtension("", "Style:setLabel(current, 'x')");
        NBTFileContext context;
        // Every other context field keeps its default; only the standalone flag differs from
        // worldFile.
        context.standaloneFile = true;
        auto* root = new TagCompound("root");
        auto* number = static_cast<TagInt*>(root->addChild(new TagInt("n", 5)));
        NBTEditorModule module(context, root);
        QVERIFY(module.styleUpdater->requestId.isEmpty());
        QVERIFY(showActive(module));
        QSignalSpy started(module.styleUpdater->worker, &NBTStyleWorker::passRequested);
        QVERIFY(commitValue(module, number, QStringLiteral("9")));
        // Undo, redo and undo leave the value back at 5, with no pass requested for any of them.
        module.undoButton_clicked();
        module.redoButton_clicked();
        module.undoButton_clicked();
        QCOMPARE(number->value, 5);
        module.styleUpdater->update();
        // The short wait gives any queued request time to surface before the count is checked.
        QTest::qWait(50);
        QCOMPARE(started.count(), 0);
        QVERIFY(module.styleUpdater->styles.isEmpty());
        QVERIFY(module.styleUpdater->requestId.isEmpty());
    }

    void teardown_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("pass that ends") << busy(300);
        // One pass ends by itself after about 300 ms; the other loops until stopped from outside.
        QTest::newRow("pass that never ends") << QByteArray("while true do end");
    }

    // Closing a page while a pass runs stops the pass (on the worker's own
    // copy) and frees the page's tree.
    void teardown()
    {
        QFETCH(QByteArray, script);
        // A 600-second limit keeps the worker's time limit from ending the endless script during
        // the test, so only deleting the page can stop it.
        settings()->setValue(QStringLiteral("extensions/timeLimitSeconds"), 600); // only teardown may stop it
        installExtension(script, "Style:setLabel(current, 'x')");
        auto* root = new TagCompound("root");
        root->addChild(new TagInt("n", 5));
        auto* module = new NBTEditorModule(worldFile(), root);
        // The QPointer goes null when the root is destroyed, which shows the module freed the tree
        // even though the worker still ran on its own copy.
        QPointer<Tag> watched(root);
        QVERIFY(!module->styleUpdater->requestId.isEmpty());
        // The edit arrives while the first pass runs, and 100 ms later a request is still pending.
        module->nbtTreeView_tagEdited(root->child(0), new TagInt("n", 6)); // queued behind the running pass
        QTest::qWait(100);
        QVERIFY(!module->styleUpdater->requestId.isEmpty());
        // Must return even when the script never ends, since the running pass is stopped as part
        // of deleting the page.
        delete module;
        QVERIFY(watched.isNull());
    }
};

VXL_TEST_MAIN(TestNBTEditorModule)
#include "tst_nbteditormodule.moc"
