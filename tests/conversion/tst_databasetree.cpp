#include "chunk/blockstate.h"
#include "chunk/versioninfo.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversiontableset.h"
#include "conversion/databasetree.h"
#include "nbt/tagbyte.h"
#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"
#include "nbtbuild.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

namespace {

// Compares a tree node with the tag reader's compound, child by child;
// returns a description of the first difference, empty when they agree.
QString difference(const DatabaseTree::Node& node, const TagCompound* tag, const QByteArray& path)
{
    int i = 0;
    for (const DatabaseTree::Node c : node.children()) {
        if (i >= tag->children.size())
            return QStringLiteral("%1: extra child %2").arg(QString::fromUtf8(path), QString::fromUtf8(c.name()));
        const Tag* t = tag->children.at(i++).data();
        const QByteArray here = path + '/' + t->name;
        if (c.type() != int(t->type) || c.name() != t->name)
            return QStringLiteral("%1: type %2 name %3").arg(QString::fromUtf8(here)).arg(c.type()).arg(QString::fromUtf8(c.name()));
        if (t->type == Tag::STRING && c.string() != static_cast<const TagString*>(t)->value)
            return QStringLiteral("%1: string %2").arg(QString::fromUtf8(here), QString::fromUtf8(c.string()));
        if (t->type == Tag::BYTE && c.byteValue(1000) != static_cast<const TagByte*>(t)->value)
            return QStringLiteral("%1: byte %2").arg(QString::fromUtf8(here)).arg(c.byteValue(1000));
        if (t->type == Tag::COMPOUND) {
            const QString inner = difference(c, static_cast<const TagCompound*>(t), here);
            if (!inner.isEmpty())
                return inner;
        }
    }
    if (i != tag->children.size())
        return QStringLiteral("%1: %2 children, the tag reader has %3").arg(QString::fromUtf8(path)).arg(i).arg(tag->children.size());
    return QString();
}

QByteArray be32(quint32 v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
    return out;
}

// A root compound holding one list "l" of `type` with `count` and `payload`.
QByteArray listRoot(quint8 type, quint32 count, const QByteArray& payload)
{
    return QByteArray("\x0a\x00\x00\x09\x00\x01l", 7) + char(type) + be32(count) + payload + QByteArray(1, '\0');
}

// `depth` compounds nested inside each other, the outermost the root.
QByteArray nested(int depth)
{
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += QByteArray("\x0a\x00\x00", 3);
    // The root is a named tag; each inner one is a named child too.
    return out + QByteArray(depth, '\0');
}

} // namespace

class TestDatabaseTree : public QObject
{
    Q_OBJECT

private slots:
    // The program's own database reads into the same tree as the tag
    // reader gives: every compound, name, string and byte, in file order.
    void readsBuiltInDatabaseLikeTheTagReader()
    {
        const QByteArray bytes = BlockDatabaseInstaller::builtIn();
        if (bytes.isEmpty())
            QSKIP("no built-in database in this build");
        const std::unique_ptr<TagCompound> tags(NBTParser(false).parse(bytes));
        QVERIFY(tags);
        const std::unique_ptr<DatabaseTree> tree(DatabaseTree::parse(bytes));
        QVERIFY(tree);
        QCOMPARE(tree->root().type(), int(Tag::COMPOUND));
        QCOMPARE(difference(tree->root(), tags.get(), QByteArray()), QString());
        // The point of the tree: a few thousand distinct strings for
        // hundreds of thousands of tags.
        QVERIFY2(tree->stringCount() * 20 < tree->nodeCount(),
                 qPrintable(QStringLiteral("%1 strings, %2 nodes").arg(tree->stringCount()).arg(tree->nodeCount())));
    }

