/*
 * Tests the NBT editor's core: grouped undo commands and the undo state, item models built to
 * mirror a tag tree, finding an item by its tag, the test host's tree-to-model checker and
 * interface, and the sort proxy's display order. Local helpers build tags from short
 * "TYPE:name:value" specs, dump a model as depth-prefixed names, and read back the container
 * positions that a proxy shows. Most tests hand a heap-allocated root to NBTEditorTestHost, which
 * builds the model, and do not delete that root themselves. An empty mismatch() result is the
 * tests' sign that model and tree agree.
 */
#include "testsupport.h"

#include "editor/nbtgroupcommand.h"
#include "editor/nbtsortproxymodel.h"
#include "editor/nbtundostate.h"
#include "editor/tagitems.h"
#include "nbt/tags.h"
#include "nbteditortesthost.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QUndoStack>

namespace {

// Writes what happens to it into a shared log.
class RecordingCommand : public QUndoCommand
{
public:
    // The log must outlive the command, because the destructor still appends to it.
    RecordingCommand(const QString& name, QStringList* log) : name(name), log(log) {}
    // Logging deletion lets the tests see when the undo stack frees a command, and in what order.
    ~RecordingCommand() override { log->append(QStringLiteral("delete ") + name); }
    void redo() override { log->append(QStringLiteral("redo ") + name); }
    void undo() override { log->append(QStringLiteral("undo ") + name); }

private:
    QString name;
    QStringList* log;
};

// A tag from "TYPE:name:value" (value only for numbers and strings).
Tag* makeTag(const QString& spec)
{
    // For example, "INT:x:3" splits into INT, x and 3, and "INT::5" gives an empty name with value
    // 5. parts.value() returns an empty string for a missing part, so "COMPOUND:" gets an empty
    // name.
    const QStringList parts = spec.split(QLatin1Char(':'));
    const QString type = parts.value(0);
    const QByteArray name = parts.value(1).toUtf8();
    const QString value = parts.value(2);
    // An absent value converts to 0, so "BYTE:j" makes a byte of 0.
    if (type == QLatin1String("BYTE")) return new TagByte(name, qint8(value.toInt()));
    if (type == QLatin1String("SHORT")) return new TagShort(name, qint16(value.toInt()));
    if (type == QLatin1String("INT")) return new TagInt(name, value.toInt());
    if (type == QLatin1String("LONG")) return new TagLong(name, value.toLongLong());
    if (type == QLatin1String("FLOAT")) return new TagFloat(name, value.toFloat());
    if (type == QLatin1String("DOUBLE")) return new TagDouble(name, value.toDouble());
    if (type == QLatin1String("STRING")) return new TagString(name, value.toUtf8());
    if (type == QLatin1String("BYTE_ARRAY")) return new TagByteArray(name, 1);
    if (type == QLatin1String("INT_ARRAY")) return new TagIntArray(name, 1);
    if (type == QLatin1String("LONG_ARRAY")) return new TagLongArray(name, 1);
    if (type == QLatin1String("LIST")) return new TagList(name);
    if (type == QLatin1String("COMPOUND")) return new TagCompound(name);
    // Any other word: a tag whose type is the number given.
    return new Tag(name, Tag::Type(type.toInt()));
}

// The model below `item` in pre-order, one "depth:name" per row (list
// elements show their index in the list instead of their empty name).
void dump(const QStandardItem* item, int depth, QStringList* out)
{
    // Each child is listed before its own subtree, which gives pre-order.
    for (int r = 0; r < item->rowCount(); ++r) {
        const QStandardItem* child = item->child(r);
        const Tag* tag = tagOf(child);
        // List elements have empty names, so their row in the parent tag identifies them instead.
        const QString name = tag->parent && tag->parent->type == Tag::LIST
                                 ? QStringLiteral("#%1").arg(tag->getRow())
                                 : QString::fromUtf8(tag->name);
        out->append(QStringLiteral("%1:%2").arg(depth).arg(name));
        dump(child, depth + 1, out);
    }
}

// Starts at depth 0 with the children of `item`, so `item` itself is not listed. Called on the
// invisible root item, the top-level tag appears as "0:...".
QStringList dump(const QStandardItem* item)
{
    QStringList out;
    dump(item, 0, &out);
    return out;
}

// root { Pos: [1.5, 2.5], Items: [ {id, tags: [1, 2]}, {id, tags: []} ], Name }
TagCompound* nestedTree()
{
    // The caller owns the returned root and all of its descendants.
    auto* root = new TagCompound("root");
    auto* pos = static_cast<TagList*>(root->addChild(new TagList("Pos")));
    pos->addChild(new TagDouble("", 1.5));
    pos->addChild(new TagDouble("", 2.5));
    auto* items = static_cast<TagList*>(root->addChild(new TagList("Items")));
    for (int i = 0; i < 2; ++i) {
        auto* item = static_cast<TagCompound*>(items->addChild(new TagCompound()));
        item->addChild(new TagString("id", "stone"));
        auto* tags = static_cast<TagList*>(item->addChild(new TagList("tags")));
        // The i == 0 condition ends the loop at once for the second element, leaving that
        // element's tags list empty.
        for (int k = 0; i == 0 && k < 2; ++k)
            tags->addChild(new TagInt("", k + 1));
    }
    root->addChild(new TagString("Name", "x"));
    return root;
}

// Children of the root compound in the order the sorted proxy shows them,
// as their positions in the container.
QList<int> shownOrder(const QAbstractItemModel& proxy, const QModelIndex& parent)
{
    QList<int> order;
    // getRow() gives the tag's position in its source container, so {2, 3, 1, 0} means the third
    // child is shown first.
    for (int r = 0; r < proxy.rowCount(parent); ++r)
        order.append(tagOf(proxy.index(r, 0, parent))->getRow());
    return order;
}

} // namespace

