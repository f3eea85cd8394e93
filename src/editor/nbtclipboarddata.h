#pragma once

// The NBT editor's clipboard text: tags as a small binary blob, written out
// as lower-case hexadecimal (two digits per byte, no separators, no prefix,
// no line break), so that any text clipboard carries it between pages and
// between running instances of the program.
//
// The blob:
//   offset 0  1 byte   kind: 0x0A one tag, 0x0B two or more tags
//   offset 1  2 bytes  0x00 0x01
//   offset 3  1 byte   type of the tags (1..12) when they all share one,
//                      0x10 when they differ; one tag: always its own type
//   offset 4  ...      each tag as one named big-endian NBT tag (type byte,
//                      16-bit name length, name bytes, payload), in the
//                      order they were copied
//   end       1 byte   0x00
// The one-tag form reads as a compound with a one-byte name holding the tag.
// The several-tag form is only meaningful to this class.
//
// The text comes from outside the program: decoding goes through NBTParser,
// whose limits (nesting, counts checked against the bytes present) hold,
// and a text that does not decode whole yields no tags at all.

#include "nbt/tag.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class NBTClipboardData
{
public:
    // The clipboard text of `tags`, in the given order. A tag that cannot be
    // written (no binary form, too deep, a name too long) is left out of the
    // body; the head still counts it. Empty for an empty list.
    static QString toText(const QList<const Tag*>& tags);

    // The quick test behind the Paste action: reads only the head of `text`
    // (case-sensitive "0a0001" or "0b0001"; for a list target, characters 6
    // and 7 as the type, which must be the list's element type or, for an
    // empty list, one of 1..12). `target` must be a compound or a list.
    static bool headFits(const QString& text, const Tag* target);

    // Decodes `text` for pasting into `target` (a compound or a list) and
    // returns the tags to insert, in clipboard order, each without parent
    // and owned by the caller through the shared pointers. Empty when the
    // text is not clipboard data, does not decode, holds no tag, or does not
    // fit the target as a whole:
    //   - a list takes one tag of its element type (any type when empty), or
    //     a set whose head type is the element type (1..12 when empty) and
    //     every one of whose tags has that type;
    //   - a compound takes any tag or set;
    //   - nothing is taken that would nest the tree deeper than
    //     NBTParser::maxDepth below the root, since the file could no longer
    //     be written.
    static QVector<QSharedPointer<Tag>> tagsFor(const QString& text, const Tag* target);

    // Head type byte of a set whose tags differ in type.
    static constexpr quint8 mixedType = 0x10;
};
