// Cost of the Lua bridge on the converter's hot paths: a script calling tag
// methods and reading properties, and native code calling a script function
// with a tag and a context record (what every chunk with entities costs).

#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "nbt/tags.h"

#include <QDir>
#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace {

std::unique_ptr<LuaRuntime> makeRuntime(const QByteArray& script)
{
    auto rt = std::make_unique<LuaRuntime>(QDir::tempPath(), false, true);
    if (!rt->runScript(script))
        return nullptr;
    return rt;
}

// 1000 method calls (two overloads) and 1000 property reads per iteration.
void BM_ScriptCallsTagMembers(benchmark::State& state)
{
    auto rt = makeRuntime("A = TagIntArray.new('a', 64)\n"
                          "function Loop()\n"
                          "  local a, s = A, 0\n"
                          "  for i = 0, 499 do s = s + a:getInt((i % 64) * 4) + a:getInt((i % 64) * 4, true) end\n"
                          "  for i = 1, 1000 do s = s + a.size end\n"
                          "  return s\n"
                          "end");
    if (!rt) {
        state.SkipWithError("script failed");
        return;
    }
    for (auto _ : state) {
        qlonglong r = 0;
        rt->callFunction("Loop", Q_RETURN_ARG(qlonglong, r));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ScriptCallsTagMembers);

// One "ConvertChunk"-shaped call: a compound and the context in, the
// compound out, the script touching one child.
void BM_NativeCallsScript(benchmark::State& state)
{
    auto rt = makeRuntime("function ConvertChunk(c, ctx)\n"
                          "  if c:contains('Entities', TYPE.LIST) then local n = c.lastFound.childCount end\n"
                          "  return c\n"
                          "end");
    if (!rt) {
        state.SkipWithError("script failed");
        return;
    }
    auto* root = new TagCompound("");
    root->addChild(new TagList("Entities"));
    const QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
    ConversionContext context;
    for (auto _ : state) {
        Tag* out = nullptr;
        rt->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, out), Q_ARG(Tag*, root), Q_ARG(ConversionContext, context));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsScript);

} // namespace

BENCHMARK_MAIN();
