/*
 * Exercises LuaRuntime, the bridge that exposes registered native classes to Lua scripts. Each
 * test drives the bridge by running small scripts and reading back globals. A runtime comes from
 * makeRuntime, which also registers Probe. Script text goes through tryLua, which wraps it in
 * pcall and reduces the outcome to "OK" or an error message without its position prefix. Results
 * are read with global, which maps a Lua global onto a QVariant, and native code calls script
 * functions through callFunction with Qt's Q_ARG and Q_RETURN_ARG. Probe's static live counter is
 * shared by every runtime and test, so the collector tests compare against a count taken at their
 * start.
 */
#include "testsupport.h"

#include "lua/conversioncontext.h"
#include "lua/jsonvalue.h"
#include "lua/luaruntime.h"
#include "lua/nbtfilecontext.h"
#include "nbt/tags.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <lua.hpp>

// A class of the test's own, to reach the bridge with shapes no program
// class has (ten parameters, a null result, a live-object count). Outside
// the file's namespace: scripts know a class by its qualified name.
class Probe : public LuaObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ getCount WRITE setCount)

public:
    // Construction increments the shared live counter and the destructor decrements it, so
    // Probe::live equals the number of Probe instances not yet destroyed; the collector and leak
    // tests read it to see when Lua has released objects it created.
    Q_INVOKABLE Probe() { live.ref(); }
    ~Probe() override { live.deref(); }

    // Ten parameters: dispatchByArgumentCount shows that exactly ten script arguments are
    // accepted, while eleven are refused with the "more than '10'" message instead of the "not
    // found" one.
    Q_INVOKABLE int sum10(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j)
    {
        return a + b + c + d + e + f + g + h + i + j;
    }
    // Records the int the bridge produced from the script value, so conversions can check that 2.5
    // arrived as 0 and 3.0 as 3.
    Q_INVOKABLE void take(int v) { lastInt = v; }
    // Stores the bytes and returns their count, so a script can confirm that embedded zero bytes
    // survive the conversion: 'a\0b\0' yields 4.
    Q_INVOKABLE int takeBytes(const QByteArray& b)
    {
        lastBytes = b;
        return b.size();
    }
    // Always returns null, so tests can see the bridge raise "Returned tag was null" rather than
    // hand nil back to the script.
    Q_INVOKABLE Tag* nullTag() { return nullptr; }
    // Marked L_WR; in a read-only runtime the bridge refuses this call with "Attempted to call
    // 'poke' for read-only object 'Probe'".
    Q_INVOKABLE L_WR void poke() { ++pokes; }

    int getCount() const { return count; }
    void setCount(int v) { count = v; }

    // Count of live Probe objects across all runtimes; tests read it with loadAcquire.
    static QAtomicInt live;
    // Stays -1 until take is called.
    int lastInt = -1;
    QByteArray lastBytes;
    // Backs the count property, which scripts read and write as p.count.
    int count = 0;
    int pokes = 0;
};
// The single definition of the counter; QAtomicInt's default constructor starts it at zero.
QAtomicInt Probe::live;

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_luaruntime {

namespace {

// Runs `body` inside pcall and returns "OK" or the error message.
QString tryLua(LuaRuntime& rt, const QByteArray& body)
{
    // The body runs as an anonymous function under pcall, so a Lua error is caught and its message
    // stored in RESULT instead of failing runScript; a body that does not compile still fails the
    // whole chunk.
    const QByteArray script = "local ok, e = pcall(function()\n" + body +
                              "\nend)\nRESULT = ok and 'OK' or tostring(e)";
    // Reached when the wrapper chunk itself cannot load or run, typically a syntax error in body;
    // the fixed marker makes the comparison fail visibly.
    if (!rt.runScript(script))
        return QStringLiteral("<script failed>");
    // The pushed value is popped below, leaving the stack as found; callFunctionKeepsStackBalanced
    // relies on a stack top of zero.
    lua_getglobal(rt.state(), "RESULT");
    QString r = QString::fromUtf8(lua_tostring(rt.state(), -1));
    lua_pop(rt.state(), 1);
    // luaL_error puts the script position in front ("script:2: ").
    static const QRegularExpression position(QStringLiteral("^[^:\\s]+:\\d+: "));
    // For example "script:2: boom" becomes "boom"; a message without a position prefix passes
    // unchanged.
    return r.remove(position);
}

// Maps a Lua global onto a QVariant: nil gives an invalid QVariant, integers qlonglong, floats
// double, and strings QByteArray; any other type becomes text such as "<table>", so a failed
// comparison shows what was found.
QVariant global(LuaRuntime& rt, const char* name)
{
    lua_State* L = rt.state();
    QVariant v;
    switch (lua_getglobal(L, name)) {
    case LUA_TNIL: break;
    case LUA_TBOOLEAN: v = bool(lua_toboolean(L, -1)); break;
    case LUA_TNUMBER:
        // Keeps Lua's integer and float subtypes apart, so 3 reads as qlonglong and 2.5 as double.
        v = lua_isinteger(L, -1) ? QVariant(qlonglong(lua_tointeger(L, -1))) : QVariant(lua_tonumber(L, -1));
        break;
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // The explicit length keeps embedded zero bytes, which tests of 'x\0y' and 'a\0b' depend
        // on.
        v = QByteArray(s, int(len));
        break;
    }
    default: v = QStringLiteral("<%1>").arg(QString::fromLatin1(luaL_typename(L, -1))); break;
    }
    // Pops the value lua_getglobal pushed, on every branch of the switch.
    lua_pop(L, 1);
    return v;
}

} // namespace

