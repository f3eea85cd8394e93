#include "editor/nbttreefind.h"

#include "editor/tagitems.h"
#include "nbt/tags.h"

QString NBTTreeFind::rowText(const Tag* tag, const QStringList& styles)
{
    if (!tag)
        return QString();
    QString text;
    if (!tag->parent || tag->parent->type != Tag::LIST)
        text = QString::fromUtf8(tag->name);
    switch (tag->type) {
    case Tag::BYTE: text += QString::number(static_cast<const TagByte*>(tag)->value); break;
    case Tag::SHORT: text += QString::number(static_cast<const TagShort*>(tag)->value); break;
    case Tag::INT: text += QString::number(static_cast<const TagInt*>(tag)->value); break;
    case Tag::LONG: text += QString::number(static_cast<const TagLong*>(tag)->value); break;
    case Tag::FLOAT: text += QString::number(static_cast<const TagFloat*>(tag)->value, 'g', 6); break;
    case Tag::DOUBLE: text += QString::number(static_cast<const TagDouble*>(tag)->value, 'g', 6); break;
    case Tag::STRING: text += QString::fromUtf8(static_cast<const TagString*>(tag)->value); break;
    default: break;
    }
    const QLatin1String labelPrefix("LT-");
    for (int i = styles.size() - 1; i >= 0; --i) {
        if (styles.at(i).startsWith(labelPrefix)) {
            text += styles.at(i).mid(labelPrefix.size());
            break;
        }
    }
    return text;
}

QModelIndex NBTTreeFind::find(const QAbstractItemModel* model, const QModelIndex& current, const QString& text,
                              bool forward, const Styles& styles)
{
    if (!model || model->rowCount() == 0)
        return QModelIndex();
    const QModelIndex top = model->index(0, 0);
    const QModelIndex start = current.isValid() ? current.sibling(current.row(), 0) : top;
    bool startReached = start == top;
    QModelIndex found;
    findInChildren(model, top, start, text, forward, styles, &startReached, &found);
    // The first pass began below the start row; the second one covers the
    // rows above it, the start row included.
    if (startReached && !found.isValid())
        findInChildren(model, top, start, text, forward, styles, &startReached, &found);
    return found;
}

void NBTTreeFind::findInChildren(const QAbstractItemModel* model, const QModelIndex& parent,
                                 const QModelIndex& start, const QString& text, bool forward, const Styles& styles,
                                 bool* startReached, QModelIndex* found)
{
    const QString needle = text.toLower();
    const int count = model->rowCount(parent);
    for (int i = 0; i < count; ++i) {
        const QModelIndex row = model->index(forward ? i : count - 1 - i, 0, parent);
        Tag* tag = tagOf(row);
        if (*startReached && rowText(tag, styles.value(tag)).toLower().contains(needle)) {
            *found = row;
            return;
        }
        if (row == start) {
            if (*startReached)
                return;
            *startReached = true;
        }
        if (model->hasChildren(row)) {
            findInChildren(model, row, start, text, forward, styles, startReached, found);
            if (found->isValid())
                return;
        }
    }
}
