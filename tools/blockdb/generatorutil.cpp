#include "generatorutil.h"

#include "nbt/tagcompound.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSharedPointer>

namespace blockdb {

bool readJson(const QString& path, QJsonDocument* doc, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    *doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    if (doc->isNull()) {
        *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return false;
    }
    return true;
}

QByteArray bare(const QByteArray& name)
{
    return name.startsWith("minecraft:") ? name.mid(10) : name;
}

void put(TagCompound* c, Tag* t)
{
    c->appendNew(QSharedPointer<Tag>(t));
}

TagCompound* child(TagCompound* parent, const QByteArray& name)
{
    auto* c = new TagCompound(name);
    put(parent, c);
    return c;
}

} // namespace blockdb
