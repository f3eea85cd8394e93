#pragma once

// Completes the scripting subsystem's start-up (main calls it before any
// worker thread runs Lua). Adds the converters of the conversion engine's access objects
// (LuaConversionTable, LuaChunk, LuaDatabase, LuaInstance) to the process-wide
// list, registers the entry records as meta types, and registers the
// converter script host's factory (LuaScriptHost::create). Call it before making
// a runtime that scripts use them in. Safe to call repeatedly and from
// several threads.
void registerScriptingConverters();
