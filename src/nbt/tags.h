#pragma once

// Every tag class at once, for code that builds or walks whole trees.

#include "nbt/tag.h"
#include "nbt/tagarray.h"
#include "nbt/tagbyte.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagcontainer.h"
#include "nbt/tagdouble.h"
#include "nbt/tagfloat.h"
#include "nbt/tagint.h"
#include "nbt/tagintarray.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/taglongarray.h"
#include "nbt/tagshort.h"
#include "nbt/tagstring.h"

#include <utility>

// Allocates a tag of class T: with `holder`, together with its shared
// reference count (one allocation, see LuaObject::create) and handed over in
// *holder; without, as a plain heap object that the caller owns (a root).
template <typename T, typename... Args>
T* makeTag(QSharedPointer<Tag>* holder, Args&&... args)
{
    if (!holder)
        return new T(std::forward<Args>(args)...);
    QSharedPointer<T> p = LuaObject::create<T>(std::forward<Args>(args)...);
    T* raw = p.data();
    *holder = std::move(p);
    return raw;
}
