#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// JSON type test used wherever a reply or manifest is read field by field.
//
// True when `object` has `key` and the name of its value's type is one of
// `acceptedTypes`. Type names: "Bool", "Double", "String", "Array", "Object",
// "Undefined". A null value has no name, so it never matches.
// When the key exists and `value` is given, *value receives the value (also
// when its type is not accepted); otherwise *value is left alone.
bool jsonFieldHasType(const QJsonObject& object, const QString& key, const QStringList& acceptedTypes,
                      QJsonValue* value = nullptr);

// The type name used above; empty for a null value.
QString jsonTypeName(QJsonValue::Type type);
