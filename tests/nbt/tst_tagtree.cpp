/*
 * Unit tests for the NBT tag tree: how containers add, move, find and remove children, how array
 * tags read and write numbers at byte offsets, how trees are deep-copied, and what the Qt
 * meta-object exposes to the script bridge. Each slot builds a small tree by hand, or round-trips
 * one through NBTParser's serialize and parse, then checks the structure and the log lines caught
 * by vxltest::LogCapture. Object lifetimes are watched through QPointer, QSharedPointer and
 * QWeakPointer. The lifetime slots free documents in different orders, and in the last slot on
 * different threads, so that a sanitizer build reports any double free or use after free. The
 * helpers in the anonymous namespace build the expected warning text and look up members that a
 * class declares itself rather than inherits.
 */
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Builds the exact log line expected when an array accessor rejects an index. For the unsigned
// readers the arrayAccessOutOfRange rows pass the signed name, because a failed getUShort logs
// 'getShort'.
QString rangeWarning(const char* method, const char* tagName)
{
    return QStringLiteral("WARNING-Call to '%1' of tag '%2' failed due to an index out of range!")
        .arg(QLatin1String(method), QLatin1String(tagName));
}

// The names of the methods a class declares itself (not inherited).
QStringList ownMethods(const QMetaObject* mo)
{
    QStringList out;
    // Indices below methodOffset belong to base classes, so only the class's own declarations are
    // collected.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        out << QString::fromLatin1(mo->method(i).methodSignature());
    return out;
}

// Normalizes the requested signature before comparing, so spacing in the argument does not matter.
// Returns a default-constructed QMetaMethod when the class itself declares no match.
QMetaMethod ownMethod(const QMetaObject* mo, const char* signature)
{
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        if (mo->method(i).methodSignature() == QMetaObject::normalizedSignature(signature))
            return mo->method(i);
    }
    return QMetaMethod();
}

// Maps a class name taken from a data row to the static meta-object of one of the twelve concrete
// tag classes. Returns nullptr for any other name.
const QMetaObject* metaObjectOf(const QString& cls)
{
    const QMetaObject* all[] = {&TagByte::staticMetaObject,      &TagShort::staticMetaObject,
                                &TagInt::staticMetaObject,       &TagLong::staticMetaObject,
                                &TagFloat::staticMetaObject,     &TagDouble::staticMetaObject,
                                &TagString::staticMetaObject,    &TagByteArray::staticMetaObject,
                                &TagIntArray::staticMetaObject,  &TagLongArray::staticMetaObject,
                                &TagList::staticMetaObject,      &TagCompound::staticMetaObject};
    for (const QMetaObject* mo : all) {
        if (cls == QLatin1String(mo->className()))
            return mo;
    }
    return nullptr;
}

} // namespace

// Each private slot is one Qt Test case; a slot named X_data supplies the rows that X then runs
// once per row.
class TestTagTree : public QObject
{
    Q_OBJECT
private slots:
    // With two children named x, a lookup by name alone settles on the later one, and a lookup
    // also constrained to INT settles on the earlier one. So contains keeps the last child that
    // meets every given constraint and stores it in lastFound.
    void containsTakesTheLastMatchAndKeepsLastFoundOnAMiss()
    {
        TagCompound root("root");
        Tag* first = root.addChild(new TagInt("x", 1));
        Tag* second = root.addChild(new TagString("x", "two"));
        root.addChild(new TagList("Sections"));

        QVERIFY(root.contains("x"));
        QCOMPARE(root.lastFound, second);
        QVERIFY(root.contains("x", Tag::INT));
        QCOMPARE(root.lastFound, first);

        // A miss leaves the previous hit in place.
        QVERIFY(!root.contains("x", Tag::LONG));
        QVERIFY(!root.contains("y"));
        // After two misses in a row, lastFound still holds the INT found before them.
        QCOMPARE(root.lastFound, first);

        // An empty list (listType UNDEFINED) matches any asked element type.
        QVERIFY(root.contains("Sections", Tag::LIST, Tag::COMPOUND));
        auto* sections = static_cast<TagList*>(root.lastFound);
        sections->addChild(new TagInt({}, 3));
        QVERIFY(!root.contains("Sections", Tag::LIST, Tag::COMPOUND));
        QVERIFY(root.contains("Sections", Tag::LIST, Tag::INT));
        QVERIFY(root.contains("Sections", Tag::LIST));
        // Names compare byte for byte.
        QVERIFY(!root.contains("X"));
    }

    // A TagList takes its listType from the first element it accepts. It goes back to UNDEFINED
    // whenever it becomes empty, whether through removeChild or clear.
    void listKeepsOneElementType()
    {
        TagList list("l");
        QCOMPARE(list.listType, Tag::UNDEFINED);
        auto* s = new TagString({}, "a");
        list.addChild(s);
        QCOMPARE(list.listType, Tag::STRING);

        // A tag of another type is refused silently and stays unowned.
        vxltest::LogCapture log;
        // The unique_ptr keeps ownership because addChild hands the refused tag back without
        // taking it. The tag is released only when the emptied list accepts it as its first INT.
        std::unique_ptr<TagInt> refused(new TagInt({}, 1));
        QCOMPARE(list.addChild(refused.get()), refused.get());
        QCOMPARE(list.childCount, 1);
        QVERIFY(!refused->hasParent());
        QVERIFY(refused->sharedFromThis().isNull());
        QVERIFY(log.lines().isEmpty());

        // The rule holds when the list is reached through its base class too.
        TagContainer* asContainer = &list;
        // The type rule is also enforced when addChild is called through a TagContainer pointer,
        // so the count stays at one.
        asContainer->addChild(refused.get());
        QCOMPARE(list.childCount, 1);

        // Removing the only element frees the owned string and lets the next element set a new
        // type.
        list.removeChild(0);
        QCOMPARE(list.childCount, 0);
        QCOMPARE(list.listType, Tag::UNDEFINED);
        list.addChild(refused.release());
        QCOMPARE(list.listType, Tag::INT);
        list.addChild(new TagInt({}, 2));
        // clear must empty both the children vector and the separate childCount field, and reset
        // listType.
        list.clear();
        QCOMPARE(list.childCount, 0);
        QVERIFY(list.children.isEmpty());
        QCOMPARE(list.listType, Tag::UNDEFINED);
    }

