#include "lua/luascripthost.h"

#include <atomic>

namespace {
std::atomic<LuaScriptHost::Factory> factory{nullptr};
}

LuaScriptHost::~LuaScriptHost() = default;

LuaScriptHost* LuaScriptHost::create(ConversionTargets* tables, QObject* worker)
{
    const Factory f = factory.load();
    return f ? f(tables, worker) : nullptr;
}

void LuaScriptHost::setFactory(Factory f)
{
    factory.store(f);
}
