#include "services/jsonfieldhastype.h"

QString jsonTypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool: return QStringLiteral("Bool");
    case QJsonValue::Double: return QStringLiteral("Double");
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Array: return QStringLiteral("Array");
    case QJsonValue::Object: return QStringLiteral("Object");
    case QJsonValue::Undefined: return QStringLiteral("Undefined");
    case QJsonValue::Null: break;
    }
    return QString();
}

bool jsonFieldHasType(const QJsonObject& object, const QString& key, const QStringList& acceptedTypes,
                      QJsonValue* value)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return false;
    const QJsonValue found = it.value();
    if (value)
        *value = found;
    const QString name = jsonTypeName(found.type());
    return !name.isEmpty() && acceptedTypes.contains(name);
}
