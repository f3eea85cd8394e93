#pragma once

// Adds the converters of the conversion engine's access objects
// (LuaConversionTable, LuaChunk, LuaDatabase, LuaInstance) to the process-wide
// list, and registers the entry records as meta types. Call it before making
// a runtime that scripts use them in. Safe to call repeatedly and from
// several threads.
void registerScriptingConverters();