// Each private slot is a Qt Test case, and a slot ending in _data supplies rows that the
// same-named test reads with QFETCH.
class TestNBTEditorCore : public QObject
{
    Q_OBJECT
private slots:
    void groupRunsInOrderAndUndoesInReverse_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("redone");
        QTest::addColumn<QStringList>("undone");
        QTest::addColumn<QStringList>("deleted");
        // Deletion runs in reverse, like undo: C, then B, then A.
        QTest::newRow("three") << QStringList{"A", "B", "C"} << QStringList{"redo A", "redo B", "redo C"}
                               << QStringList{"undo C", "undo B", "undo A"}
                               << QStringList{"delete C", "delete B", "delete A"};
        QTest::newRow("one") << QStringList{"A"} << QStringList{"redo A"} << QStringList{"undo A"}
                             << QStringList{"delete A"};
        // An empty group is still pushed as one step, and it logs nothing.
        QTest::newRow("empty") << QStringList() << QStringList() << QStringList() << QStringList();
    }
    void groupRunsInOrderAndUndoesInReverse()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, redone);
        QFETCH(QStringList, undone);
        QFETCH(QStringList, deleted);

        // The log is declared outside the inner block, so it survives the block's end and records
        // the deletions made when `state` is destroyed.
        QStringList log;
        {
            NBTUndoState state;
            auto* group = new NBTGroupCommand();
            for (const QString& name : names)
                group->commands.append(new RecordingCommand(name, &log));
            state.undoStack.push(group); // pushing performs it
            QCOMPARE(log, redone);
            QCOMPARE(state.undoStack.count(), 1);
            // The group is given no text, so the step has an empty label.
            QVERIFY(group->text().isEmpty());

            log.clear();
            state.undoStack.undo();
            QCOMPARE(log, undone);
            // The group is the only step, so after undoing it nothing is left to undo.
            QCOMPARE(state.undoStack.canUndo(), false);

            log.clear();
            state.undoStack.redo();
            QCOMPARE(log, redone);
            // Clearing here leaves only the deletion lines for the check after the block.
            log.clear();
        }
        // Destroying `state` at the closing brace frees the stack, which deletes the group, which
        // deletes its commands.
        QCOMPARE(log, deleted);
    }

    // One group per push: two groups are two undo steps, never merged.
    void groupsAreSeparateSteps()
    {
        QStringList log;
        NBTUndoState state;
        for (const char* name : {"A", "B"}) {
            auto* group = new NBTGroupCommand();
            group->commands.append(new RecordingCommand(QString::fromLatin1(name), &log));
            state.undoStack.push(group);
        }
        QCOMPARE(state.undoStack.count(), 2);
        log.clear();
        state.undoStack.undo();
        // Only the later group is undone, so "A" stays applied.
        QCOMPARE(log, QStringList{"undo B"});
    }

    // The stack keeps every step (no limit), and markClean drops every
    // change mark while undo stays available.
    void undoStateKeepsAllStepsAndMarksCleanOnSave()
    {
        QStringList log;
        NBTUndoState state;
        // A QUndoStack undo limit of 0 means the stack keeps every command.
        QCOMPARE(state.undoStack.undoLimit(), 0);
        // The stack has no QObject parent, so the undo state alone controls its lifetime.
        QVERIFY(!state.undoStack.parent());
        for (int i = 0; i < 1500; ++i)
            state.undoStack.push(new RecordingCommand(QString::number(i), &log));
        QCOMPARE(state.undoStack.count(), 1500);

        TagInt tag("x", 1);
        state.tagStates.insert(&tag, 1);
        QSignalSpy clean(&state.undoStack, &QUndoStack::cleanChanged);
        // After 1500 pushes the stack is not clean, so markClean() must emit cleanChanged exactly
        // once and also empty tagStates.
        state.markClean();
        QVERIFY(state.tagStates.isEmpty());
        QVERIFY(state.undoStack.isClean());
        QCOMPARE(clean.count(), 1);
        QVERIFY(state.undoStack.canUndo());
        state.undoStack.undo();
        // Undoing moves the stack away from its clean index.
        QVERIFY(!state.undoStack.isClean());
    }

    void itemsMirrorTheTreeInChildOrder()
    {
        // The unique_ptr owns the tree until it is released to the host at the end of the test.
        std::unique_ptr<TagCompound> root(nestedTree());
        QStandardItemModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Row -1 appends the root's item under the invisible root.
        QStandardItem* item = appendTagItems(model.invisibleRootItem(), root.get(), -1);

        QCOMPARE(model.invisibleRootItem()->child(0), item);
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(dump(model.invisibleRootItem()),
                 (QStringList{"0:root", "1:Pos", "2:#0", "2:#1", "1:Items", "2:#0", "3:id", "3:tags", "4:#0",
                              "4:#1", "2:#1", "3:id", "3:tags", "1:Name"}));
        // The subtree is complete before it joins the model: one insertion.
        QCOMPARE(inserted.count(), 1);

        // Role 256 is Qt::UserRole, the role under which each item stores its Tag pointer.
        const QVariant data = model.index(0, 0).data(256);
        QCOMPARE(QByteArray(data.typeName()), QByteArray("Tag*"));
        QCOMPARE(qvariant_cast<Tag*>(data), root.get());
        // The deepest item carries the second int of the first item's tags.
        const QModelIndex deep = model.index(1, 0, model.index(1, 0, model.index(0, 0, model.index(1, 0, model.index(0, 0)))));
        QCOMPARE(tagOf(deep), root->child(1)->children.at(0)->children.at(1)->children.at(1).data());

        // The host builds its own model from the released tree, and an empty mismatch confirms
        // that model matches the tree.
        NBTEditorTestHost host(root.release());
        QCOMPARE(host.mismatch(), QString());
    }

    void rowPlacesTheNewItem_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("warns");
        QTest::newRow("-1 appends") << -1 << QStringList{"a", "b", "new"} << false;
        QTest::newRow("0 inserts in front") << 0 << QStringList{"new", "a", "b"} << false;
        QTest::newRow("between") << 1 << QStringList{"a", "new", "b"} << false;
        QTest::newRow("row count appends") << 2 << QStringList{"a", "b", "new"} << false;
        // A row past the end still appends, but logs a warning that names appendTagItems.
        QTest::newRow("past the end appends") << 7 << QStringList{"a", "b", "new"} << true;
        // A row below -1 is handled like one past the end: it appends and warns.
        QTest::newRow("below -1 appends") << -3 << QStringList{"a", "b", "new"} << true;
    }
    void rowPlacesTheNewItem()
    {
        QFETCH(int, row);
        QFETCH(QStringList, names);
        QFETCH(bool, warns);

        TagCompound root("root");
        root.addChild(new TagInt("a", 1));
        root.addChild(new TagInt("b", 2));
        QStandardItemModel model;
        QStandardItem* rootItem = appendTagItems(model.invisibleRootItem(), &root, -1);

        auto* added = new TagCompound("new");
        added->addChild(new TagByte("inner", 1));
        // Captures log output only while the capture object is alive, which here covers the
        // appendTagItems call.
        vxltest::LogCapture log;
        QStandardItem* item = appendTagItems(rootItem, added, row);
        QCOMPARE(log.contains(QStringLiteral("appendTagItems")), warns);
        QStringList shown;
        for (int r = 0; r < rootItem->rowCount(); ++r)
            shown << QString::fromUtf8(tagOf(rootItem->child(r))->name);
        QCOMPARE(shown, names);
        QCOMPARE(item->parent(), rootItem);
        // The new item arrives with its whole subtree already built, so it has one child row.
        QCOMPARE(item->rowCount(), 1);
        QCOMPARE(tagOf(item->child(0)), added->child(0));
        // Until this call, `added` belongs to no tree.
        root.addChild(added); // the tree owns it from here
    }

    void nothingIsBuiltWithoutParentOrTag()
    {
        QStandardItemModel model;
        TagInt tag("x", 1);
        // A null parent item yields no item.
        QCOMPARE(appendTagItems(nullptr, &tag, -1), nullptr);
        QCOMPARE(appendTagItems(model.invisibleRootItem(), nullptr, -1), nullptr);
        // Neither of the failed calls added a row to the model.
        QCOMPARE(model.rowCount(), 0);
    }

    void findTagItemTakesTheFirstInPreOrder()
    {
        TagCompound outer("outer");
        Tag* shared = outer.addChild(new TagInt("shared", 1));
        TagInt missing("missing", 2);
        QStandardItemModel model;
        QStandardItem* top = model.invisibleRootItem();
        // The subtree of `outer` holds an item for `shared` as its first child.
        QStandardItem* outerItem = appendTagItems(top, &outer, -1);
        // The same tag again, as a later top-level row: breadth first would
        // find this one, pre-order finds the one inside `outer` first.
        QStandardItem* again = appendTagItems(top, shared, -1);

        QCOMPARE(findTagItem(top, shared), outerItem->child(0));
        QCOMPARE(findTagItem(top, &outer), outerItem);
        // The search covers only descendants of the start item.
        QCOMPARE(findTagItem(outerItem, &outer), nullptr); // the start item itself is not tested
        QCOMPARE(findTagItem(top, &missing), nullptr);
        QCOMPARE(findTagItem(top, nullptr), nullptr);
        QCOMPARE(findTagItem(nullptr, shared), nullptr);

        // Removing that nested row leaves the later top-level copy as the first match.
        outerItem->removeRow(0);
        QCOMPARE(findTagItem(top, shared), again);
        // Row 1 of the top item is `again`, so after this no item holds `shared`.
        top->removeRow(1);
        QCOMPARE(findTagItem(top, shared), nullptr);
    }

    // The host's checker sees a tree that has moved away from its model.
    void hostMismatchNamesWhereTreeAndModelPart()
    {
        auto* root = new TagCompound("root");
        root->addChild(new TagInt("a", 1));
        root->addChild(new TagInt("b", 2));
        // The host builds its model while the children are in their original order.
        NBTEditorTestHost host(root);
        QCOMPARE(host.mismatch(), QString());

        // Swapping the child pointers reorders only the tree, so the checker reports the first
        // child that no longer matches its row, here 'a'.
        std::swap(root->children[0], root->children[1]); // b before a, model untouched
        QVERIFY(host.mismatch().contains(QLatin1String("'a'")));
        // Swapping back restores agreement, which the empty result below confirms.
        std::swap(root->children[0], root->children[1]);
        QCOMPARE(host.mismatch(), QString());
        // Removing a row from the host's root item shrinks only the model, and the message gives
        // both counts.
        host.rootItem()->removeRow(0);
        QVERIFY(host.mismatch().contains(QLatin1String("1 rows for 2 children")));
    }

    // What the view, delegate and style updater read through the interface.
    void hostAnswersThroughTheInterface()
    {
        auto* root = new TagCompound("root");
        Tag* child = root->addChild(new TagInt("a", 1));
        NBTFileContext context;
        context.path = QStringLiteral("level.dat");
        context.standaloneFile = true;
        // The host is given a file context, which it returns through fileContext() below.
        NBTEditorTestHost host(root, context);
        NBTEditorInterface* editor = &host;

        QCOMPARE(editor->rootTag(), root);
        QCOMPARE(editor->fileContext().path, QStringLiteral("level.dat"));
        QVERIFY(editor->fileContext().standaloneFile);
        QCOMPARE(editor->undoState(), host.undoState());
        // Styles are set directly on the host, and the interface hands them back per tag; a tag
        // without an entry gets an empty list.
        host.styles.insert(child, {QStringLiteral("BG-#ff0000")});
        QCOMPARE(editor->tagStyles(child), QStringList{QStringLiteral("BG-#ff0000")});
        QVERIFY(editor->tagStyles(root).isEmpty());

        int notified = 0;
        {
            QObject receiver;
            // The connection is tied to `receiver`, so it ends when `receiver` is destroyed at the
            // closing brace.
            editor->connectEditingChanged(&receiver, [&] { ++notified; });
            host.setEditing(true);
            QVERIFY(editor->isEditing());
            host.setEditing(true); // no change, no notification
            host.setEditing(false);
            // Two real changes were made, false to true and true to false; the repeated true did
            // not count.
            QCOMPARE(notified, 2);
        }
        host.setEditing(true); // the receiver is gone: its connection too
        QCOMPARE(notified, 2);

        // repaintEditor() goes through the interface, and the host counts the calls.
        editor->repaintEditor();
        QCOMPARE(host.repaintCount, 1);

        // With a null root the host builds no root item, and the checker has nothing to report.
        NBTEditorTestHost empty(nullptr);
        QCOMPARE(empty.rootItem(), nullptr);
        QCOMPARE(empty.mismatch(), QString());
    }

    void sortOrder_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QList<int>>("expected"); // container positions, in display order

        // Children are a string (0), an int (1), a compound (2) and a list (3). They show as
        // compound 2, list 3, int 1, string 0.
        QTest::newRow("compounds, lists, numbers, strings")
            << "COMPOUND" << QStringList{"STRING:a", "INT:b", "COMPOUND:z", "LIST:y"} << QList<int>{2, 3, 1, 0};
        // The children are listed from the last rank to the first, so the display reverses them
        // completely: compound, list, byte, short, int, long, float, double, string, byte array,
        // int array, long array.
        QTest::newRow("every type by rank")
            << "COMPOUND"
            << QStringList{"LONG_ARRAY:a", "INT_ARRAY:b", "BYTE_ARRAY:c", "STRING:d", "DOUBLE:e", "FLOAT:f",
                           "LONG:g",       "INT:h",       "SHORT:i",      "BYTE:j",   "LIST:k",   "COMPOUND:l"}
            << QList<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
        // Type id 8 against 7: the rank, not the id, decides.
        QTest::newRow("string before byte array") << "COMPOUND" << QStringList{"BYTE_ARRAY:a", "STRING:b"}
                                                  << QList<int>{1, 0};
        // Byte order would put "B" (0x42) first.
        QTest::newRow("locale collation") << "COMPOUND" << QStringList{"INT:B", "INT:a"} << QList<int>{1, 0};
        // Locale collation gives Éclair, item1, item10, Item2, zebra. Case and the accent do not
        // split the names, and digits compare as text, not as numbers.
        QTest::newRow("collation of a longer name")
            << "COMPOUND" << QStringList{"INT:item10", "INT:Item2", "INT:item1", "INT:Éclair", "INT:zebra"}
            << QList<int>{3, 2, 0, 1, 4};
        // Elements of a list stay in list order whatever their values.
        QTest::newRow("list elements keep list order")
            << "LIST" << QStringList{"INT::5", "INT::-3", "INT::9", "INT::0"} << QList<int>{0, 1, 2, 3};
        // Compounds inside a list also keep their order, even though they share the empty name.
        QTest::newRow("list of compounds keeps list order")
            << "LIST" << QStringList{"COMPOUND:", "COMPOUND:", "COMPOUND:"} << QList<int>{0, 1, 2};
        // The byte "w" (1) ranks before the ints. The three ints named "x" then stay in container
        // order 0, 2, 3, so their values 3, 1, 2 play no part.
        QTest::newRow("equal names keep container order")
            << "COMPOUND" << QStringList{"INT:x:3", "BYTE:w", "INT:x:1", "INT:x:2"} << QList<int>{1, 0, 2, 3};
        // Type 42 and END rank as compounds: between them and a compound
        // neither is less, so they keep their places; all come before lists.
        QTest::newRow("unranked types rank with compounds")
            << "COMPOUND" << QStringList{"LIST:a", "42:m", "COMPOUND:b", "0:c"} << QList<int>{1, 2, 3, 0};
    }
    void sortOrder()
    {
        QFETCH(QString, container);
        QFETCH(QStringList, children);
        QFETCH(QList<int>, expected);

        // The root is a compound or a list, depending on the row, and the host below takes it.
        Tag* root = makeTag(container + QStringLiteral(":root"));
        for (const QString& spec : children)
            static_cast<TagContainer*>(root)->addChild(makeTag(spec));
        // Confirms that every spec became a child, so the expected positions line up with the
        // specs.
        QCOMPARE(static_cast<TagContainer*>(root)->childCount, children.size());
        NBTEditorTestHost host(root);
        NBTSortProxyModel proxy;
        proxy.setSourceModel(host.model());
        // Sorting uses column 0, ascending, the same call the editor makes.
        proxy.sort(0, Qt::AscendingOrder);
        // The first look maps the rows, which sorts them as they are mapped;
        // the second sort re-sorts rows already shown (as after an edit).
        QCOMPARE(shownOrder(proxy, proxy.index(0, 0)), expected);
        proxy.sort(0, Qt::AscendingOrder);
        QCOMPARE(shownOrder(proxy, proxy.index(0, 0)), expected);
    }

    // Every level is sorted, and new rows wait for the next explicit sort.
    void nestedLevelsSortAndChangesWaitForTheNextSort()
    {
        auto* root = new TagCompound("root");
        auto* inner = static_cast<TagCompound*>(root->addChild(new TagCompound("inner")));
        inner->addChild(new TagString("s", "v"));
        inner->addChild(new TagInt("b", 1));
        inner->addChild(new TagInt("a", 2));
        auto* list = static_cast<TagList*>(inner->addChild(new TagList("list")));
        auto* element = static_cast<TagCompound*>(list->addChild(new TagCompound()));
        element->addChild(new TagString("z", "1"));
        element->addChild(new TagCompound("y"));
        root->addChild(new TagByte("first", 1));
        NBTEditorTestHost host(root);
        NBTSortProxyModel proxy;
        proxy.setSourceModel(host.model());
        // Dynamic sorting is off, so changes in the source model are not re-sorted until sort() is
        // called again.
        QVERIFY(!proxy.dynamicSortFilter());
        proxy.sort(0, Qt::AscendingOrder);

        const QModelIndex rootIndex = proxy.index(0, 0);
        // The compound "inner" (0) shows before the byte "first" (1).
        QCOMPARE(shownOrder(proxy, rootIndex), (QList<int>{0, 1}));
        const QModelIndex innerIndex = proxy.index(0, 0, rootIndex);
        // Inside "inner" the order is list (3), then int "a" (2), int "b" (1), string "s" (0):
        // rank first, then name.
        QCOMPARE(shownOrder(proxy, innerIndex), (QList<int>{3, 2, 1, 0}));
        // The first row under "inner" is the list, and its first row is the element compound.
        const QModelIndex elementIndex = proxy.index(0, 0, proxy.index(0, 0, innerIndex));
        // Inside the element, the compound "y" (1) shows before the string "z" (0).
        QCOMPARE(shownOrder(proxy, elementIndex), (QList<int>{1, 0}));

        // A compound appended to the inner compound shows last until the
        // editor sorts again, then first.
        Tag* added = inner->addChild(new TagCompound("c"));
        // The tree was changed directly, so the model is extended by hand to match it, under the
        // item found for `inner`.
        appendTagItems(findTagItem(host.model()->invisibleRootItem(), inner), added, -1);
        // With dynamic sorting off, the new row stays where it was inserted, at row 4.
        QCOMPARE(tagOf(proxy.index(4, 0, innerIndex)), added);
        proxy.sort(0, Qt::AscendingOrder);
        // After the explicit sort, compound "c" (4) comes first, ahead of the list.
        QCOMPARE(shownOrder(proxy, innerIndex), (QList<int>{4, 3, 2, 1, 0}));
    }
};

VXL_TEST_MAIN(TestNBTEditorCore)
#include "tst_nbteditorcore.moc"
