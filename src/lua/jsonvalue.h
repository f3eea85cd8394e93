#pragma once

#include "nbt/luaobject.h"

#include <QJsonValue>
#include <QSharedPointer>
#include <QString>

// One JSON value that scripts can build, read and change (the extension
// manifests and hub documents reach Lua this way).
//
// Misuse (a getter or setter of the wrong type, an index out of range) logs
// a "WARNING-" line and answers with a neutral result. Objects that contains
// and child create are new; Lua owns what it receives. The value keeps a
// shared owner of its lastFound, so the property stays valid whatever Lua
// does with it. One thread at a time.
class JSONValue : public LuaObject
{
    Q_OBJECT
    Q_PROPERTY(JSONValue::Type type READ getType)
    Q_PROPERTY(JSONValue* lastFound READ getLastFound)
    Q_PROPERTY(int childCount READ getChildCount)

public:
    enum Type : qint32 {
        NIL = 0,
        BOOL = 1,
        DOUBLE = 2,
        STRING = 3,
        ARRAY = 4,
        OBJECT = 5,
        UNDEFINED = 6,
    };
    Q_ENUM(Type)

    // A value of `type`: null, false, 0, "", [], {} or undefined; any other
    // number gives null.
    Q_INVOKABLE explicit JSONValue(int type = NIL);
    explicit JSONValue(const QJsonValue& value) : value(value) {}

    // Parses UTF-8 JSON text; an object or array document becomes the value,
    // anything else (a bare number, an error) makes it undefined.
    Q_INVOKABLE void parse(const QString& doc);
    // An object or array as compact JSON text; empty for anything else.
    Q_INVOKABLE QString serialize();

    Q_INVOKABLE bool getBool();
    Q_INVOKABLE void setBool(bool val);
    Q_INVOKABLE QString getString();
    Q_INVOKABLE void setString(const QString& val);
    Q_INVOKABLE double getDouble();
    // The number truncated toward zero (saturated to the int range).
    Q_INVOKABLE int getInt();
    // Whole numbers only: a script's fractional number arrives as 0.
    Q_INVOKABLE void setDouble(qlonglong val);
    Q_INVOKABLE void setInt(int val);

    // On an object: whether `key` holds a value of `type` (NIL never
    // matches); a hit sets lastFound to a copy of that value.
    Q_INVOKABLE bool contains(const QString& key, JSONValue::Type type);
    // Object: inserts a copy of val's value under key. Array: appends a
    // copy (the key is ignored). A null val adds nothing.
    Q_INVOKABLE void addChild(JSONValue* val, const QString& key = QString());
    // A copy of the array element at index (a new value; an empty one with a
    // warning when out of range or not an array).
    Q_INVOKABLE JSONValue* child(int index);

    Type getType() const;
    JSONValue* getLastFound() const { return lastFound.data(); }
    int getChildCount() const;

    QJsonValue value;

private:
    QSharedPointer<JSONValue> lastFound;
};

