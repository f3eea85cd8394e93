#include "testsupport.h"

#include "../chunk/mapchunk.h"

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "lua/luascripthost.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "scripting/convertercontext.h"
#include "scripting/luachunkaccess.h"
#include "scripting/luaconversiontableaccess.h"
#include "scripting/luaconverterworkeraccess.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"

#include <QDir>
#include <QHash>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include <lua.hpp>

namespace {

// Stands in for the conversion driver's actor counter.
class Counter : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE qlonglong nextActorCount() { return count.fetchAndAddOrdered(1) + 1; }
    QAtomicInteger<qlonglong> count{0x100000000LL};
};

Tag* str(const char* name, const char* value)
{
    return new TagString(name, value);
}

// A compound with children, for the block database file.
TagCompound* comp(const char* name, const QVector<Tag*>& kids)
{
    auto* c = new TagCompound(name);
    for (Tag* k : kids)
        c->addChild(k);
    return c;
}

TagCompound* version(const char* number, const char* id)
{
    return comp(number, {str("id", id)});
}

// The block database: Bedrock "1" at versions 0 and 5, Bedrock "stone" at
// 20080000 and 30000000, Java "stone" at 100 and 30000000.
QByteArray databaseFile()
{
    TagCompound root("");
    root.addChild(comp("data", {comp("blocks", {
        comp("numeric", {comp("_entry", {str("tags", "solid"), comp("b", {version("0", "1")})})}),
        comp("numeric later", {comp("_entry", {comp("b", {version("5", "1")})})}),
        comp("old stone", {comp("_entry", {str("tags", "solid, stony"), comp("b", {version("20080000", "minecraft:stone")}),
                                           comp("j", {version("100", "minecraft:stone")})})}),
        comp("new stone", {comp("_entry", {comp("b", {version("30000000", "minecraft:stone")})})}),
        comp("future stone", {comp("_entry", {comp("j", {version("30000000", "minecraft:stone")})})}),
    })}));
    return NBTParser(false).serialize(&root);
}

} // namespace

class TestConverterContext : public QObject
{
    Q_OBJECT

    QString scripts;

    void writeMain(const QByteArray& source) { QVERIFY(vxltest::writeFile(scripts + "/main.lua", source)); }

private slots:
    void initTestCase()
    {
        const QString work = vxltest::makeTempDir(QStringLiteral("work"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), work);
        scripts = work + "/CONVERTER/scripts";
        QVERIFY(QDir().mkpath(scripts));
        QVERIFY(vxltest::writeFile(work + "/APP/database/database.nbt", databaseFile()));
        BlockDatabase::instance()->load();
    }

    void init() { QFile::remove(scripts + "/main.lua"); }

    void failedStarts_data()
    {
        QTest::addColumn<QByteArray>("source"); // empty: no main.lua
        QTest::addColumn<QString>("luaError");
        QTest::newRow("missing main.lua") << QByteArray() << QString();
        QTest::newRow("syntax error") << QByteArray("function ConvertLevel(") << QStringLiteral("ERROR-main.lua:1:");
        QTest::newRow("run-time error") << QByteArray("local x = nil; x.y = 1") << QStringLiteral("ERROR-main.lua:1:");
        QTest::newRow("module outside") << QByteArray("require('nosuchmodule')") << QStringLiteral("ERROR-");
    }

