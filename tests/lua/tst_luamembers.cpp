#include "testsupport.h"

#include "lua/jsonvalue.h"
#include "lua/luaruntime.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include <QRegularExpression>
#include <thread>

#include <lua.hpp>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_luamembers {

// The members that scripts call on tags and JSON values, driven from Lua.
namespace {

QString tryLua(LuaRuntime& rt, const QByteArray& body)
{
    const QByteArray script = "local ok, e = pcall(function()\n" + body +
                              "\nend)\nRESULT = ok and 'OK' or tostring(e)";
    if (!rt.runScript(script))
        return QStringLiteral("<script failed>");
    lua_getglobal(rt.state(), "RESULT");
    QString r = QString::fromUtf8(lua_tostring(rt.state(), -1));
    lua_pop(rt.state(), 1);
    static const QRegularExpression position(QStringLiteral("^[^:\\s]+:\\d+: "));
    return r.remove(position);
}

QByteArray globalBytes(LuaRuntime& rt, const char* name)
{
    lua_getglobal(rt.state(), name);
    size_t len = 0;
    const char* s = lua_tolstring(rt.state(), -1, &len);
    QByteArray r = s ? QByteArray(s, int(len)) : QByteArray("<nil>");
    lua_pop(rt.state(), 1);
    return r;
}

} // namespace

class TestLuaMembers : public QObject
{
    Q_OBJECT

    std::unique_ptr<LuaRuntime> rt;

private slots:
    void init() { rt = std::make_unique<LuaRuntime>(vxltest::makeTempDir(), false, true); }
    void cleanup() { rt.reset(); }

