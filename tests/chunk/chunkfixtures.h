/*
 * Builds NBT trees for chunk tests by appending new tags under a parent and returning the raw
 * pointer, so a caller can keep filling the new tag. Arrays hold big-endian bytes, and palettes
 * are lists of compounds with a "Name" string and an optional "Properties" compound. runOracle
 * returns an external reader's output for tests to compare against.
 */
#pragma once

// Small builders for chunk trees in the chunk tests.

#include "nbt/tags.h"
#include "testsupport.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QVector>
#include <QtEndian>
#include <initializer_list>
#include <utility>

namespace chunkfix {

// The parent takes the tag inside a QSharedPointer; the returned typed pointer lets the caller add
// children without a cast.
template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

inline TagByteArray* byteArray(TagCompound* parent, const char* name, int size)
{
    auto* array = add(parent, new TagByteArray(name));
    // Zero-filled, so a test sets only the bytes it cares about.
    array->data = QByteArray(size, 0);
    return array;
}

// A LONG_ARRAY of big-endian longs.
inline TagLongArray* longArray(TagCompound* parent, const char* name, const QVector<quint64>& longs)
{
    auto* array = add(parent, new TagLongArray(name));
    // Eight bytes per long; for example, three longs give a 24-byte array.
    array->data.resize(longs.size() * 8);
    for (int i = 0; i < longs.size(); ++i)
        qToBigEndian(longs.at(i), array->data.data() + 8 * i);
    return array;
}

inline QVector<quint64> longsOf(const QByteArray& bytes)
{
    // Reverses longArray; trailing bytes short of a full long are dropped, so 20 bytes give 2
    // longs.
    QVector<quint64> out(bytes.size() / 8);
    for (int i = 0; i < out.size(); ++i)
        out[i] = qFromBigEndian<quint64>(bytes.constData() + 8 * i);
    return out;
}

// A palette list: each entry a name and "k=v" properties in order.
inline TagList* palette(TagCompound* parent, const char* listName,
                        std::initializer_list<std::pair<const char*, QStringList>> entries)
{
    auto* list = add(parent, new TagList(listName));
    for (const auto& e : entries) {
        auto* c = add(list, new TagCompound());
        add(c, new TagString("Name", e.first));
        if (!e.second.isEmpty()) {
            auto* props = add(c, new TagCompound("Properties"));
            for (const QString& kv : e.second) {
                // With no '=', indexOf gives -1, so both key and value become the whole entry.
                const int eq = kv.indexOf('=');
                add(props, new TagString(kv.left(eq).toUtf8(), kv.mid(eq + 1).toUtf8()));
            }
        }
    }
    return list;
}

// A palette list of `n` distinct stones "minecraft:stone_<i>".
inline TagList* numberedPalette(TagCompound* parent, const char* listName, int n)
{
    auto* list = add(parent, new TagList(listName));
    for (int i = 0; i < n; ++i) {
        auto* c = add(list, new TagCompound());
        add(c, new TagString("Name", "minecraft:stone_" + QByteArray::number(i)));
    }
    return list;
}

// Runs the independent chunk reader; its standard output, or empty on failure.
inline QByteArray runOracle(const QString& script, const QStringList& args)
{
    QProcess py;
    py.start(vxltest::python3(), QStringList{script} + args);
    // Five-minute limit; a timeout, crash or nonzero exit logs standard error and returns empty.
    if (!py.waitForFinished(300000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        qWarning("oracle failed: %s", py.readAllStandardError().constData());
        return QByteArray();
    }
    return py.readAllStandardOutput();
}

} // namespace chunkfix
