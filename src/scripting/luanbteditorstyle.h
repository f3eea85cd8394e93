#pragma once

// The Lua global "Style" of the NBT style worker. Scripts call it with tags
// of the worker's copy of the tree; each call acts on the copied tag's
// origin (the editor's own tag) and does nothing for a tag without one.
// Options are "BG-" background colour, "LT-" label text, "LC-" label colour
// and "IC-" icon number (below 1000000 a block database icon, from 1000000
// an extension image). Lives and is called on the worker's thread.

#include "nbt/luaobject.h"

#include <QString>

class Tag;

class LuaNBTEditorStyle : public LuaObject
{
    Q_OBJECT
public:
    LuaNBTEditorStyle() = default;

signals:
    void addToMap(Tag* tag, QString styleOption);
    void resetInMap(Tag* tag, QString styleOption);

public slots:
    void setBackgroundColor(Tag* tag, QString color);
    void resetBackgroundColor(Tag* tag);
    void setLabel(Tag* tag, QString text);
    void resetLabel(Tag* tag);
    void setLabelColor(Tag* tag, QString color);
    void resetLabelColor(Tag* tag);
    // ":DB/<n>" names block database icon n (a number, truncated); any
    // other path is an extension image "<id>/images/<path>", matched in
    // lower case, "IC-0" when there is no such image.
    void setIcon(Tag* tag, QString imagePath);

private:
    void add(Tag* tag, const QString& option);
    void reset(Tag* tag, const QString& prefix);
};
