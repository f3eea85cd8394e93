#include "scripting/luadatabaseaccess.h"

#include "chunk/blockstate.h"
#include "conversion/blockdatabase.h"

LookupTableEntry LuaDatabaseAccess::find(uchar edition, const QString& category, const QString& id,
                                         const QString& meta, int version, signed char variant)
{
    if (edition == 1 && version == -1 && category == QLatin1String("blocks")) {
        bool numeric = false;
        id.toLongLong(&numeric, 10);
        version = numeric ? 0 : 20080000;
    }
    LookupTableEntry r;
    const std::shared_ptr<const LookupTable::Entry> e =
        BlockDatabase::instance()->iconIndex(edition, category, id, meta, version, quint8(variant));
    if (!e)
        return r;
    r.valid = true;
    r.name = e->name;
    r.tags = e->tags;
    r.blockFormat = e->state ? e->state->blockFormat : 0;
    r.icon = e->icon;
    return r;
}
