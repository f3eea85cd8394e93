#include "testsupport.h"

#include "editor/nbtedittagcommand.h"
#include "editor/nbtgroupcommand.h"
#include "editor/nbtinserttagcommand.h"
#include "editor/nbtmovetagcommand.h"
#include "editor/nbtremovetagcommand.h"
#include "editor/nbtundostate.h"
#include "editor/tagitems.h"
#include "nbt/tags.h"
#include "nbteditortesthost.h"

#include <QPointer>

#include <memory>

namespace {

// root {
//   ints: [1, 2, 3],  nested: {x: 5, s: "v"},  a: "hello",  b: "world",  single: [7L]
// }
struct Fixture
{
    Fixture() : host(makeTree()) {}

    static Tag* makeTree()
    {
        auto* root = new TagCompound("root");
        auto* ints = static_cast<TagList*>(root->addChild(new TagList("ints")));
        for (int i = 1; i <= 3; ++i)
            ints->addChild(new TagInt("", i));
        auto* nested = static_cast<TagCompound*>(root->addChild(new TagCompound("nested")));
        nested->addChild(new TagInt("x", 5));
        nested->addChild(new TagString("s", "v"));
        root->addChild(new TagString("a", "hello"));
        root->addChild(new TagString("b", "world"));
        static_cast<TagList*>(root->addChild(new TagList("single")))->addChild(new TagLong("", 7));
        return root;
    }

    TagCompound* root() const { return static_cast<TagCompound*>(host.rootTag()); }
    Tag* child(const char* name) const
    {
        for (const QSharedPointer<Tag>& c : qAsConst(root()->children)) {
            if (c->name == name)
                return c.data();
        }
        return nullptr;
    }
    TagContainer* container(const char* name) const { return static_cast<TagContainer*>(child(name)); }
    QStandardItem* item(Tag* tag) { return findTagItem(host.model()->invisibleRootItem(), tag); }
    quint8 mark(Tag* tag) { return host.undoState()->tagStates.value(tag, 0); }
    NBTUndoState* state() { return host.undoState(); }
    QUndoStack& stack() { return host.undoState()->undoStack; }
    QStringList rootNames() const
    {
        QStringList names;
        for (const QSharedPointer<Tag>& c : qAsConst(root()->children))
            names << QString::fromUtf8(c->name);
        return names;
    }

    NBTEditorTestHost host;
};

// Model and tree agree after every step.
#define IN_STEP(f) QCOMPARE((f).host.mismatch(), QString())

// Value of a tag as text; containers give their child count.
QString valueText(const Tag* tag)
{
    switch (tag->type) {
    case Tag::BYTE: return QString::number(static_cast<const TagByte*>(tag)->value);
    case Tag::SHORT: return QString::number(static_cast<const TagShort*>(tag)->value);
    case Tag::INT: return QString::number(static_cast<const TagInt*>(tag)->value);
    case Tag::LONG: return QString::number(static_cast<const TagLong*>(tag)->value);
    case Tag::FLOAT: return QString::number(double(static_cast<const TagFloat*>(tag)->value), 'g', 9);
    case Tag::DOUBLE: return QString::number(static_cast<const TagDouble*>(tag)->value, 'g', 17);
    case Tag::STRING: return QString::fromLatin1(static_cast<const TagString*>(tag)->value.toHex());
    case Tag::BYTE_ARRAY:
    case Tag::INT_ARRAY:
    case Tag::LONG_ARRAY: return QString::fromLatin1(static_cast<const TagArray*>(tag)->data.toHex());
    default: return QStringLiteral("children:%1").arg(tag->children.size());
    }
}

// Two different samples (variant 0 and 1) of one type.
Tag* sample(int type, const QByteArray& name, int variant)
{
    const bool v = variant == 1;
    switch (type) {
    case Tag::BYTE: return new TagByte(name, v ? -2 : 1);
    case Tag::SHORT: return new TagShort(name, v ? -300 : 300);
    case Tag::INT: return new TagInt(name, v ? -1 : 70000);
    case Tag::LONG: return new TagLong(name, v ? -(qint64(1) << 40) : qint64(1) << 40);
    case Tag::FLOAT: return new TagFloat(name, v ? 1.25f : 0.5f);
    case Tag::DOUBLE: return new TagDouble(name, v ? 2.5 : 0.1);
    case Tag::STRING: return new TagString(name, v ? "new value" : "old");
    case Tag::BYTE_ARRAY:
    case Tag::INT_ARRAY:
    case Tag::LONG_ARRAY: {
        TagArray* t = type == Tag::BYTE_ARRAY  ? static_cast<TagArray*>(new TagByteArray(name, 0))
                      : type == Tag::INT_ARRAY ? static_cast<TagArray*>(new TagIntArray(name, 0))
                                               : static_cast<TagArray*>(new TagLongArray(name, 0));
        t->data = QByteArray::fromHex(v ? "0102030405060708090a0b0c0d0e0f10" : "ffeeddccbbaa9988");
        return t;
    }
    case Tag::LIST: {
        auto* list = new TagList(name);
        if (!v)
            list->addChild(new TagInt("", 1));
        return list;
    }
    default: {
        auto* compound = new TagCompound(name);
        if (!v)
            compound->addChild(new TagInt("kept", 1));
        return compound;
    }
    }
}

} // namespace

