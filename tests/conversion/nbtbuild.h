#pragma once

// A small big-endian NBT writer for the block database tests, written from
// the format's definition and independent of the program's own writer, so
// that a reader and writer agreeing on a wrong layout cannot pass:
//   named tag = type byte, u16 BE name length, name bytes, payload;
//   BYTE 1 byte; INT 4 bytes BE; STRING u16 BE length + bytes;
//   LIST element type byte, i32 BE count, payloads;
//   COMPOUND named tags then a 0 byte.

#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"

#include <QByteArray>
#include <QMetaType>
#include <QVector>

namespace nbtbuild {

struct Node
{
    quint8 type = 10;
    QByteArray name;
    qint32 number = 0;
    QByteArray text;
    QVector<Node> kids;
};

inline Node C(const QByteArray& name, const QVector<Node>& kids = {})
{
    Node n;
    n.type = 10;
    n.name = name;
    n.kids = kids;
    return n;
}

inline Node S(const QByteArray& name, const QByteArray& value)
{
    Node n;
    n.type = 8;
    n.name = name;
    n.text = value;
    return n;
}

inline Node B(const QByteArray& name, qint8 value)
{
    Node n;
    n.type = 1;
    n.name = name;
    n.number = value;
    return n;
}

inline Node I(const QByteArray& name, qint32 value)
{
    Node n;
    n.type = 3;
    n.name = name;
    n.number = value;
    return n;
}

inline void putU16(QByteArray& out, int v)
{
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

inline void putPayload(QByteArray& out, const Node& n)
{
    switch (n.type) {
    case 1: out += char(qint8(n.number)); break;
    case 3:
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((quint32(n.number) >> shift) & 0xFF);
        break;
    case 8:
        putU16(out, n.text.size());
        out += n.text;
        break;
    case 10:
        for (const Node& k : n.kids) {
            out += char(k.type);
            putU16(out, k.name.size());
            out += k.name;
            putPayload(out, k);
        }
        out += char(0);
        break;
    default: break;
    }
}

inline QByteArray encode(const Node& root)
{
    QByteArray out;
    out += char(root.type);
    putU16(out, root.name.size());
    out += root.name;
    putPayload(out, root);
    return out;
}

// The root as the program's reader sees it (owned by the caller).
inline TagCompound* parse(const Node& root)
{
    return NBTParser(false).parse(encode(root));
}

// Version records of one edition: name -> "id" (+ extra keys).
inline Node V(const QByteArray& version, const QByteArray& id, const QVector<Node>& extra = {})
{
    QVector<Node> kids{S("id", id)};
    kids += extra;
    return C(version, kids);
}

} // namespace nbtbuild

Q_DECLARE_METATYPE(nbtbuild::Node)
