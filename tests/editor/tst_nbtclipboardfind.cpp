#include "testsupport.h"
#include "modalanswer.h"

#include "editor/nbtclipboarddata.h"
#include "editor/nbteditormodule.h"
#include "editor/nbtsortproxymodel.h"
#include "editor/nbtstyleupdater.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "scripting/extensionsmanager.h"
#include "services/appsettings.h"
#include "widgets/clipboardtext.h"
#include "widgets/custombutton.h"
#include "widgets/uiscale.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopedPointer>
#include <QStandardItemModel>

namespace {

NBTFileContext worldFile()
{
    NBTFileContext context;
    context.type = 4;
    context.path = QStringLiteral("level.dat");
    return context;
}

template <typename T>
T* add(Tag* container, T* tag)
{
    static_cast<TagContainer*>(container)->addChild(tag);
    return tag;
}

TagList* intList(const QByteArray& name, const QList<int>& values)
{
    auto* list = new TagList(name);
    for (int value : values)
        list->addChild(new TagInt(QByteArray(), value));
    return list;
}

QModelIndex rowOf(NBTEditorModule& module, Tag* tag)
{
    QStandardItem* item = findTagItem(module.model->invisibleRootItem(), tag);
    return item ? module.viewIndex(item->index()) : QModelIndex();
}

// Selects the rows of `tags` in the given order (the order the selection
// model then lists them in).
void selectTags(NBTEditorModule& module, const QList<Tag*>& tags)
{
    QItemSelectionModel* selection = module.nbtTreeView->selectionModel();
    selection->clearSelection();
    for (Tag* tag : tags)
        selection->select(rowOf(module, tag), QItemSelectionModel::Select);
}

QByteArray blobOf(const QString& text)
{
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray serialized(const Tag* tag)
{
    return NBTParser(false).serialize(tag);
}

QList<QByteArray> childNames(const Tag* container)
{
    QList<QByteArray> names;
    for (const QSharedPointer<Tag>& child : container->children)
        names.append(child->name);
    return names;
}

QList<int> intValues(const Tag* list)
{
    QList<int> values;
    for (const QSharedPointer<Tag>& child : list->children)
        values.append(child->type == Tag::INT ? static_cast<TagInt*>(child.data())->value : -999);
    return values;
}

bool showActive(QWidget& widget)
{
    widget.resize(900, 400);
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
}

// Named tag bytes (big-endian) with a one-byte-length name.
QByteArray named(char type, const QByteArray& name, const QByteArray& payload)
{
    QByteArray out;
    out.append(type);
    out.append(char(0));
    out.append(char(name.size()));
    return out + name + payload;
}

QByteArray int32(quint32 v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
    return out;
}

// A list nested `depth` lists deep, as a bare LIST payload.
QByteArray nestedListPayload(int depth)
{
    QByteArray payload;
    for (int i = 1; i < depth; ++i)
        payload += QByteArray("\x09", 1) + int32(1);
    payload += QByteArray("\x00", 1) + int32(0);
    return payload;
}

// A compound `depth` containers deep (itself included).
Tag* nestedCompound(int depth)
{
    auto* top = new TagCompound("deep");
    Tag* at = top;
    for (int i = 1; i < depth; ++i)
        at = add(at, new TagCompound("c"));
    return top;
}

QString hex(const QByteArray& blob)
{
    return QString::fromLatin1(blob.toHex());
}

} // namespace

class TestNBTClipboardFind : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setUiScaleFactors(1.0f, 1.0f);
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"),
                                          vxltest::makeTempDir(QStringLiteral("wd")));
        AppSettings::instance()->remove(QStringLiteral("app/extensions"));
        ExtensionsManager::instance()->loadExtensions();
        setClipboardWriteFailing(false);
        QVERIFY(setClipboardText(QString()));
    }

    void cleanup()
    {
        setClipboardWriteFailing(false);
    }

    // One tag, byte for byte; the root row copies the whole root compound.
    void copyText()
    {
        auto* root = new TagCompound("root");
        Tag* a = add(root, new TagInt("a", 5));
        add(root, new TagString("s", "text"));
        NBTEditorModule module(worldFile(), root);

        selectTags(module, {a});
        QVERIFY(module.copyAction->isEnabled());
        module.copyAction->trigger();
        QCOMPARE(clipboardText(), QStringLiteral("0a000103030001610000000500"));

        selectTags(module, {root});
        QVERIFY(module.copyAction->isEnabled());
        QVERIFY(!module.cutAction->isEnabled());
        module.copyAction->trigger();
        const QString text = clipboardText();
        QVERIFY(text.startsWith(QStringLiteral("0a00010a")));
        // Read as NBT the one-tag form is a compound holding the copied tag.
        QScopedPointer<TagCompound> holder(NBTParser(false).parse(blobOf(text)));
        QVERIFY(holder);
        QCOMPARE(holder->childCount, 1);
        QCOMPARE(serialized(holder->child(0)), serialized(root));

        // Cut does nothing to the root even when called directly.
        const int steps = module.undoStack()->count();
        module.cutAction_triggered();
        QCOMPARE(module.undoStack()->count(), steps);
        QCOMPARE(root->childCount, 2);
    }

    void pasteEnabling_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("root, one tag") << "root" << "0a000103030001610000000500" << true;
        QTest::newRow("root, set") << "root" << "0b000110" << true;
        QTest::newRow("compound, one tag") << "compound" << "0a000108" << true;
        QTest::newRow("compound, set") << "compound" << "0b000103" << true;
        QTest::newRow("compound, other head") << "compound" << "0c000103" << false;
        QTest::newRow("compound, upper case") << "compound" << "0A000103030001610000000500" << false;
        QTest::newRow("compound, empty") << "compound" << "" << false;
        QTest::newRow("compound, words") << "compound" << "hello" << false;
        QTest::newRow("int list, ints") << "intList" << "0b000103" << true;
        QTest::newRow("int list, one int") << "intList" << "0a000103030001610000000500" << true;
        QTest::newRow("int list, strings") << "intList" << "0b000108" << false;
        QTest::newRow("int list, mixed") << "intList" << "0b000110" << false;
        QTest::newRow("int list, upper case") << "intList" << "0B000103" << false;
        QTest::newRow("empty list, byte") << "emptyList" << "0a000101" << true;
        QTest::newRow("empty list, long array") << "emptyList" << "0b00010c" << true;
        QTest::newRow("empty list, list") << "emptyList" << "0a000109" << true;
        QTest::newRow("empty list, end") << "emptyList" << "0a000100" << false;
        QTest::newRow("empty list, 13") << "emptyList" << "0a00010d" << false;
        QTest::newRow("empty list, mixed") << "emptyList" << "0b000110" << false;
        QTest::newRow("empty list, no type") << "emptyList" << "0a0001" << false;
        QTest::newRow("int row") << "int" << "0a000103030001610000000500" << false;
    }

    void pasteEnabling()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        auto* root = new TagCompound("root");
        QHash<QString, Tag*> tags{{"root", root},
                                  {"compound", add(root, new TagCompound("c"))},
                                  {"intList", add(root, intList("ints", {1, 2}))},
                                  {"emptyList", add(root, new TagList("empty"))},
                                  {"int", add(root, new TagInt("i", 1))}};
        NBTEditorModule module(worldFile(), root);
        QVERIFY(setClipboardText(text));
        selectTags(module, {tags.value(target)});
        QCOMPARE(module.pasteAction->isEnabled(), enabled);
    }

    // Several rows or an open row editor: no Paste; the context menu lists
    // Paste between Cut and Delete only while it is enabled.
    void pasteEnablingSelectionAndMenu()
    {
        auto* root = new TagCompound("root");
        Tag* c = add(root, new TagCompound("c"));
        Tag* i = add(root, new TagInt("i", 1));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(showActive(module));
        QVERIFY(setClipboardText(QStringLiteral("0a000103030001610000000500")));

        selectTags(module, {c});
        QVERIFY(module.pasteAction->isEnabled());
        QStringList entries;
        const QPoint at = module.nbtTreeView->visualRect(rowOf(module, c)).center();
        vxltest::answerMenu(&module, &entries, QString());
        module.nbtTreeView_rightClicked(at);
        QCOMPARE(entries, (QStringList{"Copy", "Cut", "Paste", "Delete"}));

        selectTags(module, {c, i});
        QVERIFY(!module.pasteAction->isEnabled());
        entries.clear();
        vxltest::answerMenu(&module, &entries, QString());
        module.nbtTreeView_rightClicked(at);
        QCOMPARE(entries, (QStringList{"Copy", "Cut", "Delete"}));

        // The root compound takes it too; an open row editor disables Paste.
        selectTags(module, {root});
        QVERIFY(module.pasteAction->isEnabled());
        const QModelIndex row = rowOf(module, c);
        module.nbtTreeView->setCurrentIndex(row);
        QVERIFY(module.pasteAction->isEnabled());
        QTest::keyClick(module.nbtTreeView, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return module.nbtTreeView->indexWidget(row) != nullptr; }));
        module.nbtTreeView_selectionChanged();
        QVERIFY(!module.pasteAction->isEnabled());
    }

    // A BYTE and a SHORT: a compound takes them, a list never does.
    void mixedSet()
    {
        auto* root = new TagCompound("root");
        Tag* b = add(root, new TagByte("b", 1));
        Tag* s = add(root, new TagShort("s", 2));
        TagCompound* target = add(root, new TagCompound("target"));
        TagList* empty = add(root, new TagList("empty"));
        TagList* ints = add(root, intList("ints", {1}));
        NBTEditorModule module(worldFile(), root);

        selectTags(module, {b, s});
        module.copyAction->trigger();
        QVERIFY(clipboardText().startsWith(QStringLiteral("0b000110")));

        for (TagList* list : {empty, ints}) {
            selectTags(module, {list});
            QVERIFY(!module.pasteAction->isEnabled());
            const int childCount = list->childCount;
            module.pasteAction_triggered();
            QCOMPARE(list->childCount, childCount);
            QCOMPARE(module.undoStack()->count(), 0);
        }
        QCOMPARE(static_cast<TagList*>(empty)->listType, Tag::UNDEFINED);

        selectTags(module, {target});
        QVERIFY(module.pasteAction->isEnabled());
        module.pasteAction->trigger();
        QCOMPARE(module.undoStack()->count(), 1);
        QCOMPARE(childNames(target), (QList<QByteArray>{"s", "b"}));
        QCOMPARE(target->child(0)->type, int(Tag::SHORT));
        QCOMPARE(target->child(1)->type, int(Tag::BYTE));
    }

    // Two INTs into an empty list: unnamed, the second copied first, one
    // undo step; undo leaves an empty list of no type.
    void twoIntsIntoEmptyList()
    {
        auto* root = new TagCompound("root");
        Tag* x = add(root, new TagInt("x", 10));
        Tag* y = add(root, new TagInt("y", 20));
        auto* list = add(root, new TagList("list"));
        NBTEditorModule module(worldFile(), root);

        selectTags(module, {x, y});
        module.copyAction->trigger();
        QVERIFY(clipboardText().startsWith(QStringLiteral("0b000103")));

        selectTags(module, {list});
        QVERIFY(module.pasteAction->isEnabled());
        module.pasteAction->trigger();
        QCOMPARE(module.undoStack()->count(), 1);
        QCOMPARE(list->listType, Tag::INT);
        QCOMPARE(intValues(list), (QList<int>{20, 10}));
        QCOMPARE(childNames(list), (QList<QByteArray>{QByteArray(), QByteArray()}));
        QCOMPARE(module.model->itemFromIndex(module.sourceIndex(rowOf(module, list)))->rowCount(), 2);

        module.undoAction->trigger();
        QCOMPARE(list->childCount, 0);
        QCOMPARE(list->listType, Tag::UNDEFINED);
        QCOMPARE(module.model->itemFromIndex(module.sourceIndex(rowOf(module, list)))->rowCount(), 0);
    }

    // Paste reads the clipboard again: a text that no longer fits pastes
    // nothing even while the action is still enabled from before.
    void pasteChecksTheBody()
    {
        auto* root = new TagCompound("root");
        Tag* other = add(root, intList("other", {7}));
        auto* ints = add(root, intList("ints", {1, 2}));
        NBTEditorModule module(worldFile(), root);

        selectTags(module, {other});
        module.copyAction->trigger();
        const QString listText = clipboardText();
        QVERIFY(listText.startsWith(QStringLiteral("0a000109")));
        selectTags(module, {ints});
        QVERIFY(!module.pasteAction->isEnabled());

        QVERIFY(setClipboardText(QStringLiteral("0a000103030001610000000500")));
        selectTags(module, {ints});
        QVERIFY(module.pasteAction->isEnabled());
        QVERIFY(setClipboardText(listText));
        QVERIFY(module.pasteAction->isEnabled());
        module.pasteAction->trigger();
        QCOMPARE(intValues(ints), (QList<int>{1, 2}));
        QCOMPARE(module.undoStack()->count(), 0);
    }

    // No renaming on paste; names and strings that are not UTF-8 survive.
    void pasteKeepsNamesAndBytes()
    {
        const QByteArray oddName("n\xff\xfe\x80", 4);
        const QByteArray oddValue("\xc3\x28 \xed\xa0\x80", 6);
        auto* root = new TagCompound("root");
        Tag* a = add(root, new TagInt("a", 5));
        Tag* odd = add(root, new TagString(oddName, oddValue));
        auto* target = add(root, new TagCompound("target"));
        NBTEditorModule module(worldFile(), root);

        selectTags(module, {a});
        module.copyAction->trigger();
        selectTags(module, {root});
        module.pasteAction->trigger();
        QCOMPARE(root->childCount, 4);
        QCOMPARE(childNames(root).count("a"), 2);

        selectTags(module, {odd});
        module.copyAction->trigger();
        selectTags(module, {target});
        module.pasteAction->trigger();
        QCOMPARE(target->childCount, 1);
        QCOMPARE(target->child(0)->name, oddName);
        QCOMPARE(static_cast<TagString*>(target->child(0))->value, oddValue);
        QCOMPARE(module.undoStack()->count(), 2);
    }

    void cut()
    {
        auto* root = new TagCompound("root");
        Tag* a = add(root, new TagInt("a", 1));
        Tag* b = add(root, new TagString("b", "x"));
        add(root, new TagInt("keep", 3));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(setClipboardText(QStringLiteral("before")));

        // A clipboard that refuses the text: nothing goes.
        setClipboardWriteFailing(true);
        selectTags(module, {a, b});
        QVERIFY(module.cutAction->isEnabled());
        module.cutAction->trigger();
        QCOMPARE(root->childCount, 3);
        QCOMPARE(module.undoStack()->count(), 0);
        QCOMPARE(clipboardText(), QStringLiteral("before"));

        setClipboardWriteFailing(false);
        selectTags(module, {a, b});
        module.cutAction->trigger();
        QCOMPARE(childNames(root), (QList<QByteArray>{"keep"}));
        QCOMPARE(module.undoStack()->count(), 1);
        QVERIFY(clipboardText().startsWith(QStringLiteral("0b000110")));

        // What was cut pastes back whole.
        selectTags(module, {root});
        module.pasteAction->trigger();
        QCOMPARE(root->childCount, 3);
        module.undoAction->trigger();
        module.undoAction->trigger();
        QCOMPARE(childNames(root), (QList<QByteArray>{"a", "b", "keep"}));
    }

    // Text from outside the program: nothing is pasted, no undo step.
    void badText_data()
    {
        QTest::addColumn<QString>("text");
        const QByteArray head1("\x0a\x00\x01", 3);
        const QByteArray headN("\x0b\x00\x01", 3);
        QTest::newRow("garbage") << "0a0001zz--not hex at all";
        QTest::newRow("odd length") << "0a00010303000161000000050";
        QTest::newRow("truncated") << "0a0001030300";
        QTest::newRow("head only") << "0b000103";
        QTest::newRow("end tag") << hex(head1 + QByteArray("\x00\x00", 2));
        QTest::newRow("empty set") << hex(headN + QByteArray("\x03\x00", 2));
        QTest::newRow("huge int array")
            << hex(head1 + "\x0b" + named(0x0b, "a", int32(0x7fffffff) + int32(1) + int32(2)) + QByteArray(1, 0));
        QTest::newRow("huge list in set")
            << hex(headN + "\x09" + named(0x09, "a", QByteArray("\x04", 1) + int32(0x7fffffff) + int32(3)));
        QTest::newRow("huge string")
            << hex(head1 + "\x08" + named(0x08, "a", QByteArray("\xff\xff", 2) + "abc") + QByteArray(1, 0));
        QTest::newRow("too deep")
            << hex(head1 + "\x09" + named(0x09, "a", nestedListPayload(NBTParser::maxDepth + 20)) + QByteArray(1, 0));
        QTest::newRow("too deep in set")
            << hex(headN + "\x09" + named(0x09, "a", nestedListPayload(NBTParser::maxDepth + 20)) + QByteArray(1, 0));
        QTest::newRow("set missing end") << hex(headN + "\x03" + named(0x03, "a", int32(1)));
    }

    void badText()
    {
        QFETCH(QString, text);
        auto* root = new TagCompound("root");
        auto* list = add(root, new TagList("list"));
        NBTEditorModule module(worldFile(), root);
        const QByteArray before = serialized(root);
        QVERIFY(setClipboardText(text));
        for (Tag* target : {static_cast<Tag*>(root), static_cast<Tag*>(list)}) {
            selectTags(module, {target});
            module.pasteAction_triggered();
            QCOMPARE(module.undoStack()->count(), 0);
        }
        QCOMPARE(serialized(root), before);
    }

    // A set enters a list only when every tag has the list's type; a
    // compound takes it whole.
    void setOfOtherTypes()
    {
        const QString text = hex(QByteArray("\x0b\x00\x01\x03", 4) + named(0x03, "i", int32(4)) +
                                 named(0x08, "s", QByteArray("\x00\x02", 2) + "hi") + QByteArray(1, 0));
        auto* root = new TagCompound("root");
        auto* list = add(root, new TagList("list"));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(setClipboardText(text));

        selectTags(module, {list});
        QVERIFY(module.pasteAction->isEnabled()); // the head alone says INT
        module.pasteAction->trigger();
        QCOMPARE(list->childCount, 0);
        QCOMPARE(list->listType, Tag::UNDEFINED);
        QCOMPARE(module.undoStack()->count(), 0);

        selectTags(module, {root});
        module.pasteAction->trigger();
        QCOMPARE(module.undoStack()->count(), 1);
        QCOMPARE(childNames(root), (QList<QByteArray>{"list", "s", "i"}));
    }

    // A paste never makes the tree deeper than a file can hold.
    void pasteDepth()
    {
        QScopedPointer<Tag> deep(nestedCompound(NBTParser::maxDepth - 3));
        const QString text = NBTClipboardData::toText({deep.data()});
        QVERIFY(text.startsWith(QStringLiteral("0a00010a")));

        QScopedPointer<TagCompound> root(new TagCompound("root"));
        Tag* at = root.data();
        QCOMPARE(NBTClipboardData::tagsFor(text, at).size(), 1);
        for (int i = 0; i < 3; ++i)
            at = add(at, new TagCompound("c"));
        // Root plus three levels plus the pasted tree: over the limit.
        QVERIFY(NBTClipboardData::tagsFor(text, at).isEmpty());
        QCOMPARE(NBTClipboardData::tagsFor(text, at->parent).size(), 1);
    }

    // Find ---------------------------------------------------------------

    void findMatches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // names of the matched rows, each once
        QTest::newRow("digit") << "5" << QStringList{"fifteen", "name5", "[5]"};
        QTest::newRow("case") << "ab" << QStringList{"str"};
        QTest::newRow("list names never match") << "hidden" << QStringList{};
        QTest::newRow("float g6") << "f0.1" << QStringList{"f"};
        QTest::newRow("float full precision") << "0.1000000" << QStringList{};
        QTest::newRow("double g6") << "4.4e+20" << QStringList{"d"};
        QTest::newRow("label") << "lantern" << QStringList{"styled"};
        QTest::newRow("earlier label") << "torch" << QStringList{};
        QTest::newRow("array contents") << "\x01" << QStringList{};
    }

    void findMatches()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        auto* root = new TagCompound("root");
        add(root, new TagInt("fifteen", 15));
        add(root, new TagByte("name5", 0));
        add(root, new TagString("str", "xABy"));
        auto* list = add(root, new TagList("values"));
        list->addChild(new TagInt(QByteArray(), 1));
        list->addChild(new TagInt(QByteArray(), 5));
        list->child(0)->name = "hidden"; // a stray name on an element
        add(root, new TagFloat("f", 0.1f));
        add(root, new TagDouble("d", 4.4e20));
        Tag* labelled = add(root, new TagInt("styled", 0));
        auto* array = add(root, new TagByteArray("arr"));
        array->data = QByteArray("\x01\x02", 2);
        NBTEditorModule module(worldFile(), root);
        QVERIFY(QTest::qWaitFor([&] { return module.styleUpdater->requestId.isEmpty(); }, 30000));
        module.styleUpdater->styles.insert(labelled, {"LT-Torch", "C-#ffffff", "LT-Lantern"});
        module.findLineEdit->setText(text);

        QStringList seen;
        for (int i = 0; i <= found.size(); ++i) {
            module.findNextButton_clicked();
            const QModelIndex current = module.nbtTreeView->currentIndex();
            if (!current.isValid())
                break;
            Tag* tag = tagOf(current);
            const QString name = tag->parent && tag->parent->type == Tag::LIST
                                     ? QStringLiteral("[%1]").arg(static_cast<TagInt*>(tag)->value)
                                     : QString::fromUtf8(tag->name);
            seen.append(name);
        }
        if (found.isEmpty()) {
            QVERIFY(seen.isEmpty());
            return;
        }
        // Every match once, then round to the first again.
        QCOMPARE(seen.size(), found.size() + 1);
        QCOMPARE(seen.last(), seen.first());
        seen.removeLast();
        QStringList sortedSeen = seen;
        sortedSeen.sort();
        found.sort();
        QCOMPARE(sortedSeen, found);
    }

    // The order of visits: each row before its children; Find Previous
    // reverses siblings only; wrapping; collapsed rows; an empty text.
    void findOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("start"); // empty: no current row
        QTest::addColumn<QStringList>("visits");
        QTest::newRow("next, all rows") << "" << true << "" << QStringList{"A", "a1", "a2", "B", "A"};
        QTest::newRow("previous, all rows") << "" << false << "" << QStringList{"B", "A", "a2", "a1", "B"};
        QTest::newRow("next from a child") << "" << true << "a1" << QStringList{"a2", "B", "A"};
        QTest::newRow("previous from a child") << "" << false << "a2" << QStringList{"a1", "B"};
        QTest::newRow("next, wraps") << "a" << true << "a2" << QStringList{"A", "a1"};
        QTest::newRow("single match again") << "b" << true << "" << QStringList{"B", "B", "B"};
        QTest::newRow("single match from elsewhere") << "a2" << false << "B" << QStringList{"a2", "a2"};
        QTest::newRow("no match keeps current") << "zzz" << true << "a1" << QStringList{"a1"};
    }

    void findOrder()
    {
        QFETCH(QString, text);
        QFETCH(bool, forward);
        QFETCH(QString, start);
        QFETCH(QStringList, visits);
        auto* root = new TagCompound("root");
        TagCompound* A = add(root, new TagCompound("A"));
        add(A, new TagInt("a1", 0));
        add(A, new TagInt("a2", 0));
        add(root, new TagInt("B", 0));
        NBTEditorModule module(worldFile(), root);
        // Everything below the root collapsed: found rows come out anyway.
        module.nbtTreeView->collapseAll();
        module.nbtTreeView->expand(rowOf(module, root));
        if (!start.isEmpty()) {
            Tag* from = nullptr;
            for (Tag* t : {static_cast<Tag*>(A), A->child(0), A->child(1), root->child(1)})
                from = t->name == start.toUtf8() ? t : from;
            module.nbtTreeView->setCurrentIndex(rowOf(module, from));
        }
        module.findLineEdit->setText(text);
        QStringList seen;
        for (int i = 0; i < visits.size(); ++i) {
            forward ? module.findNextButton_clicked() : module.findPrevButton_clicked();
            const QModelIndex current = module.nbtTreeView->currentIndex();
            seen.append(current.isValid() ? QString::fromUtf8(tagOf(current)->name) : QString());
        }
        QCOMPARE(seen, visits);
        // The found row is also the selected one, so the edit actions follow it.
        QCOMPARE(module.nbtTreeView->selectionModel()->selectedIndexes(),
                 QModelIndexList{module.nbtTreeView->currentIndex()});
    }

    // The find button, Ctrl+F, Enter and Escape in the field.
    void findBar()
    {
        auto* root = new TagCompound("root");
        add(root, new TagInt("first", 1));
        Tag* target = add(root, new TagInt("target", 2));
        NBTEditorModule module(worldFile(), root);
        QVERIFY(showActive(module));
        const QList<QWidget*> bar{module.findLineEdit, module.findNextButton, module.findPrevButton,
                                  module.findSeparator};
        for (QWidget* widget : bar)
            QVERIFY(!widget->isVisible());

        QTest::mouseClick(module.findButton, Qt::LeftButton);
        for (QWidget* widget : bar)
            QVERIFY(widget->isVisible());
        QVERIFY(module.findButton->isChecked());
        QCOMPARE(module.findButton->property("checked").toString(), QStringLiteral("true"));
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == module.findLineEdit; }));

        QTest::mouseClick(module.findButton, Qt::LeftButton);
        for (QWidget* widget : bar)
            QVERIFY(!widget->isVisible());
        QVERIFY(!module.findButton->isChecked());
        QCOMPARE(module.findButton->property("checked").toString(), QStringLiteral("false"));

        module.nbtTreeView->setFocus();
        QTest::keyClick(module.nbtTreeView, Qt::Key_F, Qt::ControlModifier);
        for (QWidget* widget : bar)
            QVERIFY(widget->isVisible());
        QVERIFY(module.findButton->isChecked());
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == module.findLineEdit; }));

        QTest::keyClicks(module.findLineEdit, QStringLiteral("TARG"));
        QTest::keyClick(module.findLineEdit, Qt::Key_Return);
        QCOMPARE(module.nbtTreeView->currentIndex(), rowOf(module, target));

        // Escape closes the bar and the tree has the keys again.
        QTest::keyClick(module.findLineEdit, Qt::Key_Escape);
        for (QWidget* widget : bar)
            QVERIFY(!widget->isVisible());
        QVERIFY(!module.findButton->isChecked());
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == module.nbtTreeView; }));
    }
};

VXL_TEST_MAIN(TestNBTClipboardFind)
#include "tst_nbtclipboardfind.moc"
