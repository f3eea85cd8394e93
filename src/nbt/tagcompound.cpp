#include "nbt/tagcompound.h"

#include "nbt/taglist.h"

#include <cstring>

bool TagCompound::find(const char* name, int size, Tag::Type type, Tag::Type listType)
{
    for (int i = children.size() - 1; i >= 0; --i) {
        Tag* c = children.at(i).data();
        if (c->name.size() != size || (size > 0 && std::memcmp(c->name.constData(), name, size_t(size)) != 0))
            continue;
        if (type != UNDEFINED && c->type != type)
            continue;
        if (c->type == LIST && listType != UNDEFINED) {
            const Tag::Type lt = static_cast<TagList*>(c)->listType;
            if (lt != UNDEFINED && lt != listType)
                continue;
        }
        lastFound = c;
        return true;
    }
    return false;
}