// Each slot builds its own runtimes, so slots share nothing but Probe::live.
class TestLuaRuntime : public QObject
{
    Q_OBJECT

    std::unique_ptr<LuaRuntime> makeRuntime(bool readOnly = false,
                                            LuaRuntime::Libraries libs = LuaRuntime::Libraries::Full)
    {
        // Each runtime gets a fresh temporary directory; as basePath shows, with the third
        // argument true that path itself becomes BASE_PATH.
        auto rt = std::make_unique<LuaRuntime>(vxltest::makeTempDir(), readOnly, true, libs);
        // Registration is what lets scripts call Probe.new; classes such as TagCompound are
        // reachable with no call here.
        rt->registerClass(&Probe::staticMetaObject);
        return rt;
    }

private slots:
    void dispatchByArgumentCount()
    {
        auto rt = makeRuntime();
        QCOMPARE(tryLua(*rt, "local p = Probe.new(); S = p:sum10(1,2,3,4,5,6,7,8,9,10)"), QStringLiteral("OK"));
        QCOMPARE(global(*rt, "S").toInt(), 55);
        // Eleven arguments exceed the widest signature the bridge dispatches and get a different
        // message from a count that merely has no matching overload, as two arguments show next.
        QCOMPARE(tryLua(*rt, "Probe.new():sum10(1,2,3,4,5,6,7,8,9,10,11)"),
                 QStringLiteral("Method 'sum10' could not be invoked because more than '10' arguments were set in the script"));
        QCOMPARE(tryLua(*rt, "Probe.new():sum10(1,2)"),
                 QStringLiteral("Method 'sum10' could not be invoked because 'sum10' with '2' arguments could not be found"));

        // Overloads of one name differ by argument count only.
        QCOMPARE(tryLua(*rt, "local a = TagIntArray.new('a', 2)\n"
                             "a:setInt(4, 0x01020304)\n"
                             "BE = a:getInt(4); LE = a:getInt(4, true)"),
                 QStringLiteral("OK"));
        // Writes 0x01020304 at position 4 of a two-element array and reads it back; the
        // one-argument getInt returns it unchanged, while the overload with true returns the bytes
        // reversed, 0x04030201.
        QCOMPARE(global(*rt, "BE").toLongLong(), 0x01020304);
        QCOMPARE(global(*rt, "LE").toLongLong(), 0x04030201);
        QCOMPARE(tryLua(*rt, "TagIntArray.new('a', 2):getInt()"),
                 QStringLiteral("Method 'getInt' could not be invoked because 'getInt' with '0' arguments could not be found"));
        // Conversion is not tried across counts: a string for an int fails.
        QCOMPARE(tryLua(*rt, "TagIntArray.new('a', 2):getInt('3')"),
                 QStringLiteral("Method 'getInt' failed to invoke due to an unrecognized lua argument type."));
        // An unknown name reads as nil, so calling it gives Lua's own "attempt to call a nil
        // value" error, not a bridge message.
        QVERIFY(tryLua(*rt, "TagIntArray.new('a', 2):nosuch()").contains(QStringLiteral("nil value")));
    }

    void fieldsAndProperties()
    {
        auto rt = makeRuntime();
        QCOMPARE(tryLua(*rt, "local p = Probe.new()\n"
                             "U = p.foo\n"
                             "p.foo = 1; F = p.foo\n"
                             "p.count = 7; C = p.count\n"
                             "local c = TagCompound.new('root'); c:addChild(TagInt.new('i', 3))\n"
                             "c:child(0).mark = 'x'\n"
                             "OTHER = c:child(0).mark\n"
                             "V = c:child(0).value; N = c:child(0).name; T = c:child(0).type"),
                 QStringLiteral("OK"));
        // A name that is neither property nor method reads as nil until assigned; assigning stores
        // a script field on that userdata, which reads back as 1.
        QVERIFY(!global(*rt, "U").isValid());
        QCOMPARE(global(*rt, "F").toInt(), 1);
        QCOMPARE(global(*rt, "C").toInt(), 7);
        // Each child(0) call yields a separate userdata for the same tag, so a field set through
        // one result is not seen through the next.
        QVERIFY2(!global(*rt, "OTHER").isValid(), "each userdata has its own field table");
        QCOMPARE(global(*rt, "V").toInt(), 3);
        QCOMPARE(global(*rt, "N").toByteArray(), QByteArray("i"));
        // An int tag's type reads 3, the same value TYPE.INT has in globals.
        QCOMPARE(global(*rt, "T").toInt(), 3);

        QCOMPARE(tryLua(*rt, "TagInt.new('a', 1).type = 3"),
                 QStringLiteral("Property 'type' for object 'TagInt' is not writable"));
        // A table cannot be converted to the property's native type, so the write is refused
        // rather than ignored.
        QCOMPARE(tryLua(*rt, "TagInt.new('a', 1).value = {}"),
                 QStringLiteral("Property 'value' failed to be written due to an unrecognized lua type."));
        QCOMPARE(tryLua(*rt, "local t = TagString.new('a'); t.value = 'x\\0y'; L = #t.value; t.name = 'n'; NM = t.name"),
                 QStringLiteral("OK"));
        // The string property keeps its embedded zero byte: 'x\0y' has length 3.
        QCOMPARE(global(*rt, "L").toInt(), 3);
        QCOMPARE(global(*rt, "NM").toByteArray(), QByteArray("n"));
        // A numeric key is no member name, so it gets the bridge's indexing error rather than nil.
        QCOMPARE(tryLua(*rt, "local x = TagInt.new('a')[1]"),
                 QStringLiteral("Attempting to index 'TagInt' without a native property or method name"));
    }