    void failedStarts()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, luaError);
        if (!source.isEmpty())
            writeMain(source);
        vxltest::LogCapture log;
        ConverterContext context;
        QCOMPARE(context.scriptFileExists, !source.isEmpty());
        context.start();
        QVERIFY(!context.runtime);
        QCOMPARE(log.count("Converter script failed to start!"), 1);
        if (!luaError.isEmpty())
            QVERIFY2(log.contains(luaError), qPrintable(log.lines().join('\n')));
        // The caller goes on without Lua: a second start does nothing.
        context.start();
        QCOMPARE(log.count("Converter script failed to start!"), 1);
    }

    void convertLevelAndChunk()
    {
        QVERIFY(vxltest::writeFile(scripts + "/helper.lua", "return { mark = function(t, v) t:addChild(TagInt.new('Edited', v)) end }"));
        writeMain("assert(ConversionTable and Chunk and Database and NBT and ConverterWorker, 'globals first')\n"
                  "assert(BASE_PATH == '" + scripts.toUtf8() + "')\n"
                  "package.path = BASE_PATH .. '/?.lua;' .. package.path\n"
                  "local helper = require('helper')\n"
                  "function ConvertLevel(context, root)\n"
                  "  helper.mark(root, context.versionOut)\n"
                  "  root:addChild(TagString.new('Seen', context.editionIn .. '>' .. context.editionOut .. ' ' .. tostring(context.raise)\n"
                  "    .. ' ' .. context.xOffset .. ' ' .. context.currentTime .. ' ' .. context.blockFormatOut .. ' ' .. context.dim))\n"
                  "  return root\n"
                  "end\n"
                  "function ConvertChunk(compound, context) return compound end\n"
                  "function Nothing(compound, context) return nil end\n"
                  "function Broken(compound, context) compound:nosuch() end\n");
        ConverterContext context;
        context.start();
        QVERIFY(context.runtime);
        QVERIFY(context.runtime->isRunning());

        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionOut = 17041001;
        cc.raise = true;
        cc.xOffset = -3;
        cc.currentTime = 5000000000LL;
        cc.blockFormatOut = 2;
        cc.dim = 1;
        auto* level = new TagCompound(""); // handed over to Lua
        QSharedPointer<LuaObject> keepLevel = LuaObject::sharedOf<LuaObject>(level);
        Tag* result = nullptr;
        context.runtime->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                      Q_ARG(Tag*, level));
        QCOMPARE(result, static_cast<Tag*>(level));
        QVERIFY(!context.runtime->hasError());
        QVERIFY(level->contains("Edited", Tag::INT));
        QCOMPARE(static_cast<TagInt*>(level->lastFound)->value, 17041001);
        QVERIFY(level->contains("Seen", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(level->lastFound)->value, QByteArray("0>1 true -3 5000000000 2 1"));

        // A chunk compound handed over without a native owner is Lua's; the
        // result stays valid until the next call.
        auto* entities = new TagCompound("");
        entities->addChild(new TagList("Entities"));
        result = nullptr;
        context.runtime->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, entities),
                                      Q_ARG(ConversionContext, cc));
        QCOMPARE(result, static_cast<Tag*>(entities));
        context.runtime->collectGarbage();
        QCOMPARE(static_cast<TagCompound*>(result)->childCount, 1);

        result = level;
        context.runtime->callFunction("Nothing", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, level), Q_ARG(ConversionContext, cc));
        QVERIFY(!result);
        QVERIFY(!context.runtime->hasError());
        vxltest::LogCapture log;
        context.runtime->callFunction("Broken", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, level), Q_ARG(ConversionContext, cc));
        QVERIFY(!result);
        QVERIFY(context.runtime->hasError());
        QVERIFY(log.contains("main.lua:13:"));
    }

    void accessObjects()
    {
        writeMain("function Run()\n"
                  "  local out = {}\n"
                  "  local function entry(e) return tostring(e.valid) .. ':' .. e.name end\n"
                  "  out[#out + 1] = entry(Database:find(EDITION.BEDROCK, 'blocks', '1'))\n"
                  "  out[#out + 1] = entry(Database:find(EDITION.BEDROCK, 'blocks', '1', '', 10))\n"
                  "  out[#out + 1] = entry(Database:find(EDITION.BEDROCK, 'blocks', 'minecraft:stone'))\n"
                  "  out[#out + 1] = entry(Database:find(EDITION.BEDROCK, 'blocks', 'minecraft:stone', '', 40000000))\n"
                  "  out[#out + 1] = entry(Database:find(EDITION.JAVA, 'blocks', 'minecraft:stone'))\n"
                  "  out[#out + 1] = entry(Database:find(EDITION.JAVA, 'nosuch', 'x'))\n"
                  "  local f = Database:find(EDITION.BEDROCK, 'blocks', 'minecraft:stone')\n"
                  "  out[#out + 1] = tostring(f.tags.solid) .. tostring(f.tags.stony) .. tostring(f.tags.other) .. f.icon .. f.blockFormat\n"
                  "  local none = ConversionTable:lookup('nosuch', 'a', '', 0)\n"
                  "  out[#out + 1] = tostring(none.valid) .. '[' .. none.id .. none.name .. ']' .. none.version\n"
                  "  local l = ConversionTable:lookup('blocks', 'minecraft:stone', '', 20080000)\n"
                  "  out[#out + 1] = tostring(l.valid) .. ':' .. l.id .. ':' .. l.name .. ':' .. l.version .. ':' .. l.blockFormat .. ':' .. tostring(l.tags.stony)\n"
                  "  local n = ConversionTable:lookupByName('blocks', 'old stone')\n"
                  "  out[#out + 1] = tostring(n.valid) .. ':' .. n.id .. ':' .. n.blockFormat\n"
                  "  out[#out + 1] = ConverterWorker:NextActorCount() .. ',' .. ConverterWorker:NextActorCount()\n"
                  "  local t = NBT:Parse(NBT:Serialize(TagInt.new('n', 9))); out[#out + 1] = t.name .. t.value\n"
                  "  local ok, e = pcall(function() return NBT:Parse('zz') end); out[#out + 1] = e\n"
                  "  local b = Chunk:getInputBlock(1, 2, 3)\n"
                  "  out[#out + 1] = tostring(b.valid) .. ':' .. b.id .. ':' .. b.meta .. ':' .. b.version .. ':' .. b.blockFormat\n"
                  "  Chunk:setBlock(0, 0, 0, 'minecraft:stone', '', 0, 2)\n"
                  "  Chunk:setBlock(0, 0, 1, '5', '2', 7, 2)\n"
                  "  Chunk:setBlock(0, 0, 2, 'minecraft:log', 'axis=y', 0, 0)\n"
                  "  local o = Chunk:getBlock(0, 0, 1)\n"
                  "  out[#out + 1] = tostring(o.valid) .. ':' .. o.id .. ':' .. o.meta .. ':' .. o.version .. ':' .. o.blockFormat\n"
                  "  out[#out + 1] = tostring(Chunk:getBlock(9, 9, 9).valid)\n"
                  "  return table.concat(out, '|')\n"
                  "end\n");
        ConverterContext context;
        ConversionTableSet set;
        set.addVersion(1, versionInfoFromNumber(EDITION_JAVA, 2730));
        context.tableAccess->tables = &set;
        context.tableAccess->versionIndex = 0;
        Counter counter;
        context.workerAccess->worker = &counter;
        context.start();
        QVERIFY(context.runtime);

        MapChunk input;
        MapChunk output;
        BlockState in;
        in.setId("minecraft:dirt");
        in.setDataText("snowy=false");
        in.version = 42;
        input.setBlock(1, 2, 3, in);

        // Unbound: reads are invalid and writes change nothing.
        QString text;
        context.runtime->callFunction("Run", Q_RETURN_ARG(QString, text));
        QVERIFY(!context.runtime->hasError());
        QVERIFY2(text.endsWith(QStringLiteral("|false:::0:0|false:::0:0|false")), qPrintable(text));

        context.chunkAccess->input = &input;
        context.chunkAccess->output = &output;
        context.runtime->callFunction("Run", Q_RETURN_ARG(QString, text));
        QVERIFY(!context.runtime->hasError());
        const QStringList parts = text.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 16);
        QCOMPARE(parts.at(0), QStringLiteral("true:numeric"));          // Bedrock numeric id: version 0
        QCOMPARE(parts.at(1), QStringLiteral("true:numeric later"));    // a version given is used
        QCOMPARE(parts.at(2), QStringLiteral("true:old stone"));        // Bedrock name: version 20080000
        QCOMPARE(parts.at(3), QStringLiteral("true:new stone"));
        QCOMPARE(parts.at(4), QStringLiteral("true:future stone"));     // Java: -1 stays any
        QCOMPARE(parts.at(5), QStringLiteral("false:"));
        QCOMPARE(parts.at(6), QStringLiteral("truetruenil-1") + QString::number(BlockState::NAME_STATES));
        QCOMPARE(parts.at(7), QStringLiteral("false[]0"));
        QCOMPARE(parts.at(8), QStringLiteral("true:minecraft:stone:old stone:100:%1:true").arg(int(BlockState::NAME_STATES)));
        QCOMPARE(parts.at(9), QStringLiteral("true:minecraft:stone:0")); // by name: no format
        QCOMPARE(parts.at(10), QStringLiteral("4294967299,4294967300"));
        QCOMPARE(parts.at(11), QStringLiteral("n9"));
        QVERIFY(parts.at(12).endsWith(QStringLiteral("Returned tag was null")));
        QCOMPARE(parts.at(13), QStringLiteral("true:minecraft:dirt:snowy=false:42:2"));
        QCOMPARE(parts.at(14), QStringLiteral("true:5:2:7:0"));
        QCOMPARE(parts.at(15), QStringLiteral("false"));

        // The format follows from the texts, never from the argument.
        std::unique_ptr<BlockState> stone(output.blockAt(0, 0, 0));
        QVERIFY(stone);
        QCOMPARE(stone->fullName(), QByteArray("minecraft:stone"));
        QCOMPARE(stone->blockFormat, qint32(BlockState::NAME_STATES));
        std::unique_ptr<BlockState> log(output.blockAt(0, 0, 2));
        QCOMPARE(log->blockFormat, qint32(BlockState::NAME_STATES));
        QCOMPARE(log->data, QByteArray("axis=y"));

        // No worker: the counter reads 0.
        context.workerAccess->worker = nullptr;
        QVERIFY(context.runtime->runScript("N = ConverterWorker:NextActorCount()"));
        lua_getglobal(context.runtime->state(), "N");
        QCOMPARE(lua_tointeger(context.runtime->state(), -1), 0);
        lua_pop(context.runtime->state(), 1);
    }

    // The pipeline's way in: one host per thread from the registered
    // factory, each with its own state, all sharing one table set and worker.
    void hostsFromTheFactoryOnSeveralThreads()
    {
        writeMain("function ConvertChunk(compound, context)\n"
                  "  local l = ConversionTable:lookup('blocks', 'minecraft:stone', '', 20080000)\n"
                  "  compound:addChild(TagLong.new('actor', ConverterWorker:NextActorCount()))\n"
                  "  compound:addChild(TagString.new('id', l.id))\n"
                  "  Chunk:setBlock(0, 0, context.dim, 'minecraft:stone', '', 0, 2)\n"
                  "  return compound\n"
                  "end\n");
        registerScriptingConverters();
        ConversionTableSet set;
        set.addVersion(1, versionInfoFromNumber(EDITION_JAVA, 2730));
        Counter counter;
        const qlonglong first = counter.count.loadAcquire();
        constexpr int threads = 4;
        constexpr int calls = 250;
        std::vector<int> good(threads, 0);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                std::unique_ptr<LuaScriptHost> host(LuaScriptHost::create(&set, &counter));
                if (!host || !host->luaRuntime())
                    return;
                MapChunk in, out;
                host->bindChunks(&in, &out);
                ConversionContext cc;
                cc.dim = t;
                for (int i = 0; i < calls; ++i) {
                    auto* compound = new TagCompound("");
                    QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(compound);
                    Tag* result = nullptr;
                    host->luaRuntime()->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, compound),
                                                     Q_ARG(ConversionContext, cc));
                    if (result == compound && compound->contains("id", Tag::STRING) &&
                        static_cast<TagString*>(compound->lastFound)->value == "minecraft:stone")
                        ++good[t];
                }
                std::unique_ptr<BlockState> b(out.blockAt(0, 0, t));
                if (!b || host->luaRuntime()->hasError())
                    good[t] = -1;
            });
        }
        for (std::thread& th : pool)
            th.join();
        for (int t = 0; t < threads; ++t)
            QCOMPARE(good[t], calls);
        QCOMPARE(counter.count.loadAcquire() - first, qlonglong(threads * calls));
    }

    // A script that drops a global cannot free the object under the owner.
    void globalsOutliveTheScript()
    {
        writeMain("Chunk = nil; ConversionTable = nil; collectgarbage()");
        ConverterContext context;
        context.start();
        QVERIFY(context.runtime);
        context.runtime->collectGarbage();
        MapChunk a, b;
        context.chunkAccess->input = &a;
        context.chunkAccess->output = &b;
        QVERIFY(!context.chunkAccess->getBlock(0, 0, 0).valid);
        QCOMPARE(context.tableAccess->versionIndex, 0);
    }
};

VXL_TEST_MAIN(TestConverterContext)
#include "tst_convertercontext.moc"