class TestNBTUndoCommands : public QObject
{
    Q_OBJECT
private slots:
    void editMarksTheTagEdited()
    {
        Fixture f;
        Tag* x = f.container("nested")->child(0);
        f.stack().push(new NBTEditTagCommand(f.state(), x, new TagInt("y", 9)));
        QCOMPARE(x->name, QByteArray("y"));
        QCOMPARE(static_cast<TagInt*>(x)->value, 9);
        QCOMPARE(f.mark(x), quint8(1));
        IN_STEP(f);

        f.stack().undo();
        QCOMPARE(x->name, QByteArray("x"));
        QCOMPARE(static_cast<TagInt*>(x)->value, 5);
        QCOMPARE(f.mark(x), quint8(0));
        QVERIFY(f.state()->tagStates.isEmpty()); // unchanged tags leave no entry
        f.stack().redo();
        QCOMPARE(static_cast<TagInt*>(x)->value, 9);
        QCOMPARE(f.mark(x), quint8(1));
    }

    // After a save the saved tree includes the edit: undoing it is a change.
    void undoPastTheSaveMarksEdited()
    {
        Fixture f;
        Tag* a = f.child("a");
        f.stack().push(new NBTEditTagCommand(f.state(), a, new TagString("a", "changed")));
        f.state()->markClean();
        QCOMPARE(f.mark(a), quint8(0));
        f.stack().undo();
        QCOMPARE(f.mark(a), quint8(1));
        f.stack().redo();
        QCOMPARE(f.mark(a), quint8(0));
    }

    // A command's place is the stack index it takes, whatever the commands
    // dropped above it: push A, push B, undo, push C, save, undo C.
    void positionIsTheRowTheCommandTakes()
    {
        Fixture f;
        Tag* x = f.container("nested")->child(0);
        Tag* s = f.container("nested")->child(1);
        Tag* a = f.child("a");
        f.stack().push(new NBTEditTagCommand(f.state(), x, new TagInt("x", 1)));
        f.stack().push(new NBTEditTagCommand(f.state(), s, new TagString("s", "w")));
        f.stack().undo();
        f.stack().push(new NBTEditTagCommand(f.state(), a, new TagString("a", "c")));
        QCOMPARE(f.stack().count(), 2);
        f.state()->markClean();

        f.stack().undo();
        QCOMPARE(f.mark(a), quint8(1));
        QCOMPARE(f.mark(x), quint8(0));
        f.stack().redo();
        QCOMPARE(f.mark(a), quint8(0));
    }