    void constructors()
    {
        auto rt = makeRuntime();
        QCOMPARE(tryLua(*rt, "A = TagInt.new('a', 5).value\n"
                             "B = TagIntArray.new('b', 3).size\n"
                             "C = TagLongArray.new('c', 2):getSize()\n"
                             "D = TagCompound.new().childCount\n"
                             "E = TagByte.new('e').value"),
                 QStringLiteral("OK"));
        QCOMPARE(global(*rt, "A").toInt(), 5);
        // Array sizes read in bytes: 3 ints give 3 * 4 = 12 and 2 longs give 2 * 8 = 16.
        QCOMPARE(global(*rt, "B").toInt(), 12);
        QCOMPARE(global(*rt, "C").toInt(), 16);
        QCOMPARE(global(*rt, "D").toInt(), 0);
        // TagByte.new with only a name leaves value 0, and TagCompound.new with no argument is
        // accepted.
        QCOMPARE(global(*rt, "E").toInt(), 0);
        // Three arguments match no invokable constructor of TagInt.
        QCOMPARE(tryLua(*rt, "TagInt.new('a', 1, 2)"), QStringLiteral("No valid constructor was found for object 'TagInt'"));
        // Tag and LuaObject have no invokable constructor at all.
        QCOMPARE(tryLua(*rt, "Tag.new()"), QStringLiteral("No valid constructor was found for object 'Tag'"));
    }

    void globals()
    {
        vxltest::LogCapture log;
        auto rt = makeRuntime();
        // Print logs with a "LUA-" prefix: booleans and numbers as text, a table as a fixed
        // refusal, and of two arguments only the last, so "LUA-2" appears and "LUA-1" does not.
        QVERIFY(rt->runScript("Print(true) Print(false) Print({}) Print(1, 2) Print('\xc3\xa9') Print(2.5)"));
        const QStringList lines = log.lines();
        for (const char* expected : {"LUA-true", "LUA-false", "LUA-Cannot print this type", "LUA-2", "LUA-\xc3\xa9", "LUA-2.5"})
            QVERIFY2(lines.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!lines.contains(QStringLiteral("LUA-1")));

        // Expected results: the non-ASCII pair comes back percent-encoded as %C3%A9, while the
        // pairs for '/', space and 'A' come back as plain characters; a table argument yields an
        // empty string.
        QCOMPARE(tryLua(*rt, "P1 = UTF8ToPercentEncoding('c3a9')\n"
                             "P2 = UTF8ToPercentEncoding('2f20')\n"
                             "P3 = UTF8ToPercentEncoding({})\n"
                             "P4 = UTF8ToPercentEncoding('41')"),
                 QStringLiteral("OK"));
        QCOMPARE(global(*rt, "P1").toByteArray(), QByteArray("%C3%A9"));
        QCOMPARE(global(*rt, "P2").toByteArray(), QByteArray("/ "));
        QCOMPARE(global(*rt, "P3").toByteArray(), QByteArray(""));
        QCOMPARE(global(*rt, "P4").toByteArray(), QByteArray("A"));

        QCOMPARE(tryLua(*rt, "I = TYPE.INT; E = TYPE.END; M = FILE_TYPE.MAP; J = math.type(EDITION.JAVA)\n"
                             "X = EXTENSION_TYPE.NBT_EDITOR_STYLE; N = JSON_TYPE.UNDEFINED; B = BLOCK_FORMAT.NAME_STATES"),
                 QStringLiteral("OK"));
        QCOMPARE(global(*rt, "I").toInt(), 3);
        // TYPE.END reads nil even though TYPE.INT reads 3.
        QVERIFY(!global(*rt, "E").isValid());
        QCOMPARE(global(*rt, "M").toInt(), 32);
        // Enum values reach scripts as floats; J2 below reads the same value as 0 through toInt.
        QCOMPARE(global(*rt, "J").toByteArray(), QByteArray("float"));
        QCOMPARE(global(*rt, "X").toInt(), 0);
        QCOMPARE(global(*rt, "N").toInt(), 6);
        QCOMPARE(global(*rt, "B").toInt(), 2);
        // Enum tables refuse writes with the read-only message, and the value is unchanged
        // afterwards.
        QCOMPARE(tryLua(*rt, "EDITION.JAVA = 5"), QStringLiteral("Attempted to write to a read-only variable"));
        QCOMPARE(tryLua(*rt, "J2 = EDITION.JAVA"), QStringLiteral("OK"));
        QCOMPARE(global(*rt, "J2").toInt(), 0);
        // pairs sees no entries, yet FILE_TYPE.MAP reads 32, so reads are answered by lookup
        // rather than by stored keys; the loop body never runs.
        QCOMPARE(tryLua(*rt, "for k, v in pairs(FILE_TYPE) do error('the table itself is empty') end"), QStringLiteral("OK"));
    }

    void basePath()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/main.lua", "X = BASE_PATH"));
        // Given a file path with the third argument false, BASE_PATH becomes the absolute
        // directory containing the file.
        LuaRuntime fileRt(dir + "/main.lua", false, false);
        QVERIFY(fileRt.runFile());
        QCOMPARE(global(fileRt, "X").toByteArray(), QFileInfo(dir).absoluteFilePath().toUtf8());
        // Given a folder with the third argument true, the folder path itself, unchanged, becomes
        // BASE_PATH.
        LuaRuntime folderRt(dir, false, true);
        QVERIFY(folderRt.runScript(""));
        QCOMPARE(global(folderRt, "BASE_PATH").toByteArray(), dir.toUtf8());

