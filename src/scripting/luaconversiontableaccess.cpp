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

// A kind written as the nearest one the output version has (a stand-in) is
// reported as the chunks' blocks are.
const ConversionTable::ConversionEntry* marked(const ConversionTable::ConversionEntry* e)
{
    if (e && e->outFallback && !e->fallbackUsed.load(std::memory_order_relaxed))
        e->fallbackUsed.store(true, std::memory_order_relaxed);
    return e;
}

// The entry of a lookup in `t` ("blocks" by the state made of the id and
// meta, as Chunk:setBlock makes it; other categories by id and meta).
const ConversionTable::ConversionEntry* findIn(ConversionTable* t, const QString& category, const QString& inputId,
                                               const QString& inputMeta, uint inputVersion, signed char outputVariant)
{
    if (!t)
        return nullptr;
    const quint8 variant = quint8(outputVariant);
    if (category == QLatin1String("blocks")) {
        BlockState state;
        state.setId(inputId.toUtf8());
        state.setDataText(inputMeta.toUtf8());
        state.version = qint32(inputVersion);
        return t->find(state, variant);
    }
    return t->findById(inputId.toUtf8(), inputMeta.toUtf8(), qint32(inputVersion), variant);
}

} // namespace

ConversionTable* LuaConversionTableAccess::table(const QString& category, bool chosen) const
{
    if (!tables || versionIndex < 0 || versionIndex >= tables->tables.size())
        return nullptr;
    // Items take the names of the version chosen whatever the version of
    // the chunk that holds them. Bedrock reads an item by its name in any
    // chunk (its "sea_lantern", not the older "sealantern"); Java upgrades a
    // chunk of the older version of a mixed conversion on loading, which
    // keeps the names it does not rename, so the chosen version's items
    // (mud in a 1.19 world) arrive as themselves, not as the older
    // version's stand-ins. The layout stays the chunk's (the scripts write
    // it for the context's output version), as the upgrade expects.
    // Entities of such a Java chunk likewise: the game upgrades their
    // record (of the older DataVersion, in the entities folder) on loading
    // and keeps an id it does not rename, so a mob of the chosen version
    // (a frog in a 1.19 world) arrives as itself instead of being left out.
    const bool chosenNames = category == QLatin1String("items")
        || (category == QLatin1String("entities") && !tables->versions.isEmpty()
            && tables->versions.first().edition == EDITION_JAVA);
    const int index = chosen || chosenNames ? 0 : versionIndex;
    return static_cast<ConversionTable*>(tables->tables.at(index).value(category));
}

ConversionTableEntry LuaConversionTableAccess::lookup(const QString& category, const QString& inputId,
                                                      const QString& inputMeta, uint inputVersion,
                                                      signed char outputVariant)
{
    return lookupIn(table(category, false), category, inputId, inputMeta, inputVersion, outputVariant);
}

ConversionTableEntry LuaConversionTableAccess::lookupChosen(const QString& category, const QString& inputId,
                                                            const QString& inputMeta, uint inputVersion,
                                                            signed char outputVariant)
{
    return lookupIn(table(category, true), category, inputId, inputMeta, inputVersion, outputVariant);
}

ConversionTableEntry LuaConversionTableAccess::lookupIn(ConversionTable* t, const QString& category,
                                                        const QString& inputId, const QString& inputMeta,
                                                        uint inputVersion, signed char outputVariant)
{
    // The scripts look a kind up to write it (a pot's plant, a block item,
    // a carried block): a stand-in is reported as the chunks' are.
    const ConversionTable::ConversionEntry* e = findIn(t, category, inputId, inputMeta, inputVersion, outputVariant);
    return entryOf(marked(e), category == QLatin1String("blocks"));
}

QString LuaConversionTableAccess::kindChosen(const QString& category, const QString& inputId, const QString& inputMeta,
                                             uint inputVersion)
{
    const ConversionTable::ConversionEntry* e = findIn(table(category, true), category, inputId, inputMeta,
                                                       inputVersion, -1);
    return e ? e->name : QString();
}

ConversionTableEntry LuaConversionTableAccess::lookupByName(const QString& category, const QString& prettyName)
{
    ConversionTable* t = table(category, false);
    if (!t)
        return ConversionTableEntry();
    return entryOf(marked(t->findByName(prettyName)), false);
}

int LuaConversionTableAccess::chosenVersion() const
{
    return tables && !tables->versions.isEmpty() ? tables->versions.first().version : 0;
}
