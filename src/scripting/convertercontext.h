#pragma once

// The converter script host: one Lua state with the converter scripts
// "<paths/workingDir>/CONVERTER/scripts/main.lua" (and the modules beside
// it) loaded and the converter globals installed: "ConversionTable",
// "Chunk", "Database", "NBT" and "ConverterWorker". BASE_PATH is the scripts
// folder. Scripts are local files the user installed: they get the full
// standard libraries.
//
// The owner fills tableAccess and workerAccess, then calls start(). A script
// that is missing or fails to load or run leaves the context without a
// runtime ("Converter script failed to start!" in the log): calls through it
// then do nothing, and owners treat that as "no result".
//
// Owners call the scripts through runtime->callFunction: "ConvertLevel"
// (ConversionContext, Tag*) -> Tag*, "ConvertPlayer" (ConversionContext,
// Tag* player, Tag* level) -> Tag* (scripts from before it lack it: ask
// runtime->globalIsFunction first), "ConvertChunk" (Tag*, ConversionContext)
// -> Tag*. See LuaRuntime::callFunction for who owns the tags.
//
// Threads: a context belongs to the thread that made it and is used only
// there.

#include "lua/luascripthost.h"

#include <QSharedPointer>

class LuaChunkAccess;
class LuaConversionTableAccess;
class LuaConverterWorkerAccess;
class LuaRuntime;

class ConverterContext : public LuaScriptHost
{
public:
    // Builds the runtime and the globals; runs nothing.
    ConverterContext();
    // Collects garbage (when running), then closes the runtime.
    ~ConverterContext() override;

    // Runs main.lua; see above.
    void start();

    LuaRuntime* luaRuntime() const override { return runtime; }
    void bindChunks(Chunk* input, Chunk* output) override;
    void setVersionIndex(int index) override;
    bool skipsEmptyChunks() const override { return skipEmpty; }

    // The factory registered with LuaScriptHost: a new context with the
    // tables and the worker filled in, started.
    static LuaScriptHost* createStarted(ConversionTargets* tables, QObject* worker);

    LuaRuntime* runtime = nullptr; // owned; null when no script could start
    // The objects behind the globals, shared with Lua (a script that drops
    // a global cannot free them under the owner).
    QSharedPointer<LuaConversionTableAccess> tableAccess;
    QSharedPointer<LuaChunkAccess> chunkAccess;
    QSharedPointer<LuaConverterWorkerAccess> workerAccess;
    bool scriptFileExists = false;
    // The scripts' ConvertChunkSkipsEmpty, read once they have run.
    bool skipEmpty = false;
};