        // A missing file fails quietly; an empty path makes no state.
        vxltest::LogCapture log;
        LuaRuntime missing(dir + "/absent.lua", false, false);
        QVERIFY(!missing.runFile());
        QVERIFY(log.lines().isEmpty());
        LuaRuntime none(QString(), false, false);
        // With no state, runScript returns false, and callFunction returns without logging or
        // setting the error flag.
        QVERIFY(!none.state());
        QVERIFY(!none.runScript("X = 1"));
        none.callFunction("X");
        QVERIFY(!none.hasError());
    }

    void scriptErrors()
    {
        vxltest::LogCapture log;
        auto rt = makeRuntime();
        // A syntax error fails runScript and logs exactly one ERROR- line; the runtime is not
        // running until a script succeeds.
        QVERIFY(!rt->runScript("this is not lua"));
        QVERIFY(!rt->isRunning());
        QCOMPARE(log.count("ERROR-"), 1);
        // Not running yet: calls do nothing, not even the missing-function line.
        rt->callFunction("Nope");
        QVERIFY(!rt->hasError());
        QVERIFY(!rt->runScript("error('boom')"));
        // A runtime error is logged with the chunk name "script" and its line number in front of
        // the message.
        QVERIFY(log.contains("ERROR-script:1: boom"));
        // Only a successful run switches isRunning on, after which calls are attempted.
        QVERIFY(rt->runScript("function Twice(x) return x * 2 end function Fail() error('inside') end"));
        QVERIFY(rt->isRunning());

        log.clear();
        rt->callFunction("Nope");
        QVERIFY(log.lines().contains(QStringLiteral("ERROR-Could not find Lua function 'Nope'")));
        // A missing function sets the error flag, and it stays set afterwards.
        QVERIFY(rt->hasError());
        int r = 0;
        rt->callFunction("Twice", Q_RETURN_ARG(int, r), Q_ARG(int, 21));
        QCOMPARE(r, 42);
        QVERIFY2(rt->hasError(), "a successful call does not clear the error flag");

        // A second runtime tests Fail from a clear error flag, since rt's flag is already set.
        LuaRuntime fresh(vxltest::makeTempDir(), false, true);
        QVERIFY(fresh.runScript("function Fail() error('inside') end"));
        log.clear();
        r = 5;
        fresh.callFunction("Fail", Q_RETURN_ARG(int, r));
        QVERIFY(fresh.hasError());
        // A call that raises leaves the return variable untouched, still 5, and logs the script's
        // message.
        QCOMPARE(r, 5);
        QVERIFY2(log.lines().contains(QStringLiteral("ERROR-script:1: inside")), qPrintable(log.lines().join('\n')));
    }

    void callFunctionValues()
    {
        auto rt = makeRuntime();
        QVERIFY(rt->runScript("function Same(t) return t end\n"
                              "function Nothing(t) return nil end\n"
                              "function Foreign(t) return io.stdout end\n"
                              "function Json() return JSONValue.new() end\n"
                              "function Describe(c) return c.editionIn .. ',' .. c.versionOut .. ',' .. tostring(c.raise) .. ',' .. c.blockFormatOut .. ',' .. c.currentTime end\n"
                              "function Bytes(s) return #s end\n"
                              "function Ctx(c) SAVED = c; return c.path end\n"));
        TagCompound* root = new TagCompound("root"); // handed over to Lua
        // sharedOf gives a shared owner for root; it keeps the tag alive across calls and
        // collections while the test still inspects it.
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        Tag* result = nullptr;
        // A Tag* argument is pushed as a bridge object, and the same object returned converts back
        // to the identical native pointer.
        rt->callFunction("Same", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, root));
        QCOMPARE(result, static_cast<Tag*>(root));
        result = root;
        // nil, a foreign userdata such as io.stdout, and a bridge object of another class all come
        // back as null for a Tag* result, and none of them sets the error flag.
        rt->callFunction("Nothing", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, root));
        QVERIFY(!result);
        rt->callFunction("Foreign", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, root));
        QVERIFY(!result);
        rt->callFunction("Json", Q_RETURN_ARG(Tag*, result));
        QVERIFY(!result);
        QVERIFY(!rt->hasError());

        ConversionContext cc;
        cc.editionIn = 1;
        cc.versionOut = 2844;
        cc.raise = true;
        cc.blockFormatOut = 2;
        cc.currentTime = 1234567890123LL;
        QString text;
        // ConversionContext arrives as an indexable value whose fields read the struct members;
        // the 64-bit currentTime stays exact as 1234567890123.
        rt->callFunction("Describe", Q_RETURN_ARG(QString, text), Q_ARG(ConversionContext, cc));
        QCOMPARE(text, QStringLiteral("1,2844,true,2,1234567890123"));

        qlonglong n = 0;
        const QByteArray withZero("a\0b", 3);
        // QByteArray arguments keep embedded zeros: "a\0b" has length 3 in the script.
        rt->callFunction("Bytes", Q_RETURN_ARG(qlonglong, n), Q_ARG(QByteArray, withZero));
        QCOMPARE(n, 3LL);

        // Two pushes of the file context share one metatable: both tables
        // read the values of the later push.
        NBTFileContext first{8, 0, QStringLiteral("level.dat"), false};
        NBTFileContext second{16, 1, QStringLiteral("players/a.dat"), true};
        rt->callFunction("Ctx", Q_RETURN_ARG(QString, text), Q_ARG(NBTFileContext, first));
        QCOMPARE(text, QStringLiteral("level.dat"));
        QVERIFY(rt->runScript("FIRST = SAVED"));
        rt->callFunction("Ctx", Q_RETURN_ARG(QString, text), Q_ARG(NBTFileContext, second));
        QCOMPARE(tryLua(*rt, "A = FIRST.path; B = SAVED.edition; S = SAVED.standaloneFile"), QStringLiteral("OK"));
        // FIRST was saved from the first push, yet now reads the second context's path.
        QCOMPARE(global(*rt, "A").toByteArray(), QByteArray("players/a.dat"));
        QCOMPARE(global(*rt, "B").toInt(), 1);
        // standaloneFile is not among the fields the pushed value answers, so it reads nil.
        QVERIFY(!global(*rt, "S").isValid());
        // The file context refuses writes with the read-only message.
        QCOMPARE(tryLua(*rt, "SAVED.path = 'x'"), QStringLiteral("Attempted to write to a read-only variable"));
        QVERIFY(!rt->hasError());
    }

    void conversions()
    {
        auto rt = makeRuntime();
        Probe* probe = new Probe;
        // The test owns probe through held, and setGlobalObject exposes the same object as P, so
        // C++ can inspect what scripts passed in.
        QSharedPointer<LuaObject> held(probe);
        rt->setGlobalObject("P", held);
        QCOMPARE(tryLua(*rt, "P:take(2.5)"), QStringLiteral("OK"));
        // Float arguments to an int parameter: 2.5 arrives as 0, while 3.0 arrives as 3.
        QCOMPARE(probe->lastInt, 0);
        QCOMPARE(tryLua(*rt, "P:take(3.0)"), QStringLiteral("OK"));
        QCOMPARE(probe->lastInt, 3);
        QCOMPARE(tryLua(*rt, "P:take(-7)"), QStringLiteral("OK"));
        QCOMPARE(probe->lastInt, -7);
        // Strings and booleans are not coerced to int; both raise the unrecognized-type error.
        QCOMPARE(tryLua(*rt, "P:take('3')"),
                 QStringLiteral("Method 'take' failed to invoke due to an unrecognized lua argument type."));
        QCOMPARE(tryLua(*rt, "P:take(true)"),
                 QStringLiteral("Method 'take' failed to invoke due to an unrecognized lua argument type."));
        QCOMPARE(tryLua(*rt, "N = P:takeBytes('a\\0b\\0')"), QStringLiteral("OK"));
        QCOMPARE(global(*rt, "N").toInt(), 4);
        QCOMPARE(probe->lastBytes, QByteArray("a\0b\0", 4));
        // A null Tag result raises whether it comes from a method, from a property (parentTag of a
        // compound with no parent) or from a parser given text it cannot parse.
        QCOMPARE(tryLua(*rt, "P:nullTag()"), QStringLiteral("Returned tag was null"));
        QCOMPARE(tryLua(*rt, "local x = TagCompound.new().parentTag"), QStringLiteral("Returned tag was null"));
        QCOMPARE(tryLua(*rt, "LuaNBTParser.new():Parse('zz')"), QStringLiteral("Returned tag was null"));
    }

    // Sound behaviour: values that are not bridge objects never reach native
    // code as objects, and a metamethod handed another object refuses it.
    void foreignValues()
    {
        auto rt = makeRuntime();
        // A foreign userdata, nil and a plain table are each refused as a Tag argument.
        QCOMPARE(tryLua(*rt, "TagCompound.new():addChild(io.stdout)"),
                 QStringLiteral("Method 'addChild' failed to invoke due to an unrecognized lua argument type."));
        QCOMPARE(tryLua(*rt, "TagCompound.new():addChild(nil)"),
                 QStringLiteral("Method 'addChild' failed to invoke due to an unrecognized lua argument type."));
        QCOMPARE(tryLua(*rt, "TagCompound.new():addChild({})"),
                 QStringLiteral("Method 'addChild' failed to invoke due to an unrecognized lua argument type."));
        // A bridge object of another class passes as null.
        QCOMPARE(tryLua(*rt, "S = LuaNBTParser.new():Serialize(JSONValue.new(5))"), QStringLiteral("OK"));
        QCOMPARE(global(*rt, "S").toByteArray(), QByteArray(""));
        // Calling a metamethod directly with a foreign userdata, or with an object of another
        // class, is refused; the TagInt metatable's __index does not accept a TagCompound.
        QCOMPARE(tryLua(*rt, "getmetatable(TagInt.new()).__index(io.stdout, 'value')"),
                 QStringLiteral("Attempting to index an object but no object was found on the stack"));
        QCOMPARE(tryLua(*rt, "getmetatable(TagInt.new()).__index(TagCompound.new(), 'value')"),
                 QStringLiteral("Attempting to index an object but no object was found on the stack"));
        QCOMPARE(tryLua(*rt, "getmetatable(TagInt.new()).__newindex(TagCompound.new(), 'value', 1)"),
                 QStringLiteral("Attempting to new index an object but no object was found on the stack"));
        QCOMPARE(tryLua(*rt, "getmetatable(TagInt.new()).__gc(io.stdout)"),
                 QStringLiteral("Object could not be destroyed because no userdata was found on the stack"));
        // A method closure taken from a TagInt refuses a non-bridge self.
        QCOMPARE(tryLua(*rt, "local f = TagInt.new().hasParent; f(io.stdout)"),
                 QStringLiteral("Method 'hasParent' could not be invoked on object because no object was found on the stack"));
        // A released object answers with an error, not a dangling pointer.
        QCOMPARE(tryLua(*rt, "local t = TagInt.new(); getmetatable(t).__gc(t); local v = t.value"),
                 QStringLiteral("Attempting to index an object but no object was found on the stack"));
        // lastFound whose child was removed since reads as null.
        QCOMPARE(tryLua(*rt, "local c = TagCompound.new(); c:addChild(TagInt.new('a')); assert(c:contains('a'))\n"
                             "assert(c.lastFound.name == 'a'); c:removeChild(0); collectgarbage(); local x = c.lastFound"),
                 QStringLiteral("Returned tag was null"));
    }

    // Sound behaviour: every path of callFunction leaves the stack as found.
    void callFunctionKeepsStackBalanced()
    {
        vxltest::LogCapture log;
        auto rt = makeRuntime();
        QVERIFY(rt->runScript("function Raise(t) error('no') end function Id(t) return t end"));
        // Starts from an empty stack, so the final check shows no pushes left behind.
        QCOMPARE(lua_gettop(rt->state()), 0);
        TagCompound* root = new TagCompound("r");
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        // Ten thousand rounds of a missing function, a Lua error, a successful return and a null
        // argument would make any per-call leftover on the stack visible.
        for (int i = 0; i < 10000; ++i) {
            Tag* out = nullptr;
            rt->callFunction("Missing", Q_RETURN_ARG(Tag*, out), Q_ARG(Tag*, root));
            rt->callFunction("Raise", Q_RETURN_ARG(Tag*, out), Q_ARG(Tag*, root));
            rt->callFunction("Id", Q_RETURN_ARG(Tag*, out), Q_ARG(Tag*, root));
            Tag* null = nullptr;
            rt->callFunction("Id", Q_RETURN_ARG(Tag*, out), Q_ARG(Tag*, null)); // pushing null raises
        }
        QCOMPARE(lua_gettop(rt->state()), 0);
        // Each missing-function call and each null push logs exactly once per round.
        QCOMPARE(log.count("Could not find Lua function 'Missing'"), 10000);
        QCOMPARE(log.count("Returned tag was null"), 10000);
        // Collecting does not destroy root, because keep still holds it.
        rt->collectGarbage();
        QCOMPARE(root->name, QByteArray("r")); // still held by `keep`
    }

    // Sound behaviour: failing calls inside pcall leak nothing (LeakSanitizer
    // checks the native side; the live count checks the bridge's owners).
    void failingCallsLeakNothing()
    {
        auto rt = makeRuntime();
        // Each pcall covers a different failure after an object was made: a wrong argument count,
        // a wrong argument type, a foreign argument and a null result.
        QCOMPARE(tryLua(*rt, "for i = 1, 10000 do\n"
                             "  pcall(function() local p = Probe.new(); p:sum10(1) end)\n"
                             "  pcall(function() local p = Probe.new(); p:take('x') end)\n"
                             "  pcall(function() local c = TagCompound.new('c'); c:addChild(io.stdout) end)\n"
                             "  pcall(function() local p = Probe.new(); p:nullTag() end)\n"
                             "end"),
                 QStringLiteral("OK"));
        rt->collectGarbage();
        // After a full collection, every Probe made in the loop has been destroyed.
        QCOMPARE(Probe::live.loadAcquire(), 0);
        QCOMPARE(tryLua(*rt, "KEEP = Probe.new()"), QStringLiteral("OK"));
        QCOMPARE(Probe::live.loadAcquire(), 1);
        // close releases objects still referenced by globals, such as KEEP.
        rt->close();
        QCOMPARE(Probe::live.loadAcquire(), 0);
    }

    // The paced collector: garbage made between steps goes within a bounded
    // number of steps even beside a large live heap, and a step is not a
    // full collection (cycles end only every so many steps then).
    void collectorStepsFreeGarbageBesideLargeHeap()
    {
        auto rt = makeRuntime();
        // BIG keeps 200000 small tables alive, while each Unit call leaves 10 Probes as garbage.
        QVERIFY(rt->runScript("BIG = {}\n"
                              "for i = 1, 200000 do BIG[i] = { i } end\n"
                              "function Unit() for i = 1, 10 do local p = Probe.new() end end"));
        const int before = Probe::live.loadAcquire();
        int cycles = 0;
        int most = 0;
        // 3000 units make 30000 Probes in all.
        constexpr int kUnits = 3000;
        for (int i = 0; i < kUnits; ++i) {
            rt->callFunction("Unit");
            // most tracks the peak number of the run's Probes alive at once.
            most = qMax(most, Probe::live.loadAcquire() - before);
            // collectGarbageStep returns true when a step finished a collection cycle; those
            // cycles are counted.
            if (rt->collectGarbageStep(32))
                ++cycles;
        }
        QVERIFY(!rt->hasError());
        // Lua's own pacing alone would let every probe of the run live on
        // (each weighs a few dozen bytes beside megabytes of live tables).
        QVERIFY2(most < kUnits * 10 / 2, qPrintable(QString::number(most)));
        // At least 2 cycles must end, but fewer than 3000 / 20 = 150, so a step is partial work
        // rather than a full collection.
        QVERIFY2(cycles >= 2 && cycles < kUnits / 20, qPrintable(QString::number(cycles)));
        // Two more cycles leave nothing of the run.
        for (int ended = 0, guard = 0; ended < 2 && guard < 100000; ++guard)
            ended += rt->collectGarbageStep(32) ? 1 : 0;
        QCOMPARE(Probe::live.loadAcquire(), before);
        // The collector freed only garbage: BIG still has all 200000 entries.
        lua_getglobal(rt->state(), "BIG");
        QCOMPARE(qlonglong(luaL_len(rt->state(), -1)), 200000ll);
        lua_pop(rt->state(), 1);

        // A runtime with no state reports no finished cycle.
        LuaRuntime none(QString(), false, true);
        QVERIFY(!none.collectGarbageStep(32));
    }

    // What a key was found to be on one class is kept for that class only:
    // a method closure taken from one class and called on another finds
    // that class's method (or says it has none), the same key reads a
    // property on one class and a script field on another, and a refusal
    // of a read-only runtime stays a refusal.
    void membersFoundPerClass()
    {
        auto rt = makeRuntime();
        // add is fetched once from a compound and then called on a list with one or two children;
        // each class finds its own addChild overloads.
        QCOMPARE(tryLua(*rt, "local c = TagCompound.new('c')\n"
                             "local l = TagList.new('l')\n"
                             "local add = c.addChild\n"
                             "add(c, TagInt.new('i', 1))\n"
                             "add(l, TagInt.new('', 2))\n"
                             "add(l, TagInt.new('', 3), 0)\n"
                             "add(c, TagString.new('s', 'v'), 0)\n"
                             "if c.childCount ~= 2 or c:child(0).name ~= 's' then error('compound') end\n"
                             "if l.childCount ~= 2 or l:child(0).value ~= 3 then error('list') end\n"
                             "local i = TagInt.new('n', 5)\n"
                             "i.childCount = 'mine'\n"
                             "if i.childCount ~= 'mine' or c.childCount ~= 2 then error('fields') end\n"
                             "add(i, TagInt.new('x', 1))"),
                 QStringLiteral("Method 'addChild' could not be invoked because 'addChild' with '1' arguments could not be "
                                "found"));
        // Repeated reads take the kept answers.
        QCOMPARE(tryLua(*rt, "local c = TagCompound.new('c')\n"
                             "for k = 1, 3 do c:addChild(TagInt.new('k' .. k, k)) end\n"
                             "for k = 1, 3 do if not c:contains('k' .. k) or c.lastFound.value ~= k then error(k) end end\n"
                             "if c.name ~= 'c' or c.type ~= TYPE.COMPOUND then error('props') end"),
                 QStringLiteral("OK"));

        // In a read-only runtime the refusal repeats on a second try, and a reading method such as
        // contains still runs.
        auto ro = makeRuntime(true);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(tryLua(*ro, "TagCompound.new('c'):addChild(TagInt.new('x'))"),
                     QStringLiteral("Attempted to call 'addChild' for read-only object 'TagCompound'"));
        QCOMPARE(tryLua(*ro, "if TagCompound.new('c'):contains('x') then error('x') end"),
                 QStringLiteral("OK"));
    }

    // Steps charged per call: a state that ran no call since the last step
    // is left alone however large the charge; garbage of calls goes.
    void collectorStepsOnlyAfterCalls()
    {
        auto rt = makeRuntime();
        const int before = Probe::live.loadAcquire();
        // Made outside any call (a script run), then dropped.
        QVERIFY(rt->runScript("function Unit() for i = 1, 50 do local p = Probe.new() end end\n"
                              "function Nothing() end\n"
                              "for i = 1, 50 do local p = Probe.new() end"));
        QCOMPARE(Probe::live.loadAcquire() - before, 50);
        // With no callFunction since the last step, collectGarbageAfterCalls does nothing and
        // returns false, even with a charge of 1 << 20 = 1048576.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!rt->collectGarbageAfterCalls(1 << 20));
        QCOMPARE(Probe::live.loadAcquire() - before, 50);

        rt->callFunction("Unit");
        // A charge this large ends a cycle in one step; the garbage of the
        // call goes within two.
        QVERIFY(rt->collectGarbageAfterCalls(1 << 20));
        // After one more call and step, all 100 Probes, 50 from the script and 50 from Unit, are
        // gone.
        rt->callFunction("Nothing");
        QVERIFY(rt->collectGarbageAfterCalls(1 << 20));
        QCOMPARE(Probe::live.loadAcquire(), before);
        QVERIFY(!rt->hasError());

        // A runtime with no state neither calls nor collects.
        LuaRuntime none(QString(), false, true);
        none.callFunction("Nothing");
        QVERIFY(!none.collectGarbageAfterCalls(32));
    }

    void readOnlyRuntime()
    {
        auto rt = makeRuntime(true);
        // Edit attempts five writes, each under pcall, and records the results as concatenated
        // booleans; ok3 takes addChild from a JSONValue and calls it on the compound.
        QVERIFY(rt->runScript("function Edit(t)\n"
                              "  local ok1 = pcall(function() t.name = 'changed' end)\n"
                              "  local ok2 = pcall(function() t:addChild(TagInt.new('x')) end)\n"
                              "  local ok3 = pcall(function() local f = JSONValue.new(4).addChild; f(t, TagInt.new('y')) end)\n"
                              "  local ok4 = pcall(function() t:child(0):setInt(0, 9) end)\n"
                              "  local ok5 = pcall(function() t:clear() end)\n"
                              "  RESULTS = tostring(ok1) .. tostring(ok2) .. tostring(ok3) .. tostring(ok4) .. tostring(ok5)\n"
                              "  return t\n"
                              "end"));
        TagCompound* root = new TagCompound("root");
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        // root holds one child, a one-int array whose 4 bytes start at zero.
        auto* arr = new TagIntArray("arr", 1);
        root->addChild(arr);
        Tag* out = nullptr;
        rt->callFunction("Edit", Q_RETURN_ARG(Tag*, out), Q_ARG(Tag*, root));
        QCOMPARE(out, static_cast<Tag*>(root));
        // All five writes were refused, and the checks below show that name, child count and array
        // bytes are unchanged.
        QCOMPARE(global(*rt, "RESULTS").toByteArray(), QByteArray("falsefalsefalsefalsefalse"));
        QCOMPARE(root->name, QByteArray("root"));
        QCOMPARE(root->childCount, 1);
        QCOMPARE(arr->data, QByteArray(4, '\0'));
        QCOMPARE(tryLua(*rt, "TagIntArray.new('a', 1):setInt(0, 1)"),
                 QStringLiteral("Attempted to call 'setInt' for read-only object 'TagIntArray'"));
        // A property write gets the read-only variable message, not the method message.
        QCOMPARE(tryLua(*rt, "TagInt.new('a').value = 1"), QStringLiteral("Attempted to write to a read-only variable"));
        QCOMPARE(tryLua(*rt, "local p = Probe.new(); p:poke()"),
                 QStringLiteral("Attempted to call 'poke' for read-only object 'Probe'"));
        // Reading methods such as getInt still run in a read-only runtime.
        QCOMPARE(tryLua(*rt, "V = TagIntArray.new('a', 1):getInt(0)"), QStringLiteral("OK"));
    }

    void restrictedPrint_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("line");
        QTest::newRow("a string") << QByteArray("print('hello')") << QStringLiteral("LUA-hello");
        // Arguments are joined by tabs, nil included, as with the standard print.
        QTest::newRow("every argument, by tabs")
            << QByteArray("print('a', 1, 2.5, true, nil)") << QStringLiteral("LUA-a\t1\t2.5\ttrue\tnil");
        // print with no argument logs the bare prefix.
        QTest::newRow("no argument") << QByteArray("print()") << QStringLiteral("LUA-");
        // A table's __tostring decides its printed text.
        QTest::newRow("a table's own text")
            << QByteArray("print(setmetatable({}, {__tostring = function() return 'shown' end}))")
            << QStringLiteral("LUA-shown");
        QTest::newRow("UTF-8") << QByteArray("print('\xc3\xa9')") << QString::fromUtf8("LUA-\xc3\xa9");
    }
    // Downloaded code's print writes to the debug log, where the user sees
    // it beside the extension's other messages (standard output is not
    // shown by a desktop program).
    void restrictedPrint()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, line);
        const QString base = vxltest::makeTempDir();
        // A Restricted runtime replaces print so that its output is captured in the log.
        LuaRuntime rt(base, false, true, LuaRuntime::Libraries::Restricted);
        vxltest::LogCapture log;
        QCOMPARE(tryLua(rt, script), QStringLiteral("OK"));
        QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join('|')));
    }

    void restrictedLibraries()
    {
        const QString base = vxltest::makeTempDir();
        const QString outside = vxltest::makeTempDir();
        // "my ext" checks that a module path containing a space still loads.
        QVERIFY(vxltest::writeFile(base + "/ext/main.lua", "return { answer = 42 }"));
        QVERIFY(vxltest::writeFile(base + "/my ext/main.lua", "return 7"));
        QVERIFY(vxltest::writeFile(outside + "/evil.lua", "return { answer = 666 }"));
        // link points outside base, so require through it must be refused.
        QVERIFY(QFile::link(outside, base + "/link"));
        LuaRuntime rt(base, false, true, LuaRuntime::Libraries::Restricted);
        // Restricted drops io, debug, dofile, loadfile, os.execute, os.getenv, os.remove,
        // package.loadlib, package.cpath, package.searchers and string.dump, while keeping
        // os.time, text load and require under BASE_PATH.
        QCOMPARE(tryLua(rt, "assert(io == nil and debug == nil and dofile == nil and loadfile == nil)\n"
                            "assert(os.execute == nil and os.getenv == nil and os.remove == nil and os.time ~= nil)\n"
                            "assert(package.loadlib == nil and package.cpath == nil and package.searchers == nil)\n"
                            "assert(string.dump == nil)\n"
                            "package.path = BASE_PATH .. '/?.lua;' .. package.path\n"
                            "A = require('ext/main').answer; B = require('ext.main').answer == 42 and require('ext/main') == require('ext/main')\n"
                            "assert(load('return 1')() == 1)\n"
                            "assert(require('my ext/main') == 7)"),
                 QStringLiteral("OK"));
        // require accepts both '/' and '.' as separators, and requiring one name again returns the
        // same table.
        QCOMPARE(global(rt, "A").toInt(), 42);
        QCOMPARE(global(rt, "B").toBool(), true);
        // A binary chunk is refused even when handed over as a string.
        QCOMPARE(tryLua(rt, "local f, e = load('\\27Lua\\83\\0'); assert(f == nil); ERR = e"), QStringLiteral("OK"));
        QVERIFY(global(rt, "ERR").toByteArray().contains("binary"));
        // runScript refuses the same kind of binary chunk when it is handed over directly.
        QVERIFY(!rt.runScript(QByteArray("\x1bLua\x53\x00", 6)));
        // Parent steps, absolute paths, the link in slash or dot form, a backslash, a drive prefix
        // and a missing name are all refused, each with an error that mentions "module".
        for (const char* name : {"../x", "/etc/passwd", "link/evil", "link.evil", "ext/../ext/main", "ext\\\\main", "c:/x", "nosuch"}) {
            const QString r = tryLua(rt, QByteArray("require('") + name + "')");
            QVERIFY2(r != QStringLiteral("OK"), name);
            QVERIFY2(r.contains(QStringLiteral("module")), qPrintable(r));
        }

        // A Full runtime keeps io, os.execute and debug.
        LuaRuntime full(base, false, true);
        QCOMPARE(tryLua(full, "assert(io ~= nil and os.execute ~= nil and debug ~= nil)"), QStringLiteral("OK"));
    }
};

} // namespace tst_luaruntime

VXL_TEST_MAIN(tst_luaruntime::TestLuaRuntime)
#include "tst_luaruntime.moc"