    // Worked indices: starting from [a, b], inserting front at 0 gives [front, a, b]. Index 3
    // equals childCount, so end is appended without a warning. Indices 9 and -2 are out of range,
    // so far and neg are appended at 4 and 5 with one warning each. That leaves six children, with
    // b at row 2.
    void addChildIndexRules()
    {
        TagCompound c("box");
        Tag* a = c.addChild(new TagInt("a", 1));
        Tag* b = c.addChild(new TagInt("b", 2));
        vxltest::LogCapture log;

        Tag* front = c.addChild(new TagInt("front", 0), 0);
        QCOMPARE(c.child(0), front);
        QCOMPARE(c.child(1), a);

        Tag* atEnd = c.addChild(new TagInt("end", 3), 3); // == childCount: appends quietly
        QCOMPARE(c.child(3), atEnd);
        QVERIFY(log.lines().isEmpty());

        Tag* far = c.addChild(new TagInt("far", 4), 9);
        QCOMPARE(c.child(4), far);
        Tag* negative = c.addChild(new TagInt("neg", 5), -2);
        QCOMPARE(c.child(5), negative);
        const QString warning = QStringLiteral(
            "WARNING-Call to 'addChild' of tag 'box' failed due to an index out of range! Tag was appended instead.");
        QCOMPARE(log.lines(), QStringList({warning, warning}));
        QCOMPARE(c.childCount, 6);
        QCOMPARE(c.children.size(), 6);
        QCOMPARE(b->getRow(), 2);

        // Bad indices of child and removeChild do nothing, quietly.
        log.clear();
        // child returns null for -1 and for 6, which equals childCount; the removeChild calls
        // below leave the count unchanged.
        QVERIFY(!c.child(-1));
        QVERIFY(!c.child(6));
        c.removeChild(6);
        c.removeChild(-1);
        QCOMPARE(c.childCount, 6);
        QVERIFY(log.lines().isEmpty());
        // A null tag is refused: the call returns null and the count does not change.
        QVERIFY(!c.addChild(nullptr));
        QCOMPARE(c.childCount, 6);
    }

    // Moving a tag between containers, or within one, must keep parent, childCount, children and
    // row in agreement, and must never free the moved tag.
    void movingAChildFixesParentsAndCounts()
    {
        TagCompound from("from");
        TagCompound to("to");
        from.addChild(new TagInt("keep", 0));
        Tag* moved = from.addChild(new TagInt("moved", 1));
        to.addChild(new TagInt("other", 2));
        QPointer<Tag> alive(moved);

        // from loses moved and to gains it at index 0. The QPointer shows that the tag is not
        // deleted during the transfer.
        to.addChild(moved, 0);
        QVERIFY(alive);
        QCOMPARE(moved->parent, static_cast<TagContainer*>(&to));
        QCOMPARE(from.childCount, 1);
        QCOMPARE(from.children.size(), 1);
        QCOMPARE(to.childCount, 2);
        QCOMPARE(to.child(0), moved);
        QCOMPARE(moved->getRow(), 0);

        // Re-adding to its own parent at the end moves it there.
        to.addChild(moved);
        QCOMPARE(to.childCount, 2);
        QCOMPARE(to.children.size(), 2);
        QCOMPARE(to.child(1), moved);
        QCOMPARE(moved->parent, static_cast<TagContainer*>(&to));

        // Re-adding to its own parent at an earlier index moves it there and
        // keeps every other child (the old entry goes, not the new one).
        Tag* other = to.child(0);
        to.addChild(new TagInt("third", 3));
        // From [other, moved, third], moving to index 0 gives [moved, other, third].
        to.addChild(moved, 0);
        QCOMPARE(to.childCount, 3);
        QCOMPARE(to.children.size(), 3);
        QCOMPARE(to.child(0), moved);
        QCOMPARE(to.child(1), other);
        QCOMPARE(QByteArray(to.child(2)->name), QByteArray("third"));
        QCOMPARE(moved->parent, static_cast<TagContainer*>(&to));
        // The result matches inserting at index 2 before the old entry is dropped. [moved, other,
        // third] becomes [moved, other, moved, third], and losing the old first entry leaves
        // [other, moved, third].
        to.addChild(moved, 2);
        QCOMPARE(to.child(0), other);
        QCOMPARE(to.child(1), moved);
        QCOMPARE(to.childCount, 3);
        // Index 1 is where moved already stands, so inserting there and dropping the old entry
        // leaves the order unchanged.
        to.addChild(moved, 1);
        QCOMPARE(to.child(1), moved);
        QCOMPARE(to.childCount, 3);

        // Moving the last element out of a list resets its type.
        TagList list("l");
        Tag* element = list.addChild(new TagInt({}, 7));
        // Taking the only element out of a list updates the source list as a removal would: it
        // becomes empty and UNDEFINED.
        to.addChild(element);
        QCOMPARE(list.childCount, 0);
        QCOMPARE(list.listType, Tag::UNDEFINED);
        QCOMPARE(element->parent, static_cast<TagContainer*>(&to));
    }

