#pragma once

#include "nbt/luaobject.h"

#include <QString>

class Tag;

// The global "NBT" of the converter scripts: NBT streams as hexadecimal text.
// No state; any thread.
class LuaNBTParser : public LuaObject
{
    Q_OBJECT
public:
    Q_INVOKABLE LuaNBTParser() = default;

    // Reads one named tag (type byte, name, payload) from the bytes that the
    // hexadecimal text `rawData` spells, in the chosen byte order. Null when
    // nothing valid can be read. The caller (Lua) owns the result.
    Q_INVOKABLE Tag* Parse(const QString& rawData, bool isLE = false);
    // The tag and its subtree as an NBT stream in lower-case hexadecimal
    // text; empty when it cannot be written (or for a null tag).
    Q_INVOKABLE QString Serialize(Tag* tag, bool isLE = false);
};
