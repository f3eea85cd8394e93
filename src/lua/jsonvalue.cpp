#include "lua/jsonvalue.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

void warn(const char* text)
{
    qDebug().noquote() << QString::fromLatin1(text);
}

} // namespace

JSONValue::JSONValue(int type)
{
    switch (type) {
    case BOOL: value = QJsonValue(false); break;
    case DOUBLE: value = QJsonValue(0.0); break;
    case STRING: value = QJsonValue(QString()); break;
    case ARRAY: value = QJsonArray(); break;
    case OBJECT: value = QJsonObject(); break;
    case UNDEFINED: value = QJsonValue(QJsonValue::Undefined); break;
    default: value = QJsonValue(); break;
    }
}

JSONValue::Type JSONValue::getType() const
{
    switch (value.type()) {
    case QJsonValue::Null: return NIL;
    case QJsonValue::Bool: return BOOL;
    case QJsonValue::Double: return DOUBLE;
    case QJsonValue::String: return STRING;
    case QJsonValue::Array: return ARRAY;
    case QJsonValue::Object: return OBJECT;
    case QJsonValue::Undefined: return UNDEFINED;
    }
    return UNDEFINED;
}

void JSONValue::parse(const QString& doc)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(doc.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || parsed.isNull())
        value = QJsonValue(QJsonValue::Undefined);
    else if (parsed.isObject())
        value = parsed.object();
    else if (parsed.isArray())
        value = parsed.array();
    else
        value = QJsonValue(QJsonValue::Undefined);
}

QString JSONValue::serialize()
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    warn("WARNING-Json serialization failed because variable is not an array or object!");
    return QString();
}

bool JSONValue::getBool()
{
    if (value.isBool())
        return value.toBool();
    warn("WARNING-JSONValue method 'getBool' called on non-bool variable!");
    return false;
}

void JSONValue::setBool(bool val)
{
    if (value.isBool())
        value = val;
    else
        warn("WARNING-JSONValue method 'setBool' called on non-bool variable!");
}

QString JSONValue::getString()
{
    if (value.isString())
        return value.toString();
    warn("WARNING-JSONValue method 'getString' called on non-string variable!");
    return QString();
}

void JSONValue::setString(const QString& val)
{
    if (value.isString())
        value = val;
    else
        warn("WARNING-JSONValue method 'setString' called on non-string variable!");
}

double JSONValue::getDouble()
{
    if (value.isDouble())
        return value.toDouble();
    warn("WARNING-JSONValue method 'getDouble' called on non-double variable!");
    return 0;
}

int JSONValue::getInt()
{
    if (!value.isDouble()) {
        warn("WARNING-JSONValue method 'getInt' called on non-double variable!");
        return 0;
    }
    const double d = std::trunc(value.toDouble());
    if (std::isnan(d))
        return 0;
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(d);
}

void JSONValue::setDouble(qlonglong val)
{
    if (value.isDouble())
        value = double(val);
    else
        warn("WARNING-JSONValue method 'setDouble' called on non-double variable!");
}

void JSONValue::setInt(int val)
{
    if (value.isDouble())
        value = val;
    else
        warn("WARNING-JSONValue method 'setInt' called on non-double variable!");
}

bool JSONValue::contains(const QString& key, JSONValue::Type type)
{
    if (!value.isObject()) {
        warn("WARNING-Attempted to call 'contains' on a non-object JSON variable!");
        return false;
    }
    const QJsonObject object = value.toObject();
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return false;
    const QJsonValue found = it.value();
    bool match = false;
    switch (type) {
    case BOOL: match = found.isBool(); break;
    case DOUBLE: match = found.isDouble(); break;
    case STRING: match = found.isString(); break;
    case ARRAY: match = found.isArray(); break;
    case OBJECT: match = found.isObject(); break;
    case UNDEFINED: match = found.isUndefined(); break;
    default: match = false; break;
    }
    if (match)
        lastFound = QSharedPointer<JSONValue>::create(found);
    return match;
}

void JSONValue::addChild(JSONValue* val, const QString& key)
{
    if (value.isObject()) {
        if (!val)
            return;
        QJsonObject object = value.toObject();
        object.insert(key, val->value);
        value = object;
    } else if (value.isArray()) {
        if (!val)
            return;
        QJsonArray array = value.toArray();
        array.append(val->value);
        value = array;
    } else {
        warn("WARNING-Attempted to add child on a non-container JSON variable!");
    }
}

JSONValue* JSONValue::child(int index)
{
    if (!value.isArray()) {
        warn("WARNING-JSONValue method 'child' requested on non-array variable!");
        return new JSONValue();
    }
    const QJsonArray array = value.toArray();
    if (index < 0 || index >= array.size()) {
        warn("WARNING-JSONValue method 'child' index higher than child count!");
        return new JSONValue();
    }
    return new JSONValue(array.at(index));
}

int JSONValue::getChildCount() const
{
    if (value.isArray())
        return value.toArray().size();
    warn("WARNING-JSONValue property 'childCount' requested on non-array variable!");
    return 0;
}