    // Damaged or foreign bytes: the tree refuses exactly what the tag reader
    // refuses, and takes what it takes.
    void acceptsWhatTheTagReaderAccepts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        const QByteArray small = nbtbuild::encode(nbtbuild::C("", {nbtbuild::S("id", "stone"), nbtbuild::B("b", -3),
                                                                   nbtbuild::I("n", 7), nbtbuild::C("c", {})}));
        QTest::newRow("small compound") << small << true;
        QTest::newRow("bytes after the root") << small + QByteArray("\x01\x02", 2) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("string root") << QByteArray("\x08\x00\x00\x00\x01x", 6) << false;
        QTest::newRow("unknown type inside") << QByteArray("\x0a\x00\x00\x0d\x00\x00\x00", 7) << false;
        QTest::newRow("name past the end") << QByteArray("\x0a\x00\x00\x08\x00\x09" "ab", 8) << false;
        QTest::newRow("no closing byte") << QByteArray("\x0a\x00\x00\x01\x00\x01x\x05", 8) << false;
        QTest::newRow("list of ints") << listRoot(3, 2, be32(1) + be32(2)) << true;
        QTest::newRow("list of compounds") << listRoot(10, 2, QByteArray("\x08\x00\x01s\x00\x01v\x00\x00", 9)) << true;
        QTest::newRow("list of END, none") << listRoot(0, 0, QByteArray()) << true;
        QTest::newRow("list of END, one") << listRoot(0, 1, QByteArray()) << false;
        QTest::newRow("list count past the end") << listRoot(3, 0x10000000, QByteArray()) << false;
        QTest::newRow("long array past the end") << QByteArray("\x0a\x00\x00\x0c\x00\x01" "a", 7) + be32(2) + QByteArray(8, 'x') << false;
        QTest::newRow("deepest nesting") << nested(NBTParser::maxDepth) << true;
        QTest::newRow("nested too deep") << nested(NBTParser::maxDepth + 1) << false;
    }

    void acceptsWhatTheTagReaderAccepts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const std::unique_ptr<TagCompound> tags(NBTParser(false).parse(bytes));
        QCOMPARE(tags != nullptr, accepted);
        const std::unique_ptr<DatabaseTree> tree(DatabaseTree::parse(bytes));
        QCOMPARE(tree != nullptr, accepted);
        if (tree)
            QCOMPARE(difference(tree->root(), tags.get(), QByteArray()), QString());
        // Every shorter prefix of an accepted input is a truncated file.
        if (accepted) {
            for (int n = 0; n < bytes.size(); ++n) {
                const std::unique_ptr<TagCompound> cut(NBTParser(false).parse(bytes.left(n)));
                const std::unique_ptr<DatabaseTree> cutTree(DatabaseTree::parse(bytes.left(n)));
                QVERIFY2((cut != nullptr) == (cutTree != nullptr), qPrintable(QStringLiteral("prefix %1").arg(n)));
            }
        }
    }

    // A key written twice: lookups find the last one, as in a tag compound,
    // while a walk sees both in file order.
    void repeatedKeyFindsTheLast()
    {
        using namespace nbtbuild;
        const QByteArray bytes = encode(C("", {S("id", "first"), B("id", 4), S("id", "second"), C("id", {})}));
        const std::unique_ptr<DatabaseTree> tree(DatabaseTree::parse(bytes));
        QVERIFY(tree);
        const DatabaseTree::Node root = tree->root();
        QCOMPARE(root.child("id", Tag::STRING).string(), QByteArray("second"));
        QCOMPARE(root.child("id", Tag::BYTE).byteValue(-1), 4);
        QVERIFY(root.child("id", Tag::LIST).isNull());
        QVERIFY(root.child("missing", Tag::STRING).isNull());
        QStringList seen;
        for (const DatabaseTree::Node c : root.children())
            seen << QStringLiteral("%1:%2").arg(c.type()).arg(QString::fromUtf8(c.string()));
        QCOMPARE(seen, (QStringList{"8:first", "1:", "8:second", "10:"}));
        // The null node answers every question with nothing.
        QCOMPARE(DatabaseTree::Node().child("id", Tag::STRING).string(), QByteArray());
        QCOMPARE(DatabaseTree::Node().byteValue(9), 9);
    }

    // Two names that hash alike (FNV-1a, as the pool does) and have the
    // same length stay two strings, each found again where it repeats.
    void equalHashesStayDistinct()
    {
        using namespace nbtbuild;
        const QByteArray bytes = encode(C("", {S("afgyb", "cbcdh"), S("cbcdh", "afgyb"), C("afgyb", {B("cbcdh", 1)})}));
        const std::unique_ptr<TagCompound> tags(NBTParser(false).parse(bytes));
        const std::unique_ptr<DatabaseTree> tree(DatabaseTree::parse(bytes));
        QVERIFY(tags && tree);
        QCOMPARE(difference(tree->root(), tags.get(), QByteArray()), QString());
        QCOMPARE(tree->stringCount(), 3); // the empty name and the two
        QCOMPARE(tree->root().child("afgyb", Tag::STRING).string(), QByteArray("cbcdh"));
        QCOMPARE(tree->root().child("cbcdh", Tag::STRING).string(), QByteArray("afgyb"));
    }

    // A file reads into the tree its bytes give; a missing, empty or cut
    // file gives none.
    void parsesAFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("accepted");
        using namespace nbtbuild;
        QByteArray big; // several megabytes: the buffer spans huge pages
        {
            QVector<Node> children;
            for (int i = 0; i < 60000; ++i)
                children << C(QByteArray::number(i), {S("id", "block_" + QByteArray::number(i % 977)), B("b", i % 100)});
            big = encode(C("", children));
        }
        const QByteArray small = encode(C("", {S("id", "stone"), C("c", {B("b", 1)})}));
        QTest::newRow("small") << small << true << true;
        QTest::newRow("several megabytes") << big << true << true;
        QTest::newRow("cut short") << big.left(big.size() - 1) << true << false;
        QTest::newRow("empty") << QByteArray() << true << false;
        QTest::newRow("missing") << QByteArray() << false << false;
    }

    void parsesAFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("database.nbt"));
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        const std::unique_ptr<DatabaseTree> tree(DatabaseTree::parseFile(path));
        QCOMPARE(tree != nullptr, accepted);
        if (tree) {
            const std::unique_ptr<TagCompound> tags(NBTParser(false).parse(bytes));
            QVERIFY(tags);
            QCOMPARE(difference(tree->root(), tags.get(), QByteArray()), QString());
        }
    }

    // Tables keep copies that outlive the tree they were built from (run
    // under the address sanitizer, a table pointing into the freed tree
    // fails here).
    void tablesOutliveTheTree()
    {
        using namespace nbtbuild;
        const Node category = C("blocks", {
            C("stairs", {C("_entry", {S("tags", "solid"), C("j", {V("1451", "oak_stairs", {S("meta", "facing=east, half=top")})}),
                                      C("b", {V("1", "oak_stairs", {S("meta", "weirdo_direction=0")})})})}),
        });
        ConversionTableSet set;
        VersionInfo out;
        out.edition = EDITION_BEDROCK;
        out.version = 20080000;
        out.blockFormat = BlockState::NAME_STATES;
        BlockConversionTable table(EDITION_JAVA, out, &set);
        {
            std::unique_ptr<DatabaseTree> tree(DatabaseTree::parse(encode(category)));
            QVERIFY(tree);
            table.load(tree->root());
        }
        BlockState in = BlockState::fromNameStates("oak_stairs", "half=top,facing=east,waterlogged=false");
        in.version = 3837;
        const BlockState* converted = table.convert(in, 255);
        QVERIFY(converted);
        QCOMPARE(converted->name, QByteArray("oak_stairs"));
        QCOMPARE(converted->data, QByteArray("weirdo_direction=0"));
        const ConversionTable::ConversionEntry* e = table.findByName(QStringLiteral("stairs"));
        QVERIFY(e);
        QCOMPARE(e->id, QByteArray("oak_stairs"));
        QCOMPARE(e->meta, QByteArray("facing=east,half=top"));
        QCOMPARE(e->outMeta, QByteArray("weirdo_direction=0"));
        QCOMPARE(e->tags, QStringList{"solid"});
    }
};

VXL_QTEST_GUILESS_MAIN(TestDatabaseTree)
#include "tst_databasetree.moc"
