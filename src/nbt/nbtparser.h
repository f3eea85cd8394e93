#pragma once

// Binary NBT reader and writer for one byte order.
//
// One named tag: type (1 byte), name length (2 bytes, unsigned), name bytes,
// payload; END has neither name nor payload. Payloads: BYTE 1, SHORT 2,
// INT 4, LONG 8, FLOAT 4, DOUBLE 8 bytes (floats as their IEEE bits);
// BYTE_ARRAY, INT_ARRAY, LONG_ARRAY: a 4-byte element count, then the
// elements (copied to and from TagArray::data without reordering); STRING: a
// 2-byte length, then the bytes; LIST: element type
// (1 byte), 4-byte count, then that many bare payloads; COMPOUND: named tags
// closed by one END byte. Every length, count and number is in the parser's
// byte order. Compression is not this class's business.
//
// The parser holds no state besides the byte order: any thread may use its
// own instance or share one.

#include "nbt/tag.h"

#include <QByteArray>
#include <QString>

class TagCompound;

class NBTParser
{
public:
    explicit NBTParser(bool littleEndian = false) : littleEndian(littleEndian) {}

    // Reads one named tag at `offset`. Returns it when it is a compound
    // (owned by the caller); any other tag, and any read failure, gives
    // null. Bytes after the root are ignored.
    TagCompound* parse(const QByteArray& data, qint64 offset = 0) const;
    // parse() of a whole file; null for a missing or unreadable file.
    TagCompound* parseFile(const QString& path) const;
    // Reads a named tag (type UNDEFINED) or the bare payload of `type` (a
    // list element, empty name) at `offset` and advances `offset` past it.
    // Null on failure (offset then undefined). The caller owns the result.
    Tag* readTag(const QByteArray& data, qint64& offset, Tag::Type type) const;

    // The named-tag encoding of `tag` and its subtree, or empty when the tree
    // cannot be written (see writeTag).
    QByteArray serialize(const Tag* tag) const;
    // Appends `tag` to `out` (inList: the payload only). Fails, leaving `out`
    // as it was, for END/UNDEFINED tags, names over 65535 bytes, arrays whose
    // byte length is not a multiple of the element width, strings over
    // 65535 bytes, list children of another type than the list's, and
    // nesting deeper than maxDepth.
    bool writeTag(QByteArray& out, const Tag* tag, bool inList) const;

    // Deepest nesting of lists and compounds that is read or written; deeper
    // input fails instead of exhausting the stack.
    static constexpr int maxDepth = 512;
    // Longest string payload: what the 16-bit length field can say. The
    // game writes strings this long (command blocks hold up to 32500
    // characters), so anything shorter is read and written unchanged.
    static constexpr int maxStringLength = 0xFFFF;

    bool littleEndian;
};
