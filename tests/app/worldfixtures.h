#pragma once

// Small worlds of each edition, written into test folders.

#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"
#include "world/ps3savedata.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <memory>

namespace worldfixture {

struct JavaLevel
{
    QByteArray name;
    qint64 lastPlayed = 0;
    int gameType = 0;
    int difficulty = 2;
    bool commands = false;
};

// A PNG picture of the given size, one flat colour.
inline QByteArray png(int width, int height, QColor color = QColor(200, 40, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// <parent>/<folder> with a gzip "level.dat" (big-endian NBT, compound "Data").
inline QString javaWorld(const QString& parent, const QString& folder, const JavaLevel& level, bool icon = false)
{
    TagCompound root;
    auto* data = new TagCompound("Data");
    data->addChild(new TagString("LevelName", level.name));
    data->addChild(new TagLong("LastPlayed", level.lastPlayed));
    data->addChild(new TagInt("GameType", level.gameType));
    data->addChild(new TagByte("Difficulty", static_cast<signed char>(level.difficulty)));
    data->addChild(new TagByte("allowCommands", level.commands ? 1 : 0));
    root.addChild(data);
    const QString path = parent + QLatin1Char('/') + folder;
    vxltest::writeFile(path + QStringLiteral("/level.dat"), gCompress(NBTParser(false).serialize(&root)));
    if (icon)
        vxltest::writeFile(path + QStringLiteral("/icon.png"), png(64, 64));
    return path;
}

// <parent>/<folder> with a Bedrock "level.dat" (8-byte header, little-endian NBT).
inline QString bedrockWorld(const QString& parent, const QString& folder, const QByteArray& name, int gameType)
{
    TagCompound root;
    root.addChild(new TagInt("GameType", gameType));
    root.addChild(new TagInt("Difficulty", 1));
    root.addChild(new TagByte("commandsEnabled", 0));
    const QByteArray body = NBTParser(true).serialize(&root);
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(10) << qint32(body.size());
    file += body;
    const QString path = parent + QLatin1Char('/') + folder;
    vxltest::writeFile(path + QStringLiteral("/level.dat"), file);
    vxltest::writeFile(path + QStringLiteral("/levelname.txt"), name);
    return path;
}

// A PlayStation 3 save folder; a null `subTitle` writes no PARAM.SFO.
inline QString ps3Save(const QString& savedata, const QString& folder, const QByteArray& subTitle, bool gameData)
{
    const QString path = savedata + QLatin1Char('/') + folder;
    QDir().mkpath(path);
    if (!subTitle.isNull())
        vxltest::writeFile(path + QStringLiteral("/PARAM.SFO"),
                           PS3SaveData::buildParamSfo(QByteArray(16, 'A'), QByteArray(16, 'P'), 1, subTitle, folder));
    if (gameData)
        vxltest::writeFile(path + QStringLiteral("/GAMEDATA"), QByteArray(32, '\x01'));
    vxltest::writeFile(path + QStringLiteral("/THUMB"), png(64, 36));
    return path;
}

// The 256-byte name field of a Wii U ".ext" file followed by a picture.
inline QByteArray wiiUExt(const QByteArray& nameField, const QByteArray& picture)
{
    QByteArray ext = nameField;
    ext.append(QByteArray(256 - nameField.size(), '\0'));
    return ext + picture;
}

} // namespace worldfixture
