#include "scripting/luanbteditorstyle.h"

#include "nbt/tag.h"
#include "scripting/extensionsmanager.h"

void LuaNBTEditorStyle::add(Tag* tag, const QString& option)
{
    if (tag && tag->origin)
        emit addToMap(tag->origin, option);
}

void LuaNBTEditorStyle::reset(Tag* tag, const QString& prefix)
{
    if (tag && tag->origin)
        emit resetInMap(tag->origin, prefix);
}

void LuaNBTEditorStyle::setBackgroundColor(Tag* tag, QString color)
{
    add(tag, QStringLiteral("BG-") + color);
}

void LuaNBTEditorStyle::resetBackgroundColor(Tag* tag)
{
    reset(tag, QStringLiteral("BG-"));
}

void LuaNBTEditorStyle::setLabel(Tag* tag, QString text)
{
    add(tag, QStringLiteral("LT-") + text);
}

void LuaNBTEditorStyle::resetLabel(Tag* tag)
{
    reset(tag, QStringLiteral("LT-"));
}

void LuaNBTEditorStyle::setLabelColor(Tag* tag, QString color)
{
    add(tag, QStringLiteral("LC-") + color);
}

void LuaNBTEditorStyle::resetLabelColor(Tag* tag)
{
    reset(tag, QStringLiteral("LC-"));
}

void LuaNBTEditorStyle::setIcon(Tag* tag, QString imagePath)
{
    if (!tag || !tag->origin)
        return;
    static const QString kDatabase = QStringLiteral(":DB/");
    if (imagePath.startsWith(kDatabase)) {
        bool ok = false;
        const double number = imagePath.mid(kDatabase.size()).toDouble(&ok);
        // Out of int's range is no icon number either.
        if (ok && number > -2147483648.0 && number < 2147483648.0)
            add(tag, QStringLiteral("IC-") + QString::number(int(number)));
        return;
    }
    const int id = ExtensionsManager::instance()->imageId(imagePath.toLower());
    add(tag, QStringLiteral("IC-") + QString::number(id));
}
