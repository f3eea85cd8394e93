#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/bytehelpers.h"
#include "nbt/tags.h"
#include "services/ziputils.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Builds NBT bytes by hand, field by field, in one byte order, so that the
// fixtures do not depend on our writer.
class Bytes
{
public:
    explicit Bytes(bool le) : le(le) {}
    Bytes& u8(int v) { out.append(char(v)); return *this; }
    Bytes& u16(quint16 v) { return put(v); }
    Bytes& u32(quint32 v) { return put(v); }
    Bytes& u64(quint64 v) { return put(v); }
    Bytes& raw(const QByteArray& b) { out.append(b); return *this; }
    // A named-tag header: type, name length, name.
    Bytes& head(int type, const QByteArray& name) { return u8(type).u16(quint16(name.size())).raw(name); }
    QByteArray out;

private:
    template <typename T>
    Bytes& put(T v)
    {
        for (int i = 0; i < int(sizeof(T)); ++i) {
            const int shift = le ? 8 * i : 8 * (int(sizeof(T)) - 1 - i);
            out.append(char((quint64(v) >> shift) & 0xFF));
        }
        return *this;
    }
    bool le;
};

// One compound holding every tag type, nested containers included.
QByteArray everyTypeFixture(bool le)
{
    Bytes b(le);
    float f = 1.5f;
    quint32 fbits;
    std::memcpy(&fbits, &f, 4);
    double d = -2.25;
    quint64 dbits;
    std::memcpy(&dbits, &d, 8);
    b.head(10, "root");
    b.head(1, "byte").u8(0xFE);
    b.head(2, "short").u16(0x8001);
    b.head(3, "int").u32(0x80000001u);
    b.head(4, "long").u64(0x8000000000000001ull);
    b.head(5, "float").u32(fbits);
    b.head(6, "double").u64(dbits);
    b.head(7, "bytes").u32(3).raw(QByteArray::fromHex("0180FF"));
    b.head(8, "string").u16(4).raw("t\xC3\xA9x");
    b.head(8, "").u16(0);                                      // empty name, empty string
    b.head(9, "list").u8(3).u32(2).u32(7).u32(0xFFFFFFFFu);    // INT list
    b.head(9, "nested").u8(9).u32(1).u8(8).u32(1).u16(1).raw("a"); // list of a list of strings
    b.head(9, "compounds").u8(10).u32(2).head(1, "x").u8(1).u8(0).u8(0);
    b.head(9, "empty").u8(10).u32(0);
    b.head(10, "inner").head(10, "deeper").u8(0).u8(0);
    b.head(11, "ints").u32(2).raw(QByteArray::fromHex("0102030405060708"));
    b.head(12, "longs").u32(1).raw(QByteArray::fromHex("1112131415161718"));
    b.head(3, "int").u32(2);                                   // a second child of the same name
    b.u8(0);
    return b.out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename T>
T* childAs(TagCompound* c, const char* name, Tag::Type type)
{
    return c->contains(name, type) ? static_cast<T*>(c->lastFound) : nullptr;
}

// Nesting of `depth` compounds, each holding the next in a child "c".
QByteArray nestedCompounds(int depth)
{
    QByteArray out;
    out.append(char(10)).append(QByteArray(2, '\0'));
    for (int i = 1; i < depth; ++i)
        out.append(char(10)).append('\0').append('\1').append('c');
    out.append(QByteArray(depth, '\0'));
    return out;
}

} // namespace

