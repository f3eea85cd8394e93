#include "editor/nbtclipboarddata.h"

#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include <QScopedPointer>

namespace {

constexpr char kOneTag = 0x0A;
constexpr char kSeveralTags = 0x0B;

// Container levels of `tag`'s subtree, the tag itself included (0 for a
// value tag). Stops counting past `limit`.
int nesting(const Tag* tag, int limit)
{
    if (tag->type != Tag::COMPOUND && tag->type != Tag::LIST)
        return 0;
    if (limit <= 0)
        return 1;
    int deepest = 0;
    for (const QSharedPointer<Tag>& child : tag->children) {
        deepest = qMax(deepest, nesting(child.data(), limit - 1));
        if (deepest >= limit)
            break;
    }
    return deepest + 1;
}

// Container levels from the root down to `container`, both included.
int levelOf(const Tag* container)
{
    int levels = 1;
    for (const Tag* up = container->parent; up; up = up->parent)
        ++levels;
    return levels;
}

bool isListOrCompound(const Tag* tag)
{
    return tag && (tag->type == Tag::COMPOUND || tag->type == Tag::LIST);
}

} // namespace

QString NBTClipboardData::toText(const QList<const Tag*>& tags)
{
    if (tags.isEmpty())
        return QString();
    int type = tags.first() ? tags.first()->type : Tag::UNDEFINED;
    if (tags.size() > 1) {
        for (const Tag* tag : tags) {
            if (!tag || tag->type != type) {
                type = mixedType;
                break;
            }
        }
    }
    QByteArray blob;
    blob.append(tags.size() == 1 ? kOneTag : kSeveralTags);
    blob.append('\0');
    blob.append('\1');
    blob.append(char(quint8(type)));
    const NBTParser parser(false);
    for (const Tag* tag : tags) {
        // writeTag leaves the blob as it was when the tag cannot be written.
        parser.writeTag(blob, tag, false);
    }
    blob.append('\0');
    return QString::fromLatin1(blob.toHex());
}

bool NBTClipboardData::headFits(const QString& text, const Tag* target)
{
    if (!isListOrCompound(target))
        return false;
    if (!text.startsWith(QLatin1String("0a0001")) && !text.startsWith(QLatin1String("0b0001")))
        return false;
    if (target->type == Tag::COMPOUND)
        return true;
    bool ok = false;
    const int type = text.mid(6, 2).toInt(&ok, 16);
    if (!ok)
        return false;
    const Tag::Type listType = static_cast<const TagList*>(target)->listType;
    return type == listType || (listType == Tag::UNDEFINED && Tag::isValidType(type));
}

QVector<QSharedPointer<Tag>> NBTClipboardData::tagsFor(const QString& text, const Tag* target)
{
    QVector<QSharedPointer<Tag>> tags;
    if (!isListOrCompound(target))
        return tags;
    const QByteArray blob = QByteArray::fromHex(text.toUtf8());
    if (blob.size() < 4 || blob.at(1) != '\0' || blob.at(2) != '\1')
        return tags;
    const NBTParser parser(false);
    const bool toList = target->type == Tag::LIST;
    const Tag::Type listType = toList ? static_cast<const TagList*>(target)->listType : Tag::UNDEFINED;
    const int room = NBTParser::maxDepth - levelOf(target);

    if (blob.at(0) == kOneTag) {
        qint64 offset = 4;
        // Not QSharedPointer's constructor: with a null pointer it calls into
        // the tag's shared-from-this part before checking.
        const QSharedPointer<Tag> tag = LuaObject::sharedOf(parser.readTag(blob, offset, Tag::UNDEFINED));
        if (!tag || !Tag::isValidType(tag->type))
            return tags;
        if (toList && listType != Tag::UNDEFINED && tag->type != listType)
            return tags;
        if (nesting(tag.data(), room + 1) > room)
            return tags;
        tags.append(tag);
        return tags;
    }
    if (blob.at(0) != kSeveralTags)
        return tags;

    // Byte 3 as a signed byte: 0x10 (mixed) and anything outside 1..12 never
    // names a list's element type.
    const int headType = qint8(blob.at(3));
    if (toList && !(headType == listType || (listType == Tag::UNDEFINED && Tag::isValidType(headType))))
        return tags;
    qint64 offset = 4;
    QScopedPointer<Tag> set(parser.readTag(blob, offset, Tag::COMPOUND));
    if (!set || set->children.isEmpty())
        return tags;
    for (const QSharedPointer<Tag>& child : qAsConst(set->children)) {
        // A list takes the set only when every tag has the list's type; a
        // set refused in part is refused whole.
        if (toList && child->type != headType)
            return {};
        if (nesting(child.data(), room + 1) > room)
            return {};
    }
    // Detach the children from the temporary compound so that they leave
    // without a parent.
    TagContainer* holder = static_cast<TagContainer*>(set.data());
    while (holder->childCount > 0) {
        QSharedPointer<Tag> child = holder->children.first();
        holder->removeChild(0);
        tags.append(child);
    }
    return tags;
}
