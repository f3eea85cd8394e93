#include "lua/luanbtparser.h"

#include "nbt/nbtparser.h"

Tag* LuaNBTParser::Parse(const QString& rawData, bool isLE)
{
    const QByteArray bytes = QByteArray::fromHex(rawData.toLatin1());
    if (bytes.isEmpty())
        return nullptr;
    qint64 offset = 0;
    return NBTParser(isLE).readTag(bytes, offset, Tag::UNDEFINED);
}

QString LuaNBTParser::Serialize(Tag* tag, bool isLE)
{
    if (!tag)
        return QString();
    return QString::fromLatin1(NBTParser(isLE).serialize(tag).toHex());
}
