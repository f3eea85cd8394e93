#include "scripting/luaconversiontableaccess.h"

#include "chunk/blockstate.h"
#include "conversion/conversiontable.h"
#include "chunk/conversiontargets.h"
#include "chunk/versioninfo.h"

namespace {

ConversionTableEntry entryOf(const ConversionTable::ConversionEntry* e, bool withFormat)
{
    ConversionTableEntry r;
    if (!e)
        return r;
    r.valid = true;
    r.id = QString::fromUtf8(e->outId);
    r.meta = QString::fromUtf8(e->outMeta);
    r.name = e->name;
    r.tags = e->tags;
    r.version = e->outVersion;
    r.blockFormat = withFormat && e->outState ? e->outState->blockFormat : 0;
    return r;
}

// An item written as the nearest one the output version has is reported
// as the blocks' stand-ins are.
const ConversionTable::ConversionEntry* marked(const ConversionTable::ConversionEntry* e)
{
    if (e && e->outFallback && !e->fallbackUsed.load(std::memory_order_relaxed))
        e->fallbackUsed.store(true, std::memory_order_relaxed);
    return e;
}

} // namespace

ConversionTable* LuaConversionTableAccess::table(const QString& category) const
{
    if (!tables || versionIndex < 0 || versionIndex >= tables->tables.size())
        return nullptr;
    // Bedrock reads an item by its name whatever the version of the chunk
    // that holds it: items of the chunks written for the older version of a
    // mixed conversion take the forms of the version chosen, as that game
    // writes them (its "sea_lantern", not the older "sealantern").
    int index = versionIndex;
    if (category == QLatin1String("items") && !tables->versions.isEmpty()
        && tables->versions.first().edition == EDITION_BEDROCK)
        index = 0;
    return static_cast<ConversionTable*>(tables->tables.at(index).value(category));
}

ConversionTableEntry LuaConversionTableAccess::lookup(const QString& category, const QString& inputId,
                                                      const QString& inputMeta, uint inputVersion,
                                                      signed char outputVariant)
{
    ConversionTable* t = table(category);
    if (!t)
        return ConversionTableEntry();
    const quint8 variant = quint8(outputVariant);
    if (category == QLatin1String("blocks")) {
        BlockState state;
        state.setId(inputId.toUtf8());
        state.setDataText(inputMeta.toUtf8());
        state.version = qint32(inputVersion);
        // The scripts look a block up to write it (a pot's plant, a block
        // item, a carried block): a stand-in is reported as the chunks' are.
        const ConversionTable::ConversionEntry* e = t->find(state, variant);
        if (e && e->outFallback && !e->fallbackUsed.load(std::memory_order_relaxed))
            e->fallbackUsed.store(true, std::memory_order_relaxed);
        return entryOf(e, true);
    }
    return entryOf(marked(t->findById(inputId.toUtf8(), inputMeta.toUtf8(), qint32(inputVersion), variant)), false);
}

ConversionTableEntry LuaConversionTableAccess::lookupByName(const QString& category, const QString& prettyName)
{
    ConversionTable* t = table(category);
    if (!t)
        return ConversionTableEntry();
    return entryOf(marked(t->findByName(prettyName)), false);
}

int LuaConversionTableAccess::chosenVersion() const
{
    return tables && !tables->versions.isEmpty() ? tables->versions.first().version : 0;
}
