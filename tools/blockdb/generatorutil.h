#pragma once

// Small helpers the block database generator's parts share: reading a JSON
// source and building the output tree.

#include <QByteArray>
#include <QString>

class QJsonDocument;
class Tag;
class TagCompound;

namespace blockdb {

// Reads and parses a JSON file. False with *error naming the file when it
// cannot be read or does not parse.
bool readJson(const QString& path, QJsonDocument* doc, QString* error);

// The name without the "minecraft:" namespace.
QByteArray bare(const QByteArray& name);

// Appends `t` to `c`, which takes ownership.
void put(TagCompound* c, Tag* t);

// Appends a new compound named `name` to `parent` and returns it.
TagCompound* child(TagCompound* parent, const QByteArray& name);

} // namespace blockdb