// Walks big-endian NBT from `p` and sets the element type byte of every
// empty list to 10, the way the writer writes an empty list (the game
// writes them with element type 0). Independent of our reader: the round
// trips below compare against the file's own bytes. Returns the end of the
// payload, or -1 for bytes that are not NBT.
qint64 givesEmptyListsCompoundType(QByteArray& d, qint64 p, int type)
{
    static const int width[13] = {0, 1, 2, 4, 8, 4, 8, 1, 0, 0, 0, 4, 8};
    auto u16 = [&](qint64 at) { return at + 2 <= d.size() ? qint64(readUInt16(d, at, false)) : -1; };
    auto u32 = [&](qint64 at) { return at + 4 <= d.size() ? qint64(readUInt32(d, at, false)) : -1; };
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return p + width[type] <= d.size() ? p + width[type] : -1;
    case 7: case 11: case 12: {
        const qint64 n = u32(p);
        return n < 0 ? -1 : p + 4 + n * width[type];
    }
    case 8: {
        const qint64 n = u16(p);
        return n < 0 ? -1 : p + 2 + n;
    }
    case 9: {
        const qint64 n = u32(p + 1);
        if (n < 0)
            return -1;
        const int element = d.at(int(p));
        if (n == 0)
            d[int(p)] = char(10);
        p += 5;
        for (qint64 i = 0; i < n && p >= 0; ++i)
            p = givesEmptyListsCompoundType(d, p, element);
        return p;
    }
    case 10:
        while (p >= 0 && p < d.size() && d.at(int(p)) != 0) {
            const int child = d.at(int(p));
            const qint64 nameLength = u16(p + 1);
            p = nameLength < 0 ? -1 : givesEmptyListsCompoundType(d, p + 3 + nameLength, child);
        }
        return p >= 0 && p < d.size() ? p + 1 : -1;
    default:
        return -1;
    }
}

class TestNBTParser : public QObject
{
    Q_OBJECT

    static QStringList realFileNames()
    {
        return {"bigtest.nbt", "complex_player.dat", "simple_player.dat", "level.dat",
                "hello_world.nbt", "inttest1023.nbt", "hypixel.nbt"};
    }

    // What the python reader makes of each real file, by path.
    QJsonObject oracleResults;

private slots:
    void initTestCase()
    {
        const QString testdata = vxltest::testDataDir();
        if (testdata.isEmpty())
            return;
        const QString oracle = QFINDTESTDATA("nbtoracle.py");
        QVERIFY(!oracle.isEmpty());
        QStringList args{oracle};
        for (const QString& f : realFileNames())
            args << testdata + "/nbt/" + f;
        QProcess py;
        py.start(vxltest::python3(), args);
        QVERIFY(py.waitForFinished(120000));
        QCOMPARE(py.exitCode(), 0);
        oracleResults = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        QCOMPARE(oracleResults.size(), realFileNames().size());
    }

    void byteOrders_data()
    {
        QTest::addColumn<bool>("le");
        QTest::newRow("big-endian") << false;
        QTest::newRow("little-endian") << true;
    }

    void everyTypeRoundTripsByteForByte_data() { byteOrders_data(); }
    void everyTypeRoundTripsByteForByte()
    {
        QFETCH(bool, le);
        const QByteArray fixture = everyTypeFixture(le);
        NBTParser parser(le);
        std::unique_ptr<TagCompound> root(parser.parse(fixture));
        QVERIFY(root);
        QCOMPARE(root->name, QByteArray("root"));
        QCOMPARE(root->childCount, 17);

        QCOMPARE(childAs<TagByte>(root.get(), "byte", Tag::BYTE)->value, qint8(-2));
        QCOMPARE(childAs<TagShort>(root.get(), "short", Tag::SHORT)->value, qint16(-32767));
        QCOMPARE(childAs<TagLong>(root.get(), "long", Tag::LONG)->value, qint64(0x8000000000000001ull));
        QCOMPARE(childAs<TagFloat>(root.get(), "float", Tag::FLOAT)->value, 1.5f);
        QCOMPARE(childAs<TagDouble>(root.get(), "double", Tag::DOUBLE)->value, -2.25);
        QCOMPARE(childAs<TagString>(root.get(), "string", Tag::STRING)->value, QByteArray("t\xC3\xA9x"));
        QCOMPARE(childAs<TagByteArray>(root.get(), "bytes", Tag::BYTE_ARRAY)->data, QByteArray::fromHex("0180FF"));
        // Array bytes stay as they were in the stream, whatever the order.
        QCOMPARE(childAs<TagIntArray>(root.get(), "ints", Tag::INT_ARRAY)->data, QByteArray::fromHex("0102030405060708"));
        QCOMPARE(childAs<TagIntArray>(root.get(), "ints", Tag::INT_ARRAY)->getInt(4, le), le ? 0x08070605 : 0x05060708);
        // Duplicate names: both kept in order; lookups find the later one.
        QCOMPARE(childAs<TagInt>(root.get(), "int", Tag::INT)->value, 2);
        QCOMPARE(static_cast<TagInt*>(root->child(2))->value, qint32(0x80000001u));

        auto* list = childAs<TagList>(root.get(), "list", Tag::LIST);
        QCOMPARE(list->listType, Tag::INT);
        QCOMPARE(list->childCount, 2);
        QCOMPARE(static_cast<TagInt*>(list->child(1))->value, -1);
        QCOMPARE(list->child(0)->parent, static_cast<TagContainer*>(list));
        auto* nested = childAs<TagList>(root.get(), "nested", Tag::LIST);
        QCOMPARE(static_cast<TagList*>(nested->child(0))->listType, Tag::STRING);
        auto* compounds = childAs<TagList>(root.get(), "compounds", Tag::LIST);
        QCOMPARE(compounds->childCount, 2);
        QCOMPARE(static_cast<TagCompound*>(compounds->child(0))->childCount, 1);
        QCOMPARE(childAs<TagList>(root.get(), "empty", Tag::LIST)->listType, Tag::UNDEFINED);

        QCOMPARE(parser.serialize(root.get()), fixture);
        // A deep copy writes the same bytes.
        std::unique_ptr<Tag> copy(root->clone());
        QCOMPARE(parser.serialize(copy.get()), fixture);
    }

