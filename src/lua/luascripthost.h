#pragma once

// The converter script host as the layers below the scripting subsystem see
// it: the chunk-format handlers call "ConvertChunk" through its runtime and
// bind the chunks that the script's "Chunk" global reaches; the conversion
// pipeline makes one host per thread through the registered factory.
//
// The factory is ConverterContext's (scripting/convertercontext.h); it is
// registered by registerScriptingConverters(), which main calls at start-up.
//
// Threads: a host belongs to the thread that made it. create() and
// setFactory() may be called from any thread.

class Chunk;
class ConversionTargets;
class LuaRuntime;
class QObject;

class LuaScriptHost
{
public:
    // Makes a host whose "ConversionTable" reads `tables` (version index 0)
    // and whose "ConverterWorker" serves `worker` (may be null), and starts
    // its scripts. Neither argument is owned; both outlive the host.
    using Factory = LuaScriptHost* (*)(ConversionTargets* tables, QObject* worker);

    LuaScriptHost() = default;
    virtual ~LuaScriptHost();
    LuaScriptHost(const LuaScriptHost&) = delete;
    LuaScriptHost& operator=(const LuaScriptHost&) = delete;

    // The runtime with the scripts loaded; null when they failed to start
    // (callers then go on without Lua).
    virtual LuaRuntime* luaRuntime() const = 0;
    // The chunks the script's "Chunk" global reads (input) and writes
    // (output); not owned; null unbinds.
    virtual void bindChunks(Chunk* input, Chunk* output) = 0;
    // The output version whose tables "ConversionTable" uses: 0 the chosen
    // version, 1 the alternate one of the mixed-versions option.
    virtual void setVersionIndex(int index) = 0;
    // True when the started scripts declared that "ConvertChunk" gives, for
    // a chunk whose entity lists are all empty, nothing but an empty
    // "TileEntities" list (and an empty "Entities" list when the chunk had
    // one) and has no other effect: the converter then makes that result
    // itself instead of calling the script for such chunks. Scripts declare
    // it with the global ConvertChunkSkipsEmpty = true.
    virtual bool skipsEmptyChunks() const { return false; }

    // A new started host from the factory (owned by the caller); null while
    // no factory is registered.
    static LuaScriptHost* create(ConversionTargets* tables, QObject* worker);
    static void setFactory(Factory factory);
};
