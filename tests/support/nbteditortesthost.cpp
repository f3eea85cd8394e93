#include "nbteditortesthost.h"

#include "editor/tagitems.h"
#include "nbt/tag.h"

NBTEditorTestHost::NBTEditorTestHost(Tag* rootTag, const NBTFileContext& context)
    : root(LuaObject::sharedOf(rootTag)), context(context)
{
    if (root)
        appendTagItems(items.invisibleRootItem(), root.data(), -1);
}

NBTEditorTestHost::~NBTEditorTestHost()
{
    undo.undoStack.clear();
    items.clear();
}

QMetaObject::Connection NBTEditorTestHost::connectEditingChanged(QObject* receiver,
                                                                 std::function<void()> slot)
{
    return connect(this, &NBTEditorTestHost::editStartedOrStopped, receiver, std::move(slot));
}

void NBTEditorTestHost::repaintEditor()
{
    ++repaintCount;
}

void NBTEditorTestHost::setEditing(bool value)
{
    if (editing == value)
        return;
    editing = value;
    emit editStartedOrStopped();
}

namespace {

QString describe(const Tag* tag)
{
    return tag ? QStringLiteral("'%1' (type %2)").arg(QString::fromUtf8(tag->name)).arg(tag->type)
               : QStringLiteral("no tag");
}

QString compare(const QStandardItem* item, const Tag* tag)
{
    if (tagOf(item) != tag)
        return QStringLiteral("item carries %1 where the tree has %2").arg(describe(tagOf(item)), describe(tag));
    if (item->rowCount() != tag->children.size())
        return QStringLiteral("%1 has %2 rows for %3 children")
            .arg(describe(tag))
            .arg(item->rowCount())
            .arg(tag->children.size());
    for (int r = 0; r < item->rowCount(); ++r) {
        const QString problem = compare(item->child(r, 0), tag->children.at(r).data());
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

} // namespace

QString NBTEditorTestHost::mismatch() const
{
    const QStandardItem* top = items.invisibleRootItem();
    const int expected = root ? 1 : 0;
    if (top->rowCount() != expected)
        return QStringLiteral("%1 top-level rows for %2").arg(top->rowCount()).arg(expected);
    return root ? compare(top->child(0), root.data()) : QString();
}