    void arraysKeepTheirBytesAcrossByteOrders()
    {
        NBTParser be(false), le(true);
        std::unique_ptr<TagCompound> root(be.parse(everyTypeFixture(false)));
        QVERIFY(root);
        const QByteArray little = le.serialize(root.get());
        std::unique_ptr<TagCompound> back(le.parse(little));
        QVERIFY(back);
        QCOMPARE(childAs<TagIntArray>(back.get(), "ints", Tag::INT_ARRAY)->data, QByteArray::fromHex("0102030405060708"));
        QCOMPARE(childAs<TagInt>(back.get(), "int", Tag::INT)->value, 2);
        QVERIFY(little.contains(QByteArray::fromHex("0B0400696E7473" "02000000" "0102030405060708")));
        QCOMPARE(be.serialize(back.get()), everyTypeFixture(false));
    }

    void smallDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty unnamed compound") << QByteArray::fromHex("0A000000") << true;
        QTest::newRow("closing END missing") << QByteArray::fromHex("0A0000") << false;
        QTest::newRow("bytes after the root") << QByteArray::fromHex("0A000000DEADBEEF") << true;
        QTest::newRow("INT root") << QByteArray::fromHex("0300000000002A") << false;
        QTest::newRow("END root") << QByteArray::fromHex("00") << false;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("type 13") << QByteArray::fromHex("0D000000") << false;
        QTest::newRow("child of type 13") << QByteArray::fromHex("0A00000D000000") << false;
        QTest::newRow("END list with elements") << QByteArray::fromHex("0A0000090001780000000001" "00") << false;
        QTest::newRow("END list, no elements") << QByteArray::fromHex("0A0000090001780000000000" "00") << true;
        QTest::newRow("list element type 13") << QByteArray::fromHex("0A00000900017 80D00000000 00").replace(' ', "") << false;
        QTest::newRow("name longer than the rest") << QByteArray::fromHex("0A00050000") << false;
    }

    void smallDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        // Rows are big-endian; those without multi-byte fields read the same
        // in either order.
        const bool orderNeutral = bytes.isEmpty() || bytes.startsWith(QByteArray::fromHex("0A000000"))
                                  || bytes.startsWith(QByteArray::fromHex("0D"));
        for (bool le : {false, true}) {
            if (le && !orderNeutral)
                continue;
            std::unique_ptr<TagCompound> root(NBTParser(le).parse(bytes));
            QCOMPARE(bool(root), ok);
            if (root && bytes.startsWith(QByteArray::fromHex("0A000000"))) {
                QCOMPARE(root->name, QByteArray());
                QCOMPARE(root->childCount, 0);
            }
        }
    }

    void readTagAdvancesAndReadsBarePayloads()
    {
        NBTParser be(false);
        const QByteArray intRoot = QByteArray::fromHex("030001780000002A" "FF");
        qint64 offset = 0;
        std::unique_ptr<Tag> t(be.readTag(intRoot, offset, Tag::UNDEFINED));
        QVERIFY(t);
        QCOMPARE(t->type, Tag::INT);
        QCOMPARE(static_cast<TagInt*>(t.get())->value, 42);
        QCOMPARE(offset, 8);

        offset = 4;
        std::unique_ptr<Tag> bare(be.readTag(intRoot, offset, Tag::SHORT));
        QVERIFY(bare);
        QCOMPARE(bare->name, QByteArray());
        QCOMPARE(static_cast<TagShort*>(bare.get())->value, qint16(0x0000));
        QCOMPARE(offset, 6);

        offset = 8;
        QVERIFY(!be.readTag(intRoot, offset, Tag::INT));
        offset = 100;
        QVERIFY(!be.readTag(intRoot, offset, Tag::UNDEFINED));
        offset = -1;
        QVERIFY(!be.readTag(intRoot, offset, Tag::UNDEFINED));

        // Several documents one after another, as chunk records hold them.
        NBTParser le(true);
        const QByteArray two = QByteArray::fromHex("0A000000" "0A0100" "61" "0101007A05" "00");
        offset = 0;
        std::unique_ptr<Tag> a(le.readTag(two, offset, Tag::UNDEFINED));
        std::unique_ptr<Tag> b(le.readTag(two, offset, Tag::UNDEFINED));
        QVERIFY(a && b);
        QCOMPARE(b->name, QByteArray("a"));
        QCOMPARE(offset, two.size());
        std::unique_ptr<TagCompound> second(le.parse(two, 4));
        QVERIFY(second);
        QCOMPARE(second->childCount, 1);
    }

    // Any length the 16-bit field can state is read and written unchanged
    // (the game writes strings longer than 16383 bytes, e.g. in command
    // blocks); a longer value in the tree cannot be written at all.
    void stringLengths_data()
    {
        QTest::addColumn<int>("length");
        for (int n : {0, 16383, 16384, 20000, 65535})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }

    void stringLengths()
    {
        QFETCH(int, length);
        const QByteArray value(length, 'x');
        for (bool le : {false, true}) {
            NBTParser parser(le);
            Bytes b(le);
            b.head(10, "").head(8, "s").u16(quint16(length)).raw(value).u8(0);
            std::unique_ptr<TagCompound> root(parser.parse(b.out));
            QVERIFY(root);
            QCOMPARE(childAs<TagString>(root.get(), "s", Tag::STRING)->value, value);
            QCOMPARE(parser.serialize(root.get()), b.out);
        }
    }

    void stringsBeyondTheLengthFieldAreRefused()
    {
        NBTParser parser(false);
        TagCompound root;
        auto* s = static_cast<TagString*>(root.addChild(new TagString("s", QByteArray(65536, 'y'))));
        QCOMPARE(parser.serialize(&root), QByteArray());
        QCOMPARE(s->value.size(), 65536);
        s->value.chop(1);
        QCOMPARE(parser.serialize(&root).size(), 3 + 3 + 1 + 2 + 65535 + 1);
    }

    void emptyListsAreWrittenAsCompoundLists_data() { byteOrders_data(); }
    void emptyListsAreWrittenAsCompoundLists()
    {
        QFETCH(bool, le);
        Bytes in(le), out(le);
        in.head(10, "").head(9, "l").u8(3).u32(0).u8(0);
        out.head(10, "").head(9, "l").u8(10).u32(0).u8(0);
        NBTParser parser(le);
        std::unique_ptr<TagCompound> root(parser.parse(in.out));
        QVERIFY(root);
        QCOMPARE(childAs<TagList>(root.get(), "l", Tag::LIST)->listType, Tag::UNDEFINED);
        QCOMPARE(parser.serialize(root.get()), out.out);
    }

    void writerRefusesWhatTheFormatCannotHold()
    {
        NBTParser parser(false);
        TagCompound root("r");
        root.addChild(new TagInt("ok", 1));
        QByteArray out("prefix");
        QVERIFY(parser.writeTag(out, &root, false));
        const QByteArray good = out;

        auto* longName = root.addChild(new TagByte(QByteArray(65536, 'n'), 1));
        QCOMPARE(parser.serialize(&root), QByteArray());
        QVERIFY(!parser.writeTag(out, &root, false));
        QCOMPARE(out, good); // a failed write leaves the output as it was
        longName->name = QByteArray(65535, 'n');
        QCOMPARE(parser.serialize(&root).size(), 3 + 1 + 3 + 2 + 4 + 3 + 65535 + 1 + 1);
        root.removeChild(1);

        auto* ints = static_cast<TagIntArray*>(root.addChild(new TagIntArray("i", 1)));
        ints->appendByte(1);
        QCOMPARE(parser.serialize(&root), QByteArray());
        ints->data.chop(1);
        QVERIFY(!parser.serialize(&root).isEmpty());
        auto* longs = static_cast<TagLongArray*>(root.addChild(new TagLongArray("l", 1)));
        longs->appendInt(1);
        QCOMPARE(parser.serialize(&root), QByteArray());
        root.removeChild(root.childCount - 1);

        // END and UNDEFINED tags have no binary form.
        auto* inner = static_cast<TagCompound*>(root.addChild(new TagCompound("c")));
        inner->addChild(new Tag("end", Tag::END));
        QCOMPARE(parser.serialize(&root), QByteArray());
        inner->clear();
        QVERIFY(!parser.serialize(&root).isEmpty());
        Tag undefined("u", Tag::UNDEFINED);
        QCOMPARE(parser.serialize(&undefined), QByteArray());
        QCOMPARE(parser.serialize(nullptr), QByteArray());

        // A list whose children were pushed past addChild's type rule.
        auto* list = static_cast<TagList*>(root.addChild(new TagList("l")));
        list->addChild(new TagInt({}, 1));
        list->children.append(QSharedPointer<Tag>(new TagString({}, "x")));
        QCOMPARE(parser.serialize(&root), QByteArray());
        list->children.removeLast();
        QVERIFY(!parser.serialize(&root).isEmpty());

        // A bare value tag is written as one named tag.
        TagShort sh("s", 0x0102);
        QCOMPARE(parser.serialize(&sh), QByteArray::fromHex("020001730102"));
        QCOMPARE(NBTParser(true).serialize(&sh), QByteArray::fromHex("020100730201"));
    }

    void truncatedInputAlwaysFails_data() { byteOrders_data(); }
    void truncatedInputAlwaysFails()
    {
        QFETCH(bool, le);
        const QByteArray fixture = everyTypeFixture(le);
        NBTParser parser(le);
        for (int n = 0; n < fixture.size(); ++n) {
            // A detached copy of exactly n bytes: the sanitizer sees any read past it.
            const QByteArray prefix(fixture.constData(), n);
            QVERIFY2(!parser.parse(prefix), qPrintable(QString::number(n)));
        }
    }

    void hostileCountsFailBeforeAllocating()
    {
        NBTParser parser(false);
        const char* cases[] = {
            "0A0000" "09000161" "0A" "FFFFFFFF" "00",  // a list of 4 billion compounds, one byte left
            "0A0000" "09000161" "0C" "7FFFFFFF" "00",  // of long arrays
            "0A0000" "0B000161" "FFFFFFFF" "00",       // an INT array of 4 billion elements
            "0A0000" "0C000161" "20000000" "00",       // a LONG array whose byte size overflows 32 bits
            "0A0000" "07000161" "80000000" "00",       // a byte array beyond 2 GiB
            "0A0000" "08000161" "FFFF" "00",           // a string longer than the rest
        };
        for (const char* hex : cases)
            QVERIFY2(!parser.parse(QByteArray::fromHex(hex)), hex);
    }

    void nestingDepthIsLimited()
    {
        NBTParser parser(false);
        std::unique_ptr<TagCompound> ok(parser.parse(nestedCompounds(NBTParser::maxDepth)));
        QVERIFY(ok);
        QVERIFY(!parser.parse(nestedCompounds(NBTParser::maxDepth + 1)));
        QVERIFY(!parser.parse(nestedCompounds(100000)));
        // The writer keeps to the same bound.
        QCOMPARE(parser.serialize(ok.get()), nestedCompounds(NBTParser::maxDepth));
        Tag* deepest = ok.get();
        while (deepest->children.size() == 1)
            deepest = deepest->children.at(0).data();
        static_cast<TagCompound*>(deepest)->addChild(new TagCompound("c"));
        QCOMPARE(parser.serialize(ok.get()), QByteArray());

        // Lists nest too: a list of lists, 100000 deep.
        QByteArray lists = QByteArray::fromHex("0A0000" "09000161");
        for (int i = 0; i < 100000; ++i)
            lists.append(QByteArray::fromHex("0900000001"));
        QVERIFY(!parser.parse(lists));
    }

    void randomDamageNeverCrashes()
    {
        // Flip bytes of a valid document; whatever comes out is either a
        // tree that writes back or a clean failure.
        QRandomGenerator rng(1234);
        for (bool le : {false, true}) {
            const QByteArray fixture = everyTypeFixture(le);
            NBTParser parser(le);
            for (int round = 0; round < 3000; ++round) {
                QByteArray damaged = fixture;
                const int flips = 1 + int(rng.bounded(4));
                for (int i = 0; i < flips; ++i)
                    damaged[int(rng.bounded(damaged.size()))] = char(rng.bounded(256));
                std::unique_ptr<TagCompound> root(parser.parse(damaged));
                if (root)
                    parser.serialize(root.get());
            }
        }
    }

    void parseFileReadsAWholeFile()
    {
        const QString dir = vxltest::makeTempDir();
        const QString path = dir + "/doc.nbt";
        QVERIFY(vxltest::writeFile(path, everyTypeFixture(false)));
        std::unique_ptr<TagCompound> root(NBTParser(false).parseFile(path));
        QVERIFY(root);
        QCOMPARE(root->childCount, 17);
        QVERIFY(!NBTParser(false).parseFile(dir + "/missing.nbt"));
    }

    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& f : realFileNames())
            QTest::newRow(qPrintable(f)) << f;
    }

    // Each real file parses and writes back the bytes an independent reader
    // (a short python script) produces from it, which rewrites only the
    // element type of empty lists to COMPOUND as our writer does.
    void realFiles()
    {
        QFETCH(QString, file);
        VXL_REQUIRE_TESTDATA(testdata);
        const QString path = testdata + "/nbt/" + file;
        const QByteArray onDisk = fileBytes(path);
        QVERIFY(!onDisk.isEmpty());
        const QByteArray inflated = onDisk.startsWith("\x1f\x8b") ? gUncompress(onDisk) : onDisk;
        QVERIFY(!inflated.isEmpty());

        NBTParser parser(false);
        std::unique_ptr<TagCompound> root(parser.parse(inflated));
        QVERIFY(root);
        const QByteArray written = parser.serialize(root.get());

        QVERIFY2(oracleResults.contains(path), "the python reader gave no result");
        const QJsonObject result = oracleResults.value(path).toObject();
        const QByteArray expected = QByteArray::fromHex(result.value("hex").toString().toLatin1());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
        // Only empty lists' element types may differ from the file itself.
        QCOMPARE(written.size(), inflated.size());

        if (file != QLatin1String("bigtest.nbt"))
            return;
        const QJsonObject values = result.value("values").toObject();
        QVERIFY(values.size() >= 6);
        QCOMPARE(childAs<TagLong>(root.get(), "longTest", Tag::LONG)->value,
                 values.value("longTest").toString().toLongLong());
        QCOMPARE(childAs<TagShort>(root.get(), "shortTest", Tag::SHORT)->value,
                 qint16(values.value("shortTest").toString().toInt()));
        QCOMPARE(childAs<TagInt>(root.get(), "intTest", Tag::INT)->value, values.value("intTest").toString().toInt());
        QCOMPARE(double(childAs<TagFloat>(root.get(), "floatTest", Tag::FLOAT)->value),
                 values.value("floatTest").toString().toDouble());
        QCOMPARE(childAs<TagDouble>(root.get(), "doubleTest", Tag::DOUBLE)->value,
                 values.value("doubleTest").toString().toDouble());
        QCOMPARE(QString::fromUtf8(childAs<TagString>(root.get(), "stringTest", Tag::STRING)->value),
                 values.value("stringTest").toString());
        auto* bytes = childAs<TagByteArray>(root.get(),
                                            "byteArrayTest (the first 1000 values of (n*n*255+n*7)%100, starting with n=0 (0, 62, 34, 16, 8, ...))",
                                            Tag::BYTE_ARRAY);
        QVERIFY(bytes);
        qint64 sum = 0;
        for (char c : bytes->data)
            sum += qint8(c);
        QCOMPARE(QStringLiteral("sum:%1,count:%2").arg(sum).arg(bytes->data.size()),
                 values.value(QString::fromUtf8(bytes->name)).toString());
    }

    void realChunks_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<QString>("region");
        QTest::newRow("1.20.5") << "JAVA_1_20_5.zip" << "region/r.0.0.mca";
        QTest::newRow("1.12.2") << "JAVA_1_12_2.zip" << "region/r.-1.-1.mca";
    }

    // Chunks of real worlds, cut out of their region files and inflated by
    // the python reader, write back to what that reader makes of them.
    void realChunks()
    {
        QFETCH(QString, world);
        QFETCH(QString, region);
        VXL_REQUIRE_TESTDATA(testdata);
        QProcess py;
        py.start(vxltest::python3(), {QFINDTESTDATA("nbtoracle.py"), QStringLiteral("--region"),
                                             testdata + "/worlds/" + world, region, QStringLiteral("25")});
        QVERIFY(py.waitForFinished(120000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray chunks = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        QCOMPARE(chunks.size(), 25);
        NBTParser parser(false);
        for (const QJsonValue& c : chunks) {
            const QByteArray raw = QByteArray::fromHex(c.toObject().value("raw").toString().toLatin1());
            const QByteArray expected = QByteArray::fromHex(c.toObject().value("hex").toString().toLatin1());
            std::unique_ptr<TagCompound> root(parser.parse(raw));
            QVERIFY(root);
            QVERIFY(root->childCount > 0);
            QVERIFY(parser.serialize(root.get()) == expected);
        }
    }

    // Every chunk of every region file (blocks, entities, points of
    // interest) of both Java worlds reads and writes back byte for byte
    // (empty lists aside, which are written with element type 10): several
    // game versions, and a thread's name and string caches reused from one
    // chunk to the next.
    void everyJavaRegionChunkRoundTrips_data()
    {
        QTest::addColumn<QString>("world");
        QTest::newRow("1.12.2") << QStringLiteral("JAVA_1_12_2.zip");
        QTest::newRow("1.20.5") << QStringLiteral("JAVA_1_20_5.zip");
    }
    void everyJavaRegionChunkRoundTrips()
    {
        QFETCH(QString, world);
        VXL_REQUIRE_TESTDATA(testdata);
        const QString dir = vxltest::makeTempDir("regions");
        const ZipUtils::Result unpacked = ZipUtils::extractFile(
            testdata + "/worlds/" + world, dir, [](const QString& name) { return name.endsWith(".mca"); });
        QVERIFY2(unpacked.ok, qPrintable(unpacked.error));
        NBTParser parser(false);
        int regions = 0, chunks = 0;
        for (const QString& name : unpacked.entries) {
            if (!name.endsWith(".mca"))
                continue;
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray region = f.readAll();
            ++regions;
            // 1024 big-endian locations (4 KiB sector in the top 24 bits),
            // each chunk a 4-byte length, a compression byte and the stream.
            for (int i = 0; i < 1024 && region.size() >= 8192; ++i) {
                const qint64 at = qint64(readUInt32(region, i * 4, false) >> 8) * 4096;
                if (at == 0)
                    continue;
                QVERIFY(at + 5 <= region.size());
                const qint64 length = readUInt32(region, at, false);
                QVERIFY(length >= 1 && at + 4 + length <= region.size());
                const QByteArray nbt = gUncompress(region.mid(int(at + 5), int(length - 1)));
                QVERIFY2(!nbt.isEmpty(), qPrintable(name));
                std::unique_ptr<TagCompound> root(parser.parse(nbt));
                const QString where = QStringLiteral("%1 chunk %2").arg(name).arg(i);
                QVERIFY2(root, qPrintable(where));
                QByteArray expected = nbt;
                QVERIFY2(expected.at(0) == 10 && givesEmptyListsCompoundType(expected, 3 + readUInt16(nbt, 1, false), 10) > 0,
                         qPrintable(where));
                QVERIFY2(parser.serialize(root.get()) == expected, qPrintable(where));
                ++chunks;
            }
        }
        QVERIFY(regions >= 6);
        QVERIFY(chunks > 1000);
    }

    // A reading thread keeps its name and string caches (and the byte
    // arrays its tags share with them) for as long as it lives. A tag that a
    // holder (a script) still shares stays whole when its document is freed
    // on another thread, after the reading thread has ended, and when the
    // holder finally drops it on yet another thread; threads that read and
    // free each other's documents at once see only their own documents.
    void sharedTagOutlivesItsDocumentAcrossThreads()
    {
        const QByteArray doc = everyTypeFixture(false);
        QSharedPointer<Tag> kept;
        std::unique_ptr<TagCompound> root;
        std::thread reader([&] {
            root.reset(NBTParser(false).parse(doc));
            if (root && root->contains("compounds", Tag::LIST))
                kept = LuaObject::sharedOf(static_cast<TagList*>(root->lastFound)->child(0));
        });
        reader.join(); // the reading thread and its caches are gone
        QVERIFY(root);
        QVERIFY(kept);
        std::thread freer([&] { root.reset(); });
        freer.join();
        QCOMPARE(kept->parent, static_cast<TagContainer*>(nullptr));
        QCOMPARE(kept->type, Tag::COMPOUND);
        QCOMPARE(kept->children.size(), 1);
        QCOMPARE(kept->children.at(0)->parent, static_cast<TagContainer*>(static_cast<TagCompound*>(kept.data())));
        const QByteArray alone = NBTParser(false).serialize(kept.data());
        QVERIFY(!alone.isEmpty());

        // Several threads read and free each other's documents at once.
        QVector<TagCompound*> roots(64, nullptr);
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&, t] {
                for (int i = t; i < roots.size(); i += 4)
                    roots[i] = NBTParser(false).parse(doc);
            });
        }
        for (std::thread& w : workers)
            w.join();
        workers.clear();
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&, t] {
                for (int i = (t + 1) % 4; i < roots.size(); i += 4) {
                    const QByteArray again = NBTParser(false).serialize(roots[i]);
                    delete roots[i];
                    roots[i] = again == doc ? new TagCompound("ok") : nullptr;
                }
            });
        }
        for (std::thread& w : workers)
            w.join();
        for (TagCompound* r : roots) {
            QVERIFY(r);
            QCOMPARE(r->name, QByteArray("ok"));
            delete r;
        }

        // Checked here: a failed check must be made on the test's own thread.
        QByteArray again;
        std::thread dropper([&] {
            // The last holder lets go here; the copy made from it first is
            // the same document.
            std::unique_ptr<Tag> copy(kept->clone());
            kept.reset();
            NBTParser(false).writeTag(again, copy.get(), false);
        });
        dropper.join();
        QVERIFY(again == alone);
        QVERIFY(!kept);
    }

    // Names and strings a thread reads more than once are shared by all the
    // tags that carry them, for as long as the process runs. Such a name
    // still behaves as the tag's own: changing it in one tag changes no
    // other tag, and it stays readable after the reading thread has ended
    // and every other document holding it has been freed.
    void repeatedNamesStayEachTagsOwn()
    {
        const QByteArray doc = everyTypeFixture(false);
        std::unique_ptr<TagCompound> first, second, third;
        QSharedPointer<TagString> kept;
        std::thread reader([&] {
            NBTParser parser(false);
            first.reset(parser.parse(doc));
            second.reset(parser.parse(doc));
            third.reset(parser.parse(doc));
            if (second && second->contains("string", Tag::STRING))
                kept = LuaObject::sharedOf(static_cast<TagString*>(second->lastFound));
        });
        reader.join();
        QVERIFY(first && second && third && kept);

        kept->name.data()[0] = 'S';
        kept->value.data()[0] = 'T';
        static_cast<TagCompound*>(kept->parent)->child(1)->name.append("!");
        QCOMPARE(kept->name, QByteArray("String"));
        QCOMPARE(kept->value, QByteArray("T\xC3\xA9x"));
        for (TagCompound* other : {first.get(), third.get()}) {
            QCOMPARE(childAs<TagString>(other, "string", Tag::STRING)->value, QByteArray("t\xC3\xA9x"));
            QCOMPARE(other->child(1)->name, QByteArray("short"));
            QCOMPARE(NBTParser(false).serialize(other), doc);
        }

        std::thread freer([&] {
            first.reset();
            second.reset();
            third.reset();
        });
        freer.join();
        QCOMPARE(kept->parent, static_cast<TagContainer*>(nullptr));
        kept->name[0] = 's';
        kept->value[0] = 't';
        QByteArray alone;
        QVERIFY(NBTParser(false).writeTag(alone, kept.data(), false));
        QCOMPARE(alone, QByteArray::fromHex("080006") + "string" + QByteArray::fromHex("0004") + "t\xC3\xA9x");
        // A document read on this thread after all that is the original.
        std::unique_ptr<TagCompound> again(NBTParser(false).parse(doc));
        QVERIFY(again);
        QCOMPARE(NBTParser(false).serialize(again.get()), doc);
    }
};

VXL_TEST_MAIN(TestNBTParser)
#include "tst_nbtparser.moc"