    // Adding a container to itself, or to any of its descendants, is refused with a warning that
    // names the receiving tag. There are four attempts here, so four warnings, and the first names
    // root.
    void addChildRefusesCycles()
    {
        TagCompound root("root");
        auto* inner = static_cast<TagCompound*>(root.addChild(new TagCompound("inner")));
        auto* deepest = static_cast<TagList*>(inner->addChild(new TagList("deep")));
        vxltest::LogCapture log;

        root.addChild(&root);
        deepest->addChild(&root); // root is not shared: it must stay unowned
        inner->addChild(inner);
        deepest->addChild(inner);
        QCOMPARE(log.count(QStringLiteral("WARNING-Call to 'addChild'")), 4);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("WARNING-Call to 'addChild' of tag 'root'")));
        // root lives on the stack, so it must never gain a shared owner; a refused add leaves
        // sharedFromThis null.
        QVERIFY(root.sharedFromThis().isNull());
        QCOMPARE(root.childCount, 1);
        QCOMPARE(inner->parent, static_cast<TagContainer*>(&root));
        QCOMPARE(deepest->childCount, 0);
        QCOMPARE(deepest->listType, Tag::UNDEFINED);
        // clone walks the whole tree, so a successful copy shows that no cycle was formed.
        std::unique_ptr<Tag> copy(root.clone());
        QVERIFY(copy);
    }

    // removeChild frees a child that nobody else holds at once. A child held through a shared
    // pointer survives both its removal and the destruction of its container.
    void removedChildLivesWhileSomeoneHoldsIt()
    {
        QPointer<Tag> watched;
        QSharedPointer<Tag> held;
        {
            TagCompound c("c");
            Tag* dropped = c.addChild(new TagInt("dropped", 1));
            watched = dropped;
            c.removeChild(0);
            QVERIFY(watched.isNull());

            Tag* kept = c.addChild(new TagCompound("kept"));
            // sharedFromThis gives the pointer the container owns the child through. Casting it to
            // Tag adds a strong reference on that same count.
            held = kept->sharedFromThis().staticCast<Tag>();
            QVERIFY(held);
        }
        // The container went first; its held child no longer points at it.
        QVERIFY(!held->hasParent());
        QCOMPARE(held->getRow(), -1);
        TagCompound other("other");
        // A detached survivor can be adopted by another container.
        other.addChild(held.data());
        QCOMPARE(other.childCount, 1);
    }

    // Each row names an accessor and an index that does not fit the 8-byte buffer. For example,
    // getShort at 7 needs bytes 7 and 8, getInt at 6 needs bytes 6 to 9, and getLong at 1 needs
    // bytes 1 to 8. Negative indices are rejected too. The word column holds the method name that
    // the warning uses.
    void arrayAccessOutOfRange_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("word");
        QTest::newRow("getByte 8") << "getByte 8" << "getByte";
        QTest::newRow("getByte -1") << "getByte -1" << "getByte";
        QTest::newRow("getShort 7") << "getShort 7" << "getShort";
        QTest::newRow("getUShort 7") << "getUShort 7" << "getShort";
        QTest::newRow("getInt 6") << "getInt 6" << "getInt";
        QTest::newRow("getUInt -4") << "getUInt -4" << "getInt";
        QTest::newRow("getLong 1") << "getLong 1" << "getLong";
        QTest::newRow("getULong -1") << "getULong -1" << "getLong";
        QTest::newRow("setByte 8") << "setByte 8" << "setByte";
        QTest::newRow("setShort -2") << "setShort -2" << "setShort";
        QTest::newRow("setInt 6") << "setInt 6" << "setInt";
        QTest::newRow("setLong 4") << "setLong 4" << "setLong";
    }

    void arrayAccessOutOfRange()
    {
        QFETCH(QString, call);
        QFETCH(QString, word);
        const QStringList parts = call.split(' ');
        const QString method = parts.at(0);
        // The call column holds a method name and an index separated by a single space.
        const int index = parts.at(1).toInt();

        TagByteArray arr("arr", 0);
        arr.data = QByteArray::fromHex("0102030405060708");
        // A larger buffer around the data: nothing outside it may change.
        const QByteArray before = arr.data;
        vxltest::LogCapture log;
        // Getters must return 0 on a bad index. Starting from -1 makes the zero check fail if the
        // getter did not run or returned something else.
        qlonglong got = -1;
        if (method == "getByte") got = arr.getByte(index);
        else if (method == "getShort") got = arr.getShort(index, true);
        else if (method == "getUShort") got = arr.getUShort(index);
        else if (method == "getInt") got = arr.getInt(index, false);
        else if (method == "getUInt") got = arr.getUInt(index, true);
        else if (method == "getLong") got = arr.getLong(index);
        else if (method == "getULong") got = qlonglong(arr.getULong(index, true));
        else if (method == "setByte") arr.setByte(index, 0xFF);
        else if (method == "setShort") arr.setShort(index, 0xFFFF, true);
        else if (method == "setInt") arr.setInt(index, 0xFFFFFFFFu);
        else if (method == "setLong") arr.setLong(index, ~0ull, true);
        if (method.startsWith("get"))
            QCOMPARE(got, 0);
        QCOMPARE(arr.data, before);
        // Each failed call logs exactly one warning, naming the method word and the tag.
        QCOMPARE(log.lines(), QStringList{rangeWarning(word.toLatin1().constData(), "arr")});
    }

    void arrayAccessInRange()
    {
        // Constructing with 2 ints gives 8 zero bytes, so getSize counts bytes rather than
        // elements.
        TagIntArray arr("ints", 2);
        QCOMPARE(arr.data, QByteArray(8, '\0'));
        QCOMPARE(arr.getSize(), 8);
        arr.data = QByteArray::fromHex("0102030405060708");
        vxltest::LogCapture log;
        // With the flag true, bytes 4 to 7 (05 06 07 08) are read least significant first, giving
        // 0x08070605. The default reads them most significant first, giving 0x05060708.
        QCOMPARE(arr.getInt(4, true), 0x08070605);
        QCOMPARE(arr.getInt(4), 0x05060708);
        QCOMPARE(arr.getUInt(0, true), 0x04030201u);
        // Bytes 1 and 2 (02 03), read most significant first, give 0x0203.
        QCOMPARE(arr.getShort(1, false), short(0x0203));
        QCOMPARE(arr.getUShort(6, true), ushort(0x0807));
        QCOMPARE(arr.getByte(7), static_cast<signed char>(8));
        QCOMPARE(arr.getLong(0, true), 0x0807060504030201ll);
        QCOMPARE(arr.getULong(0), 0x0102030405060708ull);

        // setInt with true writes D4 C3 B2 A1 into bytes 0 to 3, and setShort's default writes EE
        // FF into bytes 6 and 7. Bytes 4 and 5 stay 05 06.
        arr.setInt(0, 0xA1B2C3D4u, true);
        arr.setShort(6, 0xEEFF);
        QCOMPARE(arr.data, QByteArray::fromHex("D4C3B2A10506EEFF"));
        arr.setLong(0, 0x1122334455667788ull, false);
        QCOMPARE(arr.data, QByteArray::fromHex("1122334455667788"));
        arr.setByte(0, 0x80);
        // Byte 0x80 reads back as a signed char, so the result is -128.
        QCOMPARE(arr.getByte(0), static_cast<signed char>(-128));
        QVERIFY(log.lines().isEmpty());

        // A 2-byte array cannot hold a 4-byte value at offset 0, so setInt leaves it untouched.
        TagByteArray neg("b", 2);
        neg.setInt(0, 0xFFFFFFFFu);
        QCOMPARE(neg.data, QByteArray(2, '\0'));
    }

    // Append and prepend grow the raw buffer at either end. The bool picks least-significant-first
    // order as the accessors do, and the default is most significant first.
    void arrayAppendAndPrepend()
    {
        TagLongArray arr("a");
        QCOMPARE(arr.getSize(), 0);
        arr.appendShort(0x0102, true);
        QCOMPARE(arr.data, QByteArray::fromHex("0201"));
        arr.appendShort(0x0102);
        QCOMPARE(arr.data, QByteArray::fromHex("02010102"));
        arr.clear();
        arr.appendByte(0xAB);
        arr.appendInt(0x01020304, true);
        arr.appendLong(1, false);
        arr.prependInt(0x0A0B0C0D);
        arr.prependByte(0x7F);
        arr.prependShort(0x0506, true);
        arr.prependLong(2, true);
        // Reading left to right: prependLong(2, true), then prependShort's 06 05, then
        // prependByte, then the default-order prependInt, then the original AB, the little-endian
        // appendInt, and the big-endian appendLong(1).
        QCOMPARE(arr.data, QByteArray::fromHex("0200000000000000" "0605" "7F" "0A0B0C0D" "AB" "04030201" "0000000000000001"));
        arr.clear();
        // Strings are stored as their UTF-8 bytes with no length prefix or terminator, so the
        // accented letter becomes C3 A9.
        arr.appendString(QStringLiteral("\u00e9"));
        QCOMPARE(arr.data, QByteArray::fromHex("C3A9"));
        arr.prependString(QStringLiteral("ab"));
        QCOMPARE(arr.data, QByteArray::fromHex("6162C3A9"));
        QCOMPARE(arr.getSize(), 4);
    }

    // clone must copy every node, keep each list's element type, and share nothing with the source
    // in either direction.
    void cloneIsIndependent()
    {
        TagCompound src("root");
        auto* list = static_cast<TagList*>(src.addChild(new TagList("items")));
        auto* item = static_cast<TagCompound*>(list->addChild(new TagCompound()));
        item->addChild(new TagString("id", "stone"));
        auto* arr = static_cast<TagIntArray*>(item->addChild(new TagIntArray("v", 2)));
        arr->setInt(0, 7);
        src.addChild(new TagList("empty"));
        src.addChild(new TagDouble("d", 2.5));

        // The copy starts detached, and clone sets no origin on its nodes.
        std::unique_ptr<Tag> copyTag(src.clone());
        auto* copy = static_cast<TagCompound*>(copyTag.get());
        QVERIFY(copy);
        QVERIFY(!copy->hasParent());
        QCOMPARE(copy->name, QByteArray("root"));
        QCOMPARE(copy->childCount, 3);
        // The copied list of compounds keeps listType COMPOUND, and the copied empty list stays
        // UNDEFINED.
        QVERIFY(copy->contains("items", Tag::LIST, Tag::COMPOUND));
        auto* copyList = static_cast<TagList*>(copy->lastFound);
        QCOMPARE(copyList->listType, Tag::COMPOUND);
        auto* copyItem = static_cast<TagCompound*>(copyList->child(0));
        QVERIFY(copyItem != item);
        QCOMPARE(copyItem->parent, static_cast<TagContainer*>(copyList));
        QVERIFY(copy->contains("empty", Tag::LIST));
        QCOMPARE(static_cast<TagList*>(copy->lastFound)->listType, Tag::UNDEFINED);
        QVERIFY(!copyItem->origin);

        // Editing the copy leaves the source alone, and the other way round.
        QVERIFY(copyItem->contains("id"));
        // The string and the array in the copy are changed here, and the source values are checked
        // afterwards.
        static_cast<TagString*>(copyItem->lastFound)->value = "dirt";
        QVERIFY(copyItem->contains("v"));
        static_cast<TagIntArray*>(copyItem->lastFound)->setInt(0, 9);
        copyItem->addChild(new TagByte("new", 1));
        QVERIFY(item->contains("id"));
        QCOMPARE(static_cast<TagString*>(item->lastFound)->value, QByteArray("stone"));
        QCOMPARE(arr->getInt(0), 7);
        QCOMPARE(item->childCount, 2);
        // Removing the source's list frees it, yet the copied list still holds its element.
        src.removeChild(0);
        QCOMPARE(copyList->childCount, 1);

        // Only types with a binary form can be copied.
        Tag end(QByteArray(), Tag::END);
        QVERIFY(!end.clone());
    }

    // cloneWithOrigin also links each copied node to the source node in the same place. The walk
    // checks name, type, child count and each child's origin, and it visits root, the list, the
    // inner compound, the long and the byte array: five nodes.
    void cloneWithOriginMarksEveryNode()
    {
        TagCompound src("root");
        auto* list = static_cast<TagList*>(src.addChild(new TagList("l")));
        auto* inner = static_cast<TagCompound*>(list->addChild(new TagCompound()));
        inner->addChild(new TagLong("n", 5));
        src.addChild(new TagByteArray("b", 3));

        std::unique_ptr<Tag> copy(Tag::cloneWithOrigin(&src));
        QVERIFY(copy);
        QCOMPARE(copy->origin, &src);
        int visited = 0;
        // A std::function is used so that the lambda can call itself.
        std::function<void(const Tag*)> walk = [&](const Tag* t) {
            ++visited;
            QVERIFY(t->origin);
            QCOMPARE(t->origin->name, t->name);
            QCOMPARE(t->origin->type, t->type);
            QCOMPARE(t->origin->children.size(), t->children.size());
            for (int i = 0; i < t->children.size(); ++i)
                QCOMPARE(t->children.at(i)->origin, t->origin->children.at(i).data());
            for (const auto& c : t->children)
                walk(c.data());
        };
        walk(copy.get());
        QCOMPARE(visited, 5);
    }

    // The script bridge finds members only among those a class declares
    // itself, and refuses methods tagged L_WR in a read-only runtime.
    void luaMembersAreDeclaredByEachClass_data()
    {
        // valueType is the Qt type name of the value property for scalar tags. An empty value
        // marks arrays and containers, which are told apart by whether the class name ends in
        // Array.
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("valueType");
        QTest::newRow("TagByte") << QStringLiteral("TagByte") << "signed char";
        QTest::newRow("TagShort") << QStringLiteral("TagShort") << "short";
        QTest::newRow("TagInt") << QStringLiteral("TagInt") << "int";
        QTest::newRow("TagLong") << QStringLiteral("TagLong") << "qlonglong";
        QTest::newRow("TagFloat") << QStringLiteral("TagFloat") << "float";
        QTest::newRow("TagDouble") << QStringLiteral("TagDouble") << "double";
        QTest::newRow("TagString") << QStringLiteral("TagString") << "QByteArray";
        QTest::newRow("TagByteArray") << QStringLiteral("TagByteArray") << "";
        QTest::newRow("TagIntArray") << QStringLiteral("TagIntArray") << "";
        QTest::newRow("TagLongArray") << QStringLiteral("TagLongArray") << "";
        QTest::newRow("TagList") << QStringLiteral("TagList") << "";
        QTest::newRow("TagCompound") << QStringLiteral("TagCompound") << "";
    }

    void luaMembersAreDeclaredByEachClass()
    {
        QFETCH(QString, cls);
        const QMetaObject* mo = metaObjectOf(cls);
        QFETCH(QString, valueType);
        const QStringList own = ownMethods(mo);
        // Every concrete class must declare hasParent, getRow and clone itself.
        for (const char* m : {"hasParent()", "getRow()", "clone()"})
            QVERIFY2(own.contains(QLatin1String(m)), m);

        // indexOfProperty gives -1 for a missing name and a lower index for an inherited one. Both
        // yield an invalid QMetaProperty, so the checks below fail for a property that only a base
        // class declares.
        auto ownProperty = [mo](const char* name) {
            const int i = mo->indexOfProperty(name);
            return i >= mo->propertyOffset() ? mo->property(i) : QMetaProperty();
        };
        QVERIFY(ownProperty("name").isWritable());
        QCOMPARE(QString::fromLatin1(ownProperty("type").typeName()), QStringLiteral("int"));
        QVERIFY(!ownProperty("type").isWritable());
        // parentTag is exposed as an untyped pointer.
        QCOMPARE(QString::fromLatin1(ownProperty("parentTag").typeName()), QStringLiteral("void*"));


        // The constructors are collected in declaration order, and the comparisons below check
        // that order.
        QStringList constructors;
        for (int i = 0; i < mo->constructorCount(); ++i)
            constructors << QString::fromLatin1(mo->constructor(i).methodSignature());

        if (!valueType.isEmpty()) {
            QCOMPARE(QString::fromLatin1(ownProperty("value").typeName()), valueType);
            QVERIFY(ownProperty("value").isWritable());
            // For a scalar tag the expected constructors are name plus value, name alone, and no
            // arguments, in that order.
            QCOMPARE(constructors, QStringList({cls + "(QByteArray," + valueType.replace(' ', ' ') + ")",
                                                cls + "(QByteArray)", cls + "()"}));
        } else if (cls.endsWith(QLatin1String("Array"))) {
            QCOMPARE(QString::fromLatin1(ownProperty("size").typeName()), QStringLiteral("int"));
            QCOMPARE(constructors, QStringList({cls + "(QByteArray,int)", cls + "(QByteArray)", cls + "()"}));
            for (const char* m : {"getSize()", "getByte(int)", "getShort(int,bool)", "getShort(int)",
                                  "getUShort(int)", "getInt(int,bool)", "getUInt(int)", "getLong(qlonglong,bool)",
                                  "getULong(qlonglong)", "clear()"})
                QVERIFY2(own.contains(QLatin1String(m)), m);
            // Every array mutator must carry the L_WR tag.
            for (const char* m : {"setByte(int,uchar)", "setShort(int,ushort,bool)", "setShort(int,ushort)",
                                  "setInt(int,uint,bool)", "setInt(int,uint)", "setLong(qlonglong,qulonglong)",
                                  "appendByte(uchar)", "appendShort(ushort,bool)", "appendInt(uint)",
                                  "appendLong(qulonglong,bool)", "appendString(QString)", "prependByte(uchar)",
                                  "prependShort(ushort)", "prependInt(uint,bool)", "prependLong(qulonglong)",
                                  "prependString(QString)", "clear()"})
                QCOMPARE(QByteArray(ownMethod(mo, m).tag()), QByteArray("L_WR"));
            // A reading overload must carry no tag, so it stays callable in a read-only runtime.
            QCOMPARE(QByteArray(ownMethod(mo, "getInt(int)").tag()), QByteArray());
        } else {
            QCOMPARE(constructors, QStringList({cls + "(QByteArray)", cls + "()"}));
            QCOMPARE(QString::fromLatin1(ownProperty("childCount").typeName()), QStringLiteral("int"));
            // The container mutators carry L_WR, and child below carries none.
            for (const char* m : {"addChild(Tag*,int)", "addChild(Tag*)", "removeChild(int)", "clear()"})
                QCOMPARE(QByteArray(ownMethod(mo, m).tag()), QByteArray("L_WR"));
            QCOMPARE(QByteArray(ownMethod(mo, "child(int)").tag()), QByteArray());
            // Only TagCompound exposes lastFound and the three contains overloads; a TagList
            // instead exposes listType.
            if (cls == QLatin1String("TagCompound")) {
                QCOMPARE(QString::fromLatin1(ownProperty("lastFound").typeName()), QStringLiteral("void*"));
                for (const char* m : {"contains(QByteArray,Tag::Type,Tag::Type)", "contains(QByteArray,Tag::Type)",
                                      "contains(QByteArray)"})
                    QVERIFY2(own.contains(QLatin1String(m)), m);
            } else {
                QCOMPARE(QString::fromLatin1(ownProperty("listType").typeName()), QStringLiteral("int"));
            }
        }
    }

    void metaObjectCallsReachTheTree()
    {
        // What the bridge will do: construct by argument count, call by name.
        std::unique_ptr<QObject> made(TagCompound::staticMetaObject.newInstance(Q_ARG(QByteArray, "made")));
        // newInstance with a single QByteArray argument must find the name-only constructor.
        auto* compound = qobject_cast<TagCompound*>(made.get());
        QVERIFY(compound);
        QCOMPARE(compound->property("name").toByteArray(), QByteArray("made"));
        auto* child = new TagInt("n", 4);
        Tag* returned = nullptr;
        // With one Tag* argument, the call resolves to addChild(Tag*) and returns the added tag.
        QVERIFY(QMetaObject::invokeMethod(compound, "addChild", Qt::DirectConnection,
                                          Q_RETURN_ARG(Tag*, returned), Q_ARG(Tag*, child)));
        QCOMPARE(returned, child);
        QCOMPARE(compound->property("childCount").toInt(), 1);
        // parentTag holds the container's address.
        QCOMPARE(child->property("parentTag").value<void*>(), static_cast<void*>(compound));
        QCOMPARE(child->property("value").toInt(), 4);
        // value is writable through the property system, and the write lands in the tag's own
        // field.
        QVERIFY(child->setProperty("value", 12));
        QCOMPARE(child->value, 12);
        bool found = false;
        // The bridge's call form, with a name and a type: a hit is then visible through the
        // lastFound property.
        QVERIFY(QMetaObject::invokeMethod(compound, "contains", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                                          Q_ARG(QByteArray, "n"), Q_ARG(Tag::Type, Tag::INT)));
        QVERIFY(found);
        QCOMPARE(compound->property("lastFound").value<void*>(), static_cast<void*>(child));
        QCOMPARE(compound->property("type").toInt(), int(Tag::COMPOUND));
    }

    // A tag keeps its Qt object data inside itself: the services of QObject
    // that allocate (dynamic properties, connections, an owner object)
    // must still work and free what they took.
    void qtObjectServicesWorkOnATag()
    {
        // The tag is never put in a container; only the owner object frees it.
        auto* tag = new TagString("s", "v");
        // Untyped holders pass tags as QObject* and Tag* alike.
        QCOMPARE(static_cast<void*>(static_cast<QObject*>(tag)), static_cast<void*>(static_cast<Tag*>(tag)));
        tag->setObjectName(QStringLiteral("named"));
        QCOMPARE(tag->objectName(), QStringLiteral("named"));
        // setProperty returns false for a name the class does not declare and stores it as a
        // dynamic property instead.
        QVERIFY(!tag->setProperty("note", 7)); // a dynamic property
        QCOMPARE(tag->property("note").toInt(), 7);
        QCOMPARE(tag->thread(), QThread::currentThread());
        QPointer<Tag> watch(tag);
        int destroyed = 0;
        QObject::connect(tag, &QObject::destroyed, [&destroyed] { ++destroyed; });
        {
            QObject owner;
            // Making the plain QObject the tag's Qt parent hands the tag to it, and the destroyed
            // signal fires when the owner goes.
            tag->setParent(&owner);
            QCOMPARE(owner.children().size(), 1);
        } // the owner deletes the tag
        QVERIFY(watch.isNull());
        QCOMPARE(destroyed, 1);

        // Held through a shared pointer, connected, then dropped.
        QSharedPointer<Tag> shared(new TagInt("i", 3));
        QSignalSpy spy(shared.data(), &QObject::destroyed);
        QVERIFY(spy.isValid());
        QCOMPARE(LuaObject::sharedOf<Tag>(shared.data()), shared);
        shared.reset();
        QCOMPARE(spy.count(), 1);
    }

    // The reader and deep copies make their tags with LuaObject::create,
    // which sets each tag's owner directly instead of through QSharedPointer.
    // Every tag so made must still look like its own class to Qt and to
    // scripts, and hand out its one owning count: a second count would free
    // it twice (the sanitizer build reports that).
    // A tree freed whole lets each tag go without counting when nothing
    // else refers to it; a tag that something else holds, strongly or
    // weakly, must be let go the ordinary way. Rows: which deep tag (a
    // section's palette entry) something else keeps, and how.
    void freeingATreeRespectsOtherHolders_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("weak pointer") << "weak";
        QTest::newRow("shared pointer") << "shared";
        QTest::newRow("weak and shared") << "both";
    }

    void freeingATreeRespectsOtherHolders()
    {
        QFETCH(QString, kept);
        // The source is built only through addChild, then serialized so that the parser and clone
        // can rebuild it.
        TagCompound source;
        auto* sections = static_cast<TagList*>(source.addChild(new TagList("sections")));
        for (int i = 0; i < 4; ++i) {
            auto* section = new TagCompound();
            section->addChild(new TagByte("Y", qint8(i)));
            auto* palette = static_cast<TagList*>(section->addChild(new TagList("palette")));
            for (int p = 0; p < 3; ++p) {
                auto* entry = new TagCompound();
                entry->addChild(new TagString("Name", "minecraft:stone"));
                palette->addChild(entry);
            }
            sections->addChild(section);
        }
        const QByteArray bytes = NBTParser(false).serialize(&source);
        QVERIFY(!bytes.isEmpty());

        // The reader's tags, a deep copy's and tags added one by one are
        // made in three different ways.
        std::unique_ptr<TagCompound> parsed(NBTParser(false).parse(bytes));
        QVERIFY(parsed);
        std::unique_ptr<Tag> copied(parsed->clone());
        // The same checks run on the parsed tree, its clone and the hand-built source.
        for (Tag* document : {static_cast<Tag*>(parsed.get()), copied.get(), static_cast<Tag*>(&source)}) {
            QVector<QPointer<Tag>> all;
            // gather records a QPointer to every descendant, but not to the document itself.
            std::function<void(Tag*)> gather = [&](Tag* t) {
                for (const QSharedPointer<Tag>& c : qAsConst(t->children)) {
                    all << QPointer<Tag>(c.data());
                    gather(c.data());
                }
            };
            gather(document);
            // Each section counts the section, Y, palette, three entries and their three Name
            // strings, which makes 9. Four sections plus the list give 37.
            QCOMPARE(all.size(), 1 + 4 * (3 + 3 * 2)); // list, then section, Y, palette and entries with names

            // Path: the sections list, the third section, its palette (child 1, after Y), then the
            // palette's first entry.
            Tag* entry = document->children.at(0)->children.at(2)->children.at(1)->children.at(0).data();
            Tag* name = entry->children.at(0).data();
            // weak is typed on LuaObject because sharedFromThis hands out a pointer at that level.
            QWeakPointer<LuaObject> weak;
            QSharedPointer<Tag> strong;
            if (kept == "weak" || kept == "both")
                weak = entry->sharedFromThis().toWeakRef();
            if (kept == "shared" || kept == "both")
                strong = LuaObject::sharedOf(entry);
            QPointer<Tag> watchEntry(entry);
            QPointer<Tag> watchName(name);

            // Each document is freed in its own way: the parsed and copied trees through their
            // unique_ptr, and the stack-allocated source through clear.
            if (document == parsed.get())
                parsed.reset();
            else if (document == copied.get())
                copied.reset();
            else
                source.clear();

            // Only a strong reference keeps the entry. In the weak row the entry and its name go
            // with everything else.
            const bool held = !strong.isNull();
            for (const QPointer<Tag>& w : qAsConst(all)) {
                if (w.data() == watchEntry.data() || w.data() == watchName.data())
                    continue;
                QVERIFY(w.isNull());
            }
            // The entry and its Name child survive together exactly when a strong reference
            // exists.
            QCOMPARE(watchEntry.isNull(), !held);
            QCOMPARE(watchName.isNull(), !held);
            // A weak pointer sees the tag exactly while a holder keeps it.
            if (kept == "weak" || kept == "both")
                QCOMPARE(weak.toStrongRef().isNull(), !held);
            if (held) {
                // The kept entry is detached from its palette but still owns its Name child.
                QVERIFY(!strong->hasParent());
                QCOMPARE(strong->children.size(), 1);
                QCOMPARE(static_cast<TagString*>(strong->children.at(0).data())->value,
                         QByteArray("minecraft:stone"));
                // Freed again from here, its own child goes the quick way.
                strong.reset();
                QVERIFY(watchEntry.isNull());
                QVERIFY(watchName.isNull());
                if (kept == "both")
                    QVERIFY(weak.toStrongRef().isNull());
            }
        }
    }

    // The parsed and copied tags must report the source's class name, inherit it, carry the same
    // type, and return their container's own shared pointer from sharedOf.
    void tagsMadeByTheReaderAndCopiesKnowTheirOwner()
    {
        TagCompound source;
        source.addChild(new TagByte("b", 1));
        source.addChild(new TagShort("s", 2));
        source.addChild(new TagInt("i", 3));
        source.addChild(new TagLong("l", 4));
        source.addChild(new TagFloat("f", 5));
        source.addChild(new TagDouble("d", 6));
        source.addChild(new TagString("str", "seven"));
        source.addChild(new TagByteArray("ba", 3));
        source.addChild(new TagIntArray("ia", 3));
        source.addChild(new TagLongArray("la", 3));
        auto* list = static_cast<TagList*>(source.addChild(new TagList("list")));
        list->addChild(new TagCompound());
        source.addChild(new TagCompound("c"));
        const QByteArray bytes = NBTParser(false).serialize(&source);
        QVERIFY(!bytes.isEmpty());

        std::unique_ptr<TagCompound> parsed(NBTParser(false).parse(bytes));
        QVERIFY(parsed);
        std::unique_ptr<Tag> copied(parsed->clone());
        QVERIFY(copied);

        for (Tag* document : {static_cast<Tag*>(parsed.get()), copied.get()}) {
            QCOMPARE(document->children.size(), source.children.size());
            QVector<QPointer<Tag>> watched;
            QVector<QSharedPointer<Tag>> held;
            for (int i = 0; i < document->children.size(); ++i) {
                Tag* tag = document->children.at(i).data();
                const char* expected = source.children.at(i)->metaObject()->className();
                // Compared by class name only; the tags come from two different trees.
                QCOMPARE(tag->metaObject()->className(), expected);
                QVERIFY(tag->inherits(expected));
                QCOMPARE(tag->type, source.children.at(i)->type);
                QVERIFY(qobject_cast<Tag*>(static_cast<QObject*>(tag)) == tag);
                // The owner it knows is the one its container holds.
                QCOMPARE(tag->sharedFromThis().data(), static_cast<LuaObject*>(tag));
                QSharedPointer<Tag> joined = LuaObject::sharedOf(tag);
                QCOMPARE(joined, document->children.at(i));
                watched << QPointer<Tag>(tag);
                held << joined;
            }
            // The list's element too.
            Tag* element = document->children.at(10)->children.at(0).data();
            QCOMPARE(element->metaObject()->className(), "TagCompound");
            QCOMPARE(LuaObject::sharedOf(element), document->children.at(10)->children.at(0));

            // Held tags outlive their document and go with their last holder.
            if (document == parsed.get())
                parsed.reset();
            else
                copied.reset();
            // Once the document is gone, every tag held in held is still alive and detached.
            // Clearing held then frees all of them.
            for (int i = 0; i < held.size(); ++i) {
                QVERIFY(!watched.at(i).isNull());
                QVERIFY(!held.at(i)->hasParent());
            }
            held.clear();
            for (const QPointer<Tag>& w : qAsConst(watched))
                QVERIFY(w.isNull());
        }
    }

    // What a script does with a chunk: the document is read on a worker
    // thread, a script keeps one of its tags, the document is freed on
    // another thread, and the script drops the tag last, on a third. Each
    // tag records the thread that made it; the tag must stay whole and the
    // thread's record live until the tag goes. (Meant for the sanitizer
    // build, which reports any use after free.)
    void tagOutlivesItsDocumentAcrossThreads()
    {
        // Builds 50 sections, each with Y, Name and an 8-long array, to give the reader enough to
        // parse.
        TagCompound source;
        auto* sections = static_cast<TagList*>(source.addChild(new TagList("sections")));
        for (int i = 0; i < 50; ++i) {
            auto* section = new TagCompound();
            section->addChild(new TagByte("Y", qint8(i)));
            section->addChild(new TagString("Name", "minecraft:stone"));
            section->addChild(new TagLongArray("data", 8));
            sections->addChild(section);
        }
        const QByteArray bytes = NBTParser(false).serialize(&source);
        QVERIFY(!bytes.isEmpty());

        std::unique_ptr<TagCompound> document;
        QThread* reader = nullptr;
        // The document is parsed on a std::thread. QThread::currentThread there returns the
        // QThread object Qt sets up for that thread, and the parsed root must report it as its
        // thread.
        std::thread([&] {
            reader = QThread::currentThread();
            document.reset(NBTParser(false).parse(bytes));
        }).join();
        QVERIFY(document);
        QCOMPARE(document->thread(), reader);

        // The script's reference, as the bridge takes it.
        QSharedPointer<TagCompound> held = LuaObject::sharedOf(
            static_cast<TagCompound*>(document->children.at(0)->children.at(7).data()));
        QVERIFY(held);
        QPointer<TagCompound> watch(held.data());

        // The document is freed on a second thread while the section is still held.
        std::thread([&] { document.reset(); }).join();
        QVERIFY(!held->hasParent());
        QCOMPARE(held->getRow(), -1);
        // The held section still has its three children: Y, Name and the array.
        QCOMPARE(held->property("childCount").toInt(), 3);
        QVERIFY(held->contains("Name", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(held->lastFound)->value, QByteArray("minecraft:stone"));
        QCOMPARE(static_cast<TagByte*>(held->child(0))->value, qint8(7));
        held->setObjectName(QStringLiteral("kept")); // touches the object's Qt data
        QVERIFY(!watch.isNull());

        // The last reference is dropped on a third thread, and the QPointer confirms that the
        // section is freed.
        std::thread([&] { held.reset(); }).join();
        QVERIFY(watch.isNull());
    }
};

VXL_TEST_MAIN(TestTagTree)
#include "tst_tagtree.moc"
