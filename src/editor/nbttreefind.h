#pragma once

// The NBT editor's find: a depth-first walk over the rows of the tree as the
// view shows them (through the sort proxy, collapsed rows included), each row
// visited before its children, that stops at the next row whose text holds
// the search text, ignoring case.
//
// A row's text is its tag's name (UTF-8; none for an element of a list), its
// value (BYTE..LONG in decimal, FLOAT and DOUBLE as QString::number(v, 'g',
// 6), STRING as UTF-8; nothing for arrays, lists and compounds) and its
// style label (the text after "LT-" of the last style entry beginning with
// it), concatenated in this order. The root row is never compared.

#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class Tag;

class NBTTreeFind
{
public:
    using Styles = QHash<Tag*, QStringList>;

    // The text a search compares for `tag` with the style entries `styles`.
    static QString rowText(const Tag* tag, const QStringList& styles);

    // The row to make current for a search of `text` from `current` (the
    // view's current index; invalid: the root row), forward (Find Next) or
    // backward (Find Previous: siblings in reverse order, still each row
    // before its children). Wraps around once. Invalid when no row matches.
    static QModelIndex find(const QAbstractItemModel* model, const QModelIndex& current, const QString& text,
                            bool forward, const Styles& styles);

    // One level of the walk: the rows under `parent`, then recursively their
    // children. `startReached` turns true when `start` is passed; rows match
    // only after that. A match is stored in `found` and ends the walk;
    // passing `start` a second time ends this level only.
    static void findInChildren(const QAbstractItemModel* model, const QModelIndex& parent, const QModelIndex& start,
                               const QString& text, bool forward, const Styles& styles, bool* startReached,
                               QModelIndex* found);
};
