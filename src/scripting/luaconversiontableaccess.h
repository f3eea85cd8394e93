#pragma once

#include "nbt/luaobject.h"
#include "scripting/conversiontableentry.h"

#include <QString>

class ConversionTable;
class ConversionTargets;

// The global "ConversionTable" of the converter scripts: lookups in the
// conversion's tables for the output version in use, items (and a Java
// output's entities) in those of the version chosen (see table()).
// `tables` (not owned) and `versionIndex` are set by the script host's
// owner; the set is read-only while chunks convert, so any number of
// contexts may read it.
// A failed lookup returns an invalid entry and logs nothing.
class LuaConversionTableAccess : public LuaObject
{
    Q_OBJECT
public:
    LuaConversionTableAccess() = default;

    // "blocks" finds by block state (id and meta made into a state as
    // Chunk:setBlock does); other categories by id and meta.
    Q_INVOKABLE ConversionTableEntry lookup(const QString& category, const QString& inputId, const QString& inputMeta,
                                            uint inputVersion, signed char outputVariant = -1);
    // lookup() in the tables of the version chosen, also for a chunk that a
    // mixed conversion writes for an older version: the block an item
    // names is the item's, which takes the chosen version's names.
    Q_INVOKABLE ConversionTableEntry lookupChosen(const QString& category, const QString& inputId,
                                                  const QString& inputMeta, uint inputVersion,
                                                  signed char outputVariant = -1);
    // The kind (the entry's name) that lookupChosen() finds, without taking
    // the entry for written: a block item's kind is asked of its block,
    // which no chunk holds, so a stand-in of that block is not reported.
    // Empty where none is found.
    Q_INVOKABLE QString kindChosen(const QString& category, const QString& inputId, const QString& inputMeta,
                                   uint inputVersion);
    Q_INVOKABLE ConversionTableEntry lookupByName(const QString& category, const QString& prettyName);
    // The output version the user chose (the chunks of a mixed conversion
    // may be written for an older one); 0 without tables.
    Q_INVOKABLE int chosenVersion() const;

    ConversionTargets* tables = nullptr; // the conversion's table set
    int versionIndex = 0;

private:
    // The table of `category` for the chunk in use, or with `chosen` for
    // the version chosen; items always the version chosen's, and the
    // entities of a Java output.
    ConversionTable* table(const QString& category, bool chosen) const;
    static ConversionTableEntry lookupIn(ConversionTable* t, const QString& category, const QString& inputId,
                                         const QString& inputMeta, uint inputVersion, signed char outputVariant);
};