    void editCopiesNameAndValueByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("BYTE") << int(Tag::BYTE);
        QTest::newRow("SHORT") << int(Tag::SHORT);
        QTest::newRow("INT") << int(Tag::INT);
        QTest::newRow("LONG") << int(Tag::LONG);
        QTest::newRow("FLOAT") << int(Tag::FLOAT);
        QTest::newRow("DOUBLE") << int(Tag::DOUBLE);
        QTest::newRow("STRING") << int(Tag::STRING);
        QTest::newRow("BYTE_ARRAY") << int(Tag::BYTE_ARRAY);
        QTest::newRow("INT_ARRAY") << int(Tag::INT_ARRAY);
        QTest::newRow("LONG_ARRAY") << int(Tag::LONG_ARRAY);
        QTest::newRow("LIST") << int(Tag::LIST);
        QTest::newRow("COMPOUND") << int(Tag::COMPOUND);
    }
    void editCopiesNameAndValueByType()
    {
        QFETCH(int, type);
        auto* root = new TagCompound("root");
        Tag* tag = root->addChild(sample(type, "old", 0));
        const QString oldValue = valueText(tag);
        const QVector<QSharedPointer<Tag>> oldChildren = tag->children;
        NBTEditorTestHost host(root);
        Tag* dummy = sample(type, "new", 1);
        const QString newValue = valueText(dummy);
        QVERIFY(oldValue != newValue);

        host.undoState()->undoStack.push(new NBTEditTagCommand(host.undoState(), tag, dummy));
        QCOMPARE(tag->name, QByteArray("new"));
        const bool container = type == Tag::LIST || type == Tag::COMPOUND;
        QCOMPARE(valueText(tag), container ? oldValue : newValue);
        QCOMPARE(tag->children, oldChildren);
        QCOMPARE(host.mismatch(), QString());

        host.undoState()->undoStack.undo();
        QCOMPARE(tag->name, QByteArray("old"));
        QCOMPARE(valueText(tag), oldValue);
        QCOMPARE(tag->children, oldChildren);
    }

    void insertMarksTheWholeSubtreeNew()
    {
        Fixture f;
        auto* added = new TagCompound("added");
        added->addChild(new TagInt("i", 1));
        auto* inner = static_cast<TagList*>(added->addChild(new TagList("l")));
        inner->addChild(new TagByte("", 2));
        const QVector<Tag*> subtree{added, added->child(0), inner, inner->child(0)};
        QPointer<Tag> alive(added);

        f.stack().push(new NBTInsertTagCommand(f.state(), f.host.rootItem(), added));
        QCOMPARE(added->getRow(), 5);
        QCOMPARE(tagOf(f.host.rootItem()->child(5)), added);
        for (Tag* t : subtree)
            QCOMPARE(f.mark(t), quint8(2));
        IN_STEP(f);

        f.stack().undo();
        QCOMPARE(f.root()->childCount, 5);
        QVERIFY(alive); // held by the command while out of the tree
        for (Tag* t : subtree)
            QCOMPARE(f.mark(t), quint8(2));
        IN_STEP(f);

        f.stack().redo();
        QCOMPARE(added->getRow(), 5);
        for (Tag* t : subtree)
            QCOMPARE(f.mark(t), quint8(2));
        IN_STEP(f);

        // Undone, then dropped by a new push: the tag is freed, and its
        // marks leave with it.
        f.stack().undo();
        Tag* a = f.child("a");
        f.stack().push(new NBTEditTagCommand(f.state(), a, new TagString("a", "x")));
        QVERIFY(!alive);
        QCOMPARE(f.state()->tagStates.keys(), QList<Tag*>{a});
    }

    void insertIntoListsFollowsTheListType()
    {
        Fixture f;
        TagContainer* ints = f.container("ints");
        Tag* element = new TagInt("named", 4);
        f.stack().push(new NBTInsertTagCommand(f.state(), f.item(ints), element));
        QCOMPARE(element->parent, ints);
        QCOMPARE(element->name, QByteArray()); // list elements have no name
        QCOMPARE(ints->childCount, 4);
        IN_STEP(f);

        // A string into a list of ints: refused, and nothing else changes.
        QPointer<Tag> refused(new TagString("", "no"));
        f.stack().push(new NBTInsertTagCommand(f.state(), f.item(ints), refused));
        QCOMPARE(refused->parent, nullptr);
        QCOMPARE(ints->childCount, 4);
        QVERIFY(!f.state()->tagStates.contains(refused));
        IN_STEP(f);
        f.stack().undo();
        QCOMPARE(ints->childCount, 4);
        QCOMPARE(element->parent, ints);
        IN_STEP(f);

        // An empty list takes the type of its first element, and loses it
        // again with the undo.
        auto* single = static_cast<TagList*>(f.container("single"));
        f.stack().push(new NBTRemoveTagCommand(f.state(), f.item(single->child(0))));
        QCOMPARE(single->listType, Tag::UNDEFINED);
        f.stack().push(new NBTInsertTagCommand(f.state(), f.item(single), new TagString("", "s")));
        QCOMPARE(single->listType, Tag::STRING);
        IN_STEP(f);
        f.stack().undo();
        QCOMPARE(single->listType, Tag::UNDEFINED);
        IN_STEP(f);

        f.stack().clear();
        QVERIFY(!refused); // freed with its command
    }

    void removeLastListElementAndUndo()
    {
        Fixture f;
        auto* single = static_cast<TagList*>(f.container("single"));
        Tag* element = single->child(0);
        f.stack().push(new NBTRemoveTagCommand(f.state(), f.item(element)));
        QCOMPARE(single->childCount, 0);
        QCOMPARE(single->listType, Tag::UNDEFINED);
        QCOMPARE(element->parent, nullptr);
        IN_STEP(f);

        f.stack().undo();
        QCOMPARE(single->listType, Tag::LONG);
        QCOMPARE(single->child(0), element);
        IN_STEP(f);

        // A middle element returns to its own index.
        TagContainer* ints = f.container("ints");
        Tag* middle = ints->child(1);
        f.stack().push(new NBTRemoveTagCommand(f.state(), f.item(middle)));
        QCOMPARE(ints->childCount, 2);
        IN_STEP(f);
        f.stack().undo();
        QCOMPARE(ints->child(1), middle);
        IN_STEP(f);
    }

    void removeCompoundAndUndoRebuildsItsRows()
    {
        Fixture f;
        TagContainer* nested = f.container("nested");
        f.stack().push(new NBTRemoveTagCommand(f.state(), f.item(nested)));
        QCOMPARE(f.rootNames(), (QStringList{"ints", "a", "b", "single"}));
        QCOMPARE(f.item(nested), nullptr);
        IN_STEP(f);

        f.stack().undo();
        QCOMPARE(f.rootNames(), (QStringList{"ints", "nested", "a", "b", "single"}));
        QStandardItem* item = f.item(nested);
        QVERIFY(item);
        QCOMPARE(item->row(), 1);
        QCOMPARE(tagOf(item->child(0)), nested->child(0));
        QCOMPARE(tagOf(item->child(1)), nested->child(1));
        IN_STEP(f);
    }

    // Marks of a removed subtree come back with it, also across a save.
    void removedSubtreeKeepsItsMarks()
    {
        Fixture f;
        TagContainer* nested = f.container("nested");
        Tag* x = nested->child(0);
        f.stack().push(new NBTEditTagCommand(f.state(), x, new TagInt("x", 6)));
        f.stack().push(new NBTRemoveTagCommand(f.state(), f.item(nested)));
        QCOMPARE(f.mark(x), quint8(0)); // nothing out of the tree is marked
        f.stack().undo();
        QCOMPARE(f.mark(x), quint8(1));
        QCOMPARE(f.mark(nested), quint8(0));

        // Saved with the compound removed: bringing it back makes it new.
        f.stack().redo();
        f.state()->markClean();
        f.stack().undo();
        QCOMPARE(f.mark(nested), quint8(2));
        QCOMPARE(f.mark(x), quint8(2));
        f.stack().redo();
        QCOMPARE(f.mark(nested), quint8(0));
        QCOMPARE(f.mark(x), quint8(0));
        IN_STEP(f);
    }

    void deletingThreeRowsIsOneStep()
    {
        Fixture f;
        const QStringList before = f.rootNames();
        auto* group = new NBTGroupCommand();
        for (const char* name : {"ints", "a", "b"})
            group->commands.append(new NBTRemoveTagCommand(f.state(), f.item(f.child(name))));
        f.stack().push(group);
        QCOMPARE(f.stack().count(), 1);
        QCOMPARE(f.rootNames(), (QStringList{"nested", "single"}));
        IN_STEP(f);

        f.stack().undo();
        QCOMPARE(f.rootNames(), before);
        IN_STEP(f);
        f.stack().redo();
        f.stack().undo();
        QCOMPARE(f.rootNames(), before);
        IN_STEP(f);
    }

    // A compound and one of its children selected together: the child's
    // item is freed by the compound's removal before the child's command
    // runs. Either order gives a consistent tree and model.
    void removingAChildWithItsAncestor_data()
    {
        QTest::addColumn<bool>("ancestorFirst");
        QTest::newRow("ancestor first") << true;
        QTest::newRow("child first") << false;
    }
    void removingAChildWithItsAncestor()
    {
        QFETCH(bool, ancestorFirst);
        Fixture f;
        TagContainer* nested = f.container("nested");
        Tag* x = nested->child(0);
        auto* group = new NBTGroupCommand();
        auto* ancestor = new NBTRemoveTagCommand(f.state(), f.item(nested));
        auto* child = new NBTRemoveTagCommand(f.state(), f.item(x));
        group->commands = ancestorFirst ? QVector<QUndoCommand*>{ancestor, child}
                                        : QVector<QUndoCommand*>{child, ancestor};
        f.stack().push(group);
        QCOMPARE(f.rootNames(), (QStringList{"ints", "a", "b", "single"}));
        QCOMPARE(x->parent == nested, ancestorFirst); // its container item was gone
        IN_STEP(f);

        for (int round = 0; round < 2; ++round) {
            f.stack().undo();
            QCOMPARE(f.rootNames(), (QStringList{"ints", "nested", "a", "b", "single"}));
            QCOMPARE(nested->child(0), x);
            QCOMPARE(nested->childCount, 2);
            IN_STEP(f);
            f.stack().redo();
            IN_STEP(f);
        }
        f.stack().clear();
    }

    void topLevelRowIsNeverRemoved()
    {
        Fixture f;
        QPointer<Tag> root(f.root());
        f.stack().push(new NBTRemoveTagCommand(f.state(), f.host.rootItem()));
        QVERIFY(root);
        QCOMPARE(tagOf(f.host.rootItem()), root.data());
        IN_STEP(f);
        f.stack().undo();
        IN_STEP(f);
    }

    void moveExchangesNeighboursAndMarksBoth()
    {
        Fixture f;
        TagContainer* nested = f.container("nested");
        Tag* s = nested->child(1);
        Tag* added = new TagInt("n", 1);
        f.stack().push(new NBTInsertTagCommand(f.state(), f.item(nested), added));
        QCOMPARE(added->getRow(), 2);

        f.stack().push(new NBTMoveTagCommand(f.state(), f.item(nested), 2, 1));
        QCOMPARE(nested->child(1), added);
        QCOMPARE(nested->child(2), s);
        QCOMPARE(tagOf(f.item(nested)->child(1)), added); // the model shows the move
        QCOMPARE(f.mark(added), quint8(2));
        QCOMPARE(f.mark(s), quint8(1));
        IN_STEP(f);

        f.stack().undo();
        QCOMPARE(nested->child(1), s);
        QCOMPARE(nested->child(2), added);
        QCOMPARE(f.mark(added), quint8(2));
        QCOMPARE(f.mark(s), quint8(0));
        IN_STEP(f);

        // Down past an unchanged neighbour: both count as edited.
        TagContainer* ints = f.container("ints");
        Tag* first = ints->child(0);
        f.stack().push(new NBTMoveTagCommand(f.state(), f.item(ints), 0, 1));
        QCOMPARE(ints->child(1), first);
        QCOMPARE(f.mark(first), quint8(1));
        QCOMPARE(f.mark(ints->child(0)), quint8(1));
        IN_STEP(f);
    }

    // Commands whose container's item left the model (the container was
    // removed) change nothing, neither on redo nor on undo.
    void commandsWithoutContainerItemDoNothing()
    {
        Fixture f;
        TagContainer* nested = f.container("nested");
        Tag* x = nested->child(0);
        Tag* s = nested->child(1);
        QStandardItem* nestedItem = f.item(nested);
        std::unique_ptr<QUndoCommand> insert(new NBTInsertTagCommand(f.state(), nestedItem, new TagInt("n", 1)));
        std::unique_ptr<QUndoCommand> move(new NBTMoveTagCommand(f.state(), nestedItem, 0, 1));
        std::unique_ptr<QUndoCommand> remove(new NBTRemoveTagCommand(f.state(), f.item(x)));
        f.stack().push(new NBTRemoveTagCommand(f.state(), nestedItem));

        for (QUndoCommand* command : {insert.get(), move.get(), remove.get()}) {
            command->redo();
            command->undo();
            command->redo();
            QCOMPARE(nested->childCount, 2);
            QCOMPARE(nested->child(0), x);
            QCOMPARE(nested->child(1), s);
            QVERIFY(f.state()->tagStates.isEmpty());
            IN_STEP(f);
        }
        f.stack().undo();
        IN_STEP(f);
    }
};

VXL_TEST_MAIN(TestNBTUndoCommands)
#include "tst_nbtundocommands.moc"