    // Each row runs `code` on `a`, a TagIntArray named "arr" of 4 zero bytes,
    // and expects R (tostring of the result) and the log line (if any).
    void arrayAccess_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("warning");
        const QString w = QStringLiteral("WARNING-Call to '%1' of tag 'arr' failed due to an index out of range!");
        QTest::newRow("getInt in range") << QByteArray("R = a:getInt(0)") << QByteArray("0") << QString();
        QTest::newRow("getInt past end") << QByteArray("R = a:getInt(1)") << QByteArray("0") << w.arg("getInt");
        QTest::newRow("getInt negative") << QByteArray("R = a:getInt(-1)") << QByteArray("0") << w.arg("getInt");
        QTest::newRow("getUInt names getInt") << QByteArray("R = a:getUInt(2, true)") << QByteArray("0") << w.arg("getInt");
        QTest::newRow("getULong names getLong") << QByteArray("R = a:getULong(0)") << QByteArray("0") << w.arg("getLong");
        QTest::newRow("getUShort names getShort") << QByteArray("R = a:getUShort(3)") << QByteArray("0") << w.arg("getShort");
        QTest::newRow("getByte past end") << QByteArray("R = a:getByte(4)") << QByteArray("0") << w.arg("getByte");
        QTest::newRow("setInt out of range") << QByteArray("a:setInt(1, 5); R = a:getInt(0)") << QByteArray("0") << w.arg("setInt");
        QTest::newRow("setLong out of range") << QByteArray("a:setLong(0, 5); R = a:getSize()") << QByteArray("4") << w.arg("setLong");
        QTest::newRow("setInt BE") << QByteArray("a:setInt(0, 0x01020304); R = a:getByte(0) .. ',' .. a:getByte(3)")
                                   << QByteArray("1,4") << QString();
        QTest::newRow("setInt LE") << QByteArray("a:setInt(0, 0x01020304, true); R = a:getByte(0) .. ',' .. a:getByte(3)")
                                   << QByteArray("4,1") << QString();
        QTest::newRow("unsigned read") << QByteArray("a:setInt(0, 0xFFFFFFFF); R = a:getUInt(0) .. ',' .. a:getInt(0)")
                                       << QByteArray("4294967295,-1") << QString();
        QTest::newRow("setShort and getShort LE")
            << QByteArray("a:setShort(2, 0xFFFE, true); R = a:getShort(2, true) .. ',' .. a:getUShort(2, true)")
            << QByteArray("-2,65534") << QString();
        QTest::newRow("setByte") << QByteArray("a:setByte(1, 200); R = a:getByte(1)") << QByteArray("-56") << QString();
        QTest::newRow("clear") << QByteArray("a:clear(); R = a:getSize() .. ',' .. a.size") << QByteArray("0,0") << QString();
    }

    void arrayAccess()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, result);
        QFETCH(QString, warning);
        vxltest::LogCapture log;
        QCOMPARE(tryLua(*rt, "local a = TagIntArray.new('arr', 1)\n" + code + "\nR = tostring(R)"), QStringLiteral("OK"));
        QCOMPARE(globalBytes(*rt, "R"), result);
        if (warning.isEmpty())
            QVERIFY2(log.count("WARNING-") == 0, qPrintable(log.lines().join('\n')));
        else
            QVERIFY2(log.lines().contains(warning), qPrintable(log.lines().join('\n')));
    }

    void appendAndPrepend_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("appendShort LE") << QByteArray("a:appendShort(0x0102, true)") << QByteArray::fromHex("0201");
        QTest::newRow("appendShort BE") << QByteArray("a:appendShort(0x0102)") << QByteArray::fromHex("0102");
        QTest::newRow("appendInt both") << QByteArray("a:appendInt(0x01020304) a:appendInt(0x01020304, true)")
                                        << QByteArray::fromHex("0102030404030201");
        QTest::newRow("appendLong LE") << QByteArray("a:appendLong(0x0102030405060708, true)")
                                       << QByteArray::fromHex("0807060504030201");
        QTest::newRow("prepend after append") << QByteArray("a:appendByte(1) a:prependByte(2) a:prependShort(0x0304, true)")
                                              << QByteArray::fromHex("04030201");
        QTest::newRow("prependInt BE") << QByteArray("a:appendByte(9) a:prependInt(0x0A0B0C0D)")
                                       << QByteArray::fromHex("0a0b0c0d09");
        QTest::newRow("prependLong BE") << QByteArray("a:prependLong(1)") << QByteArray::fromHex("0000000000000001");
        QTest::newRow("appendString UTF-8") << QByteArray("a:appendString('\xc3\xa9')") << QByteArray::fromHex("c3a9");
        QTest::newRow("prependString") << QByteArray("a:appendByte(0) a:prependString('ab')") << QByteArray("ab\0", 3);
    }

    void appendAndPrepend()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, bytes);
        auto* array = new TagByteArray("b");
        rt->setGlobalObject("A", LuaObject::sharedOf<LuaObject>(array));
        QCOMPARE(tryLua(*rt, "local a = A\n" + code + "\nSIZE = a:getSize()"), QStringLiteral("OK"));
        QCOMPARE(array->data.toHex(), bytes.toHex());
        QCOMPARE(globalBytes(*rt, "SIZE").toInt(), bytes.size());
    }

    void containers()
    {
        QCOMPARE(tryLua(*rt, "local c = TagCompound.new('root')\n"
                             "assert(c:getRow() == -1 and not c:hasParent())\n"
                             "local i = c:addChild(TagInt.new('i', 1))\n"
                             "c:addChild(TagString.new('s', 'v'), 0)\n"
                             "assert(c.childCount == 2 and i:getRow() == 1 and i:hasParent())\n"
                             "assert(i.parentTag.name == 'root')\n"
                             "assert(c:contains('i') and c.lastFound.value == 1)\n"
                             "assert(c:contains('i', TYPE.INT) and not c:contains('i', TYPE.STRING))\n"
                             "local l = TagList.new('l'); c:addChild(l)\n"
                             "l:addChild(TagInt.new('', 5)); l:addChild(TagString.new('', 'x'))\n"
                             "assert(l.childCount == 1 and l.listType == TYPE.INT)\n"
                             "assert(c:contains('l', TYPE.LIST, TYPE.INT) and not c:contains('l', TYPE.LIST, TYPE.STRING))\n"
                             "local copy = c:clone(); copy:child(0).value = 'changed'\n"
                             "assert(c:child(0).value == 'v' and not copy:hasParent())\n"
                             "c:removeChild(0); assert(c.childCount == 2 and i:getRow() == 0)\n"
                             "l:clear(); assert(l.childCount == 0 and l.listType == TYPE.UNDEFINED)\n"
                             "assert(c:child(7) == nil)"),
                 QStringLiteral("Returned tag was null"));
        // child(7) is out of range: the null result is a Lua error, as for
        // every null tag result; everything before it held.
        QCOMPARE(tryLua(*rt, "local b = TagByte.new('b', -3); local f = TagFloat.new('f', 1.5)\n"
                             "local l = TagLong.new('l'); l.value = 0x7FFFFFFFFFFFFFFF\n"
                             "R = b.value .. ',' .. f.value .. ',' .. l.value .. ',' .. TagShort.new('s', 2).value .. ',' .. TagDouble.new('d', 0.25).value"),
                 QStringLiteral("OK"));
        QCOMPARE(globalBytes(*rt, "R"), QByteArray("-3,1.5,9223372036854775807,2,0.25"));
    }

    // NBT:Parse and NBT:Serialize agree with the native reader and writer.
    void nbtParserObject()
    {
        TagCompound root("r");
        root.addChild(new TagInt("i", 7));
        const QByteArray be = NBTParser(false).serialize(&root).toHex();
        const QByteArray le = NBTParser(true).serialize(&root).toHex();
        rt->runScript("NBT = LuaNBTParser.new()");
        QCOMPARE(tryLua(*rt, "local t = NBT:Parse('" + be + "')\n"
                             "assert(t.name == 'r' and t:child(0).value == 7)\n"
                             "BE = NBT:Serialize(t); LE = NBT:Serialize(t, true)\n"
                             "local u = NBT:Parse(LE, true); assert(u:child(0).value == 7)\n"
                             "W = NBT:Serialize(TagInt.new('x', 1))"),
                 QStringLiteral("OK"));
        QCOMPARE(globalBytes(*rt, "BE"), be);
        QCOMPARE(globalBytes(*rt, "LE"), le);
        QCOMPARE(globalBytes(*rt, "W"), QByteArray("0300017800000001"));
        QCOMPARE(tryLua(*rt, "NBT:Parse('0a00')"), QStringLiteral("Returned tag was null"));
    }

    // A tag a script keeps stays valid when the rest of its document is
    // freed on another thread than the one that read it, both threads gone.
    void keptTagOutlivesItsDocumentOnOtherThreads()
    {
        TagCompound source("doc");
        auto* list = static_cast<TagList*>(source.addChild(new TagList("items")));
        for (int i = 0; i < 3; ++i) {
            auto* item = new TagCompound();
            item->addChild(new TagString("id", "minecraft:stone"));
            item->addChild(new TagInt("n", i));
            list->addChild(item);
        }
        const QByteArray bytes = NBTParser(false).serialize(&source);
        QSharedPointer<LuaObject> doc;
        std::thread reader([&] { doc = LuaObject::sharedOf<LuaObject>(NBTParser(false).parse(bytes)); });
        reader.join();
        QVERIFY(doc);
        rt->setGlobalObject("DOC", doc);
        QCOMPARE(tryLua(*rt, "KEPT = DOC:child(0):child(2)\nDOC = nil\ncollectgarbage()"), QStringLiteral("OK"));
        std::thread freer([&] { doc.reset(); });
        freer.join();
        rt->runScript("NBT = LuaNBTParser.new()");
        QCOMPARE(tryLua(*rt, "assert(not KEPT:hasParent() and KEPT.childCount == 2)\n"
                             "assert(KEPT:child(0).value == 'minecraft:stone' and KEPT:child(1).value == 2)\n"
                             "KEPT:child(1).value = 5\nOUT = NBT:Serialize(KEPT)"),
                 QStringLiteral("OK"));
        TagCompound expected;
        expected.addChild(new TagString("id", "minecraft:stone"));
        expected.addChild(new TagInt("n", 5));
        QCOMPARE(globalBytes(*rt, "OUT"), NBTParser(false).serialize(&expected).toHex());
    }

    void jsonValues_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("warning");
        QTest::newRow("empty array") << QByteArray("R = JSONValue.new(JSON_TYPE.ARRAY):serialize()") << QByteArray("[]") << QString();
        QTest::newRow("null serialize") << QByteArray("R = JSONValue.new():serialize()") << QByteArray("")
                                        << QStringLiteral("WARNING-Json serialization failed because variable is not an array or object!");
        QTest::newRow("types") << QByteArray("R = ''; for t = 0, 7 do R = R .. JSONValue.new(t).type end")
                               << QByteArray("01234560") << QString();
        QTest::newRow("setDouble fraction") << QByteArray("local v = JSONValue.new(2); v:setDouble(2.5); R = v:getDouble()")
                                            << QByteArray("0.0") << QString();
        QTest::newRow("setDouble whole") << QByteArray("local v = JSONValue.new(2); v:setDouble(3); R = v:getDouble()")
                                         << QByteArray("3.0") << QString();
        QTest::newRow("getInt truncates") << QByteArray("local v = JSONValue.new(); v:parse('[-2.7]'); R = v:child(0):getInt()")
                                          << QByteArray("-2") << QString();
        QTest::newRow("parse bare number") << QByteArray("local v = JSONValue.new(4); v:parse('12'); R = v.type")
                                           << QByteArray("6") << QString();
        QTest::newRow("parse error") << QByteArray("local v = JSONValue.new(4); v:parse('{'); R = v.type") << QByteArray("6") << QString();
        QTest::newRow("parse and serialize")
            << QByteArray("local v = JSONValue.new(); v:parse(' { \"a\" : [1, true, \"x\"] } '); R = v:serialize()")
            << QByteArray("{\"a\":[1,true,\"x\"]}") << QString();
        QTest::newRow("contains nil never") << QByteArray("local v = JSONValue.new(); v:parse('{\"k\":null}'); R = tostring(v:contains('k', JSON_TYPE.NIL))")
                                            << QByteArray("false") << QString();
        QTest::newRow("contains and lastFound")
            << QByteArray("local v = JSONValue.new(); v:parse('{\"k\":\"s\",\"n\":1}')\n"
                          "assert(v:contains('n', JSON_TYPE.DOUBLE)); local f = v.lastFound\n"
                          "assert(not v:contains('k', JSON_TYPE.DOUBLE))\n"
                          "f:setDouble(5); R = f:getInt() .. v:serialize()")
            << QByteArray("5{\"k\":\"s\",\"n\":1}") << QString();
        QTest::newRow("contains on array") << QByteArray("R = tostring(JSONValue.new(4):contains('k', 1))") << QByteArray("false")
                                           << QStringLiteral("WARNING-Attempted to call 'contains' on a non-object JSON variable!");
        QTest::newRow("addChild object and array")
            << QByteArray("local o = JSONValue.new(5); local s = JSONValue.new(3); s:setString('v')\n"
                          "o:addChild(s, 'a'); o:addChild(JSONValue.new(1)); local a = JSONValue.new(4)\n"
                          "a:addChild(s, 'ignored'); a:addChild(o); s:setString('later')\n"
                          "R = a:serialize() .. a.childCount")
            << QByteArray("[\"v\",{\"\":false,\"a\":\"v\"}]2") << QString();
        QTest::newRow("addChild non-container") << QByteArray("JSONValue.new(2):addChild(JSONValue.new(1)); R = 'x'") << QByteArray("x")
                                                << QStringLiteral("WARNING-Attempted to add child on a non-container JSON variable!");
        QTest::newRow("addChild of a tag adds nothing") << QByteArray("local a = JSONValue.new(4); a:addChild(TagInt.new()); R = a:serialize()")
                                                        << QByteArray("[]") << QString();
        QTest::newRow("child is a copy") << QByteArray("local a = JSONValue.new(); a:parse('[true]'); a:child(0):setBool(false); R = a:serialize()")
                                         << QByteArray("[true]") << QString();
        QTest::newRow("child out of range") << QByteArray("R = JSONValue.new(4):child(0).type") << QByteArray("0")
                                            << QStringLiteral("WARNING-JSONValue method 'child' index higher than child count!");
        QTest::newRow("child of non-array") << QByteArray("R = JSONValue.new(5):child(-1).type") << QByteArray("0")
                                            << QStringLiteral("WARNING-JSONValue method 'child' requested on non-array variable!");
        QTest::newRow("childCount of object") << QByteArray("R = JSONValue.new(5).childCount") << QByteArray("0")
                                              << QStringLiteral("WARNING-JSONValue property 'childCount' requested on non-array variable!");
        QTest::newRow("getBool wrong") << QByteArray("R = tostring(JSONValue.new(3):getBool())") << QByteArray("false")
                                       << QStringLiteral("WARNING-JSONValue method 'getBool' called on non-bool variable!");
        QTest::newRow("setBool wrong") << QByteArray("local v = JSONValue.new(3); v:setBool(true); R = v:getString()") << QByteArray("")
                                       << QStringLiteral("WARNING-JSONValue method 'setBool' called on non-bool variable!");
        QTest::newRow("getString wrong") << QByteArray("R = JSONValue.new(1):getString()") << QByteArray("")
                                         << QStringLiteral("WARNING-JSONValue method 'getString' called on non-string variable!");
        QTest::newRow("setString wrong") << QByteArray("JSONValue.new(1):setString('x'); R = 'x'") << QByteArray("x")
                                         << QStringLiteral("WARNING-JSONValue method 'setString' called on non-string variable!");
        QTest::newRow("getDouble wrong") << QByteArray("R = JSONValue.new(1):getDouble()") << QByteArray("0.0")
                                         << QStringLiteral("WARNING-JSONValue method 'getDouble' called on non-double variable!");
        QTest::newRow("getInt wrong") << QByteArray("R = JSONValue.new(1):getInt()") << QByteArray("0")
                                      << QStringLiteral("WARNING-JSONValue method 'getInt' called on non-double variable!");
        QTest::newRow("setDouble wrong") << QByteArray("JSONValue.new(1):setDouble(1); R = 'x'") << QByteArray("x")
                                         << QStringLiteral("WARNING-JSONValue method 'setDouble' called on non-double variable!");
        QTest::newRow("setInt wrong") << QByteArray("JSONValue.new(0):setInt(1); R = 'x'") << QByteArray("x")
                                      << QStringLiteral("WARNING-JSONValue method 'setInt' called on non-double variable!");
        QTest::newRow("lastFound before contains") << QByteArray("local ok, e = pcall(function() return JSONValue.new(5).lastFound end); R = e")
                                                   << QByteArray("Returned JSONValue was null") << QString();
    }

    void jsonValues()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, result);
        QFETCH(QString, warning);
        vxltest::LogCapture log;
        QCOMPARE(tryLua(*rt, code + "\nR = tostring(R)"), QStringLiteral("OK"));
        QByteArray r = globalBytes(*rt, "R");
        if (r.endsWith(QByteArray("Returned JSONValue was null")))
            r = "Returned JSONValue was null";
        QCOMPARE(r, result);
        if (warning.isEmpty())
            QVERIFY2(log.count("WARNING-") == 0, qPrintable(log.lines().join('\n')));
        else
            QVERIFY2(log.lines().contains(warning), qPrintable(log.lines().join('\n')));
    }

    // The value a script keeps from lastFound outlives the next contains
    // and the value that made it.
    void jsonLastFoundOwnership()
    {
        QCOMPARE(tryLua(*rt, "local v = JSONValue.new(); v:parse('{\"a\":true,\"b\":false}')\n"
                             "assert(v:contains('a', JSON_TYPE.BOOL)); local a = v.lastFound\n"
                             "assert(v:contains('b', JSON_TYPE.BOOL)); v = nil; collectgarbage()\n"
                             "R = tostring(a:getBool())"),
                 QStringLiteral("OK"));
        QCOMPARE(globalBytes(*rt, "R"), QByteArray("true"));
    }
};

} // namespace tst_luamembers

VXL_TEST_MAIN(tst_luamembers::TestLuaMembers)
#include "tst_luamembers.moc"
