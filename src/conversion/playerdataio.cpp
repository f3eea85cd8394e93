#include "conversion/playerdataio.h"

#include "chunk/chunk.h"
#include "chunk/versioninfo.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "nbt/tagintarray.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "world/consoleplayerfile.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"

#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <memory>

namespace {

// Big-endian NBT, gzip or not.
TagCompound* parseBigEndian(const QByteArray& data)
{
    if (data.size() >= 2 && quint8(data.at(0)) == 0x1F && quint8(data.at(1)) == 0x8B) {
        const QByteArray inflated = gUncompress(data);
        return inflated.isEmpty() ? nullptr : NBTParser(false).parse(inflated);
    }
    return data.isEmpty() ? nullptr : NBTParser(false).parse(data);
}

TagCompound* compoundChild(const TagCompound* c, const char* name)
{
    return c ? static_cast<TagCompound*>(Chunk::findTag(c, name, Tag::COMPOUND)) : nullptr;
}

TagCompound* levelPlayer(const TagCompound* level)
{
    const TagCompound* player = compoundChild(compoundChild(level, "Data"), "Player");
    return player ? static_cast<TagCompound*>(player->clone()) : nullptr;
}

// The newest "playerdata/*.dat" of a Java world folder.
TagCompound* javaPlayerFile(WorldAccess* world)
{
    QFileInfoList files = QDir(world->path + QStringLiteral("/playerdata"))
                              .entryInfoList({QStringLiteral("*.dat")}, QDir::Files, QDir::Time);
    for (const QFileInfo& file : files) {
        std::unique_ptr<TagCompound> player(
            parseBigEndian(world->readFile(QStringLiteral("playerdata/") + file.fileName())));
        if (player)
            return player.release();
    }
    return nullptr;
}

bool isConsolePlayerFile(const QString& name)
{
    if (!name.endsWith(QLatin1String(".dat")))
        return false;
    const QString base = name.section(QLatin1Char('/'), -1);
    return name.startsWith(QLatin1String("players/")) || base.startsWith(QLatin1String("N_"))
        || base.startsWith(QLatin1String("P_")) || ConsolePlayerFile::isEarlyPlayerFile(name);
}

TagCompound* consolePlayerFile(WorldAccess* world, QString* file)
{
    QStringList names = *world->listFiles();
    std::sort(names.begin(), names.end());
    for (const QString& name : qAsConst(names)) {
        if (!isConsolePlayerFile(name))
            continue;
        std::unique_ptr<TagCompound> player(parseBigEndian(world->readFile(name)));
        if (player) {
            if (file)
                *file = name;
            return player.release();
        }
        qDebug().noquote() << QStringLiteral("WARNING-The player file %1 of the save could not be read; it is left "
                                             "out of the conversion.")
                                  .arg(name);
    }
    return nullptr;
}

TagCompound* bedrockPlayer(WorldAccess* world)
{
    const NBTParser parser(true);
    std::unique_ptr<TagCompound> local(
        parser.parse(world->readFile(VirtualWorldPath::databaseRecord(PlayerDataIO::localPlayerKey()))));
    if (local)
        return local.release();
    // A world whose host never played in it locally (or a server's) keeps
    // its players only under their ids; the servers' records hold the data.
    QList<QByteArray> keys;
    for (const QString& path : qAsConst(*world->listFiles())) {
        const VirtualWorldPath parsed = VirtualWorldPath::parse(path);
        if (parsed.kind() == VirtualWorldPath::Kind::DatabaseRecord && parsed.key().startsWith("player_"))
            keys.append(parsed.key());
    }
    std::stable_sort(keys.begin(), keys.end(), [](const QByteArray& a, const QByteArray& b) {
        return a.startsWith("player_server_") && !b.startsWith("player_server_");
    });
    for (const QByteArray& key : qAsConst(keys)) {
        std::unique_ptr<TagCompound> player(parser.parse(world->readFile(VirtualWorldPath::databaseRecord(key))));
        if (player && player->contains("Pos", Tag::LIST))
            return player.release();
    }
    return nullptr;
}

} // namespace

TagCompound* PlayerDataIO::read(WorldAccess* world, const TagCompound* level, QString* file)
{
    if (file)
        file->clear();
    if (!world)
        return nullptr;
    if (world->platform == EDITION_BEDROCK)
        return bedrockPlayer(world);
    if (TagCompound* player = levelPlayer(level))
        return player;
    if (world->platform == EDITION_JAVA)
        return javaPlayerFile(world);
    if (isConsoleEdition(world->platform))
        return consolePlayerFile(world, file);
    return nullptr;
}

QString PlayerDataIO::javaUuid(const TagCompound* player)
{
    if (!player)
        return {};
    QByteArray bytes;
    if (const Tag* t = Chunk::findTag(player, "UUID", Tag::INT_ARRAY)) {
        const auto* array = static_cast<const TagIntArray*>(t);
        if (array->data.size() != 16)
            return {};
        // The elements are kept in the byte order they were read in; a
        // Java player's were read (or built) big-endian.
        for (int i = 0; i < 4; ++i) {
            char be[4];
            qToBigEndian<quint32>(quint32(array->getInt(4 * i)), be);
            bytes.append(be, 4);
        }
    } else {
        const Tag* most = Chunk::findTag(player, "UUIDMost", Tag::LONG);
        const Tag* least = Chunk::findTag(player, "UUIDLeast", Tag::LONG);
        if (!most || !least)
            return {};
        char be[8];
        qToBigEndian<quint64>(quint64(static_cast<const TagLong*>(most)->value), be);
        bytes.append(be, 8);
        qToBigEndian<quint64>(quint64(static_cast<const TagLong*>(least)->value), be);
        bytes.append(be, 8);
    }
    if (bytes.count('\0') == bytes.size())
        return {};
    const QByteArray hex = bytes.toHex();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20, 12));
}

bool PlayerDataIO::write(WorldAccess* world, TagCompound* level, const TagCompound* player, const QString& consoleFile)
{
    if (!world || !player)
        return false;
    if (world->platform == EDITION_BEDROCK) {
        const QByteArray nbt = NBTParser(true).serialize(player);
        return !nbt.isEmpty()
            && world->writeFile(VirtualWorldPath::databaseRecord(localPlayerKey()), nbt, true);
    }
    TagCompound* data = compoundChild(level, "Data");
    if (!data)
        return false;
    for (int i = data->childCount - 1; i >= 0; --i) {
        if (data->child(i)->name == "Player")
            data->removeChild(i);
    }
    Tag* copy = player->clone();
    copy->name = QByteArrayLiteral("Player");
    data->addChild(copy);

    const QByteArray nbt = NBTParser(false).serialize(player);
    if (nbt.isEmpty())
        return false;
    if (world->platform == EDITION_JAVA) {
        const QString uuid = javaUuid(player);
        return uuid.isEmpty()
            || world->writeFile(QStringLiteral("playerdata/") + uuid + QStringLiteral(".dat"), gCompress(nbt), true);
    }
    if (isConsoleEdition(world->platform) && !consoleFile.isEmpty() && isConsolePlayerFile(consoleFile)) {
        // The saves this program writes keep players in "players/".
        return world->writeFile(ConsolePlayerFile::laterLayoutPath(consoleFile), nbt, true);
    }
    return true;
}
