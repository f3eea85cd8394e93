#include "editor/worldfileplayerfetchingworker.h"

#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"
#include "services/appsettings.h"
#include "services/webaddress.h"
#include "services/jsonfieldhastype.h"
#include "services/networkclient.h"
#include "services/networkthread.h"
#include "world/consoleplayerfile.h"
#include "world/consoleworld.h"
#include "world/worldaccess.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <memory>

namespace {

bool isWebAddress(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isConsolePlayerEntry(const QString& name)
{
    return (name.endsWith(QLatin1String(".dat"))
            && (name.startsWith(QLatin1String("N_")) || name.startsWith(QLatin1String("P_"))
                || name.startsWith(QLatin1String("players/"))))
        || ConsolePlayerFile::isEarlyPlayerFile(name);
}

// A client released through the event loop of its own thread after a failed
// request; deleted at once on every other exit.
struct ClientDeleter
{
    void operator()(NetworkClient* client) const
    {
        if (client->failed)
            client->deleteLater();
        else
            delete client;
    }
};
using ClientPtr = std::unique_ptr<NetworkClient, ClientDeleter>;

} // namespace

WorldFilePlayerFetchingWorker::WorldFilePlayerFetchingWorker(WorldAccess* world)
    : m_platform(world->platform), m_folder(world->path)
{
    if (m_platform == WorldAccess::JAVA) {
        // Unset: the game maker's profile service; set empty: no lookups.
        QString base = WebAddress::value(QLatin1String(profileServiceUrlKey));
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        if (isWebAddress(base))
            m_serviceUrl = base;
    } else if (m_platform == WorldAccess::X360 || m_platform == WorldAccess::PS3
               || m_platform == WorldAccess::WIIU) {
        if (auto* console = qobject_cast<ConsoleWorld*>(world)) {
            // archive() copies under the world's lock; the file data is shared.
            const ConsoleSaveArchive archive = console->archive();
            for (const ConsoleSaveFile& file : archive.files) {
                if (isConsolePlayerEntry(file.name))
                    m_consoleEntries.append({file.name, file.data});
            }
        }
    }
}

QImage WorldFilePlayerFetchingWorker::skinFace(const QImage& skin)
{
    if (skin.isNull() || skin.width() / 8 == 0)
        return QImage();
    const int s = skin.width() / 8;
    return skin.copy(s, s, s, s);
}

void WorldFilePlayerFetchingWorker::process()
{
    switch (m_platform) {
    case WorldAccess::JAVA: fetchJava(); break;
    case WorldAccess::X360:
    case WorldAccess::PS3:
    case WorldAccess::WIIU: readConsole(); break;
    default: break;
    }
    emit finished();
}

void WorldFilePlayerFetchingWorker::fetchJava()
{
    if (m_serviceUrl.isEmpty())
        return;
    NetworkThread* network = NetworkThread::instance();
    QDirIterator files(m_folder + QStringLiteral("/playerdata"), {QStringLiteral("*.dat")},
                       QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (files.hasNext() && !stopped()) {
        files.next();
        const QString fileName = files.fileName();
        const QString baseName = fileName.left(fileName.indexOf(QLatin1Char('.')));
        if (baseName.size() != 36)
            continue;
        const QString path = QStringLiteral("playerdata/") + baseName + QStringLiteral(".dat");

        QJsonObject textures;
        {
            ClientPtr profileClient(new NetworkClient(network, true, true, true));
            profileClient->get(m_serviceUrl + QLatin1String(profilePath)
                                   + QString::fromLatin1(QUrl::toPercentEncoding(baseName)),
                               true, false);
            if (profileClient->failed)
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(profileClient->response, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                continue;
            const QJsonObject profile = document.object();
            QJsonValue name;
            if (!jsonFieldHasType(profile, QStringLiteral("name"), {QStringLiteral("String")}, &name))
                continue;
            emit playerNameFetched(path, name.toString());

            QJsonValue properties;
            if (!jsonFieldHasType(profile, QStringLiteral("properties"), {QStringLiteral("Array")}, &properties))
                continue;
            QByteArray texturesText;
            for (const QJsonValue& entry : properties.toArray()) {
                if (!entry.isObject())
                    continue;
                const QJsonObject property = entry.toObject();
                QJsonValue propertyName;
                QJsonValue value;
                if (!jsonFieldHasType(property, QStringLiteral("name"), {QStringLiteral("String")}, &propertyName)
                    || propertyName.toString() != QLatin1String("textures")
                    || !jsonFieldHasType(property, QStringLiteral("value"), {QStringLiteral("String")}, &value))
                    continue;
                const auto decoded = QByteArray::fromBase64Encoding(value.toString().toUtf8(),
                                                                    QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    texturesText = *decoded;
                break;
            }
            const QJsonDocument texturesDocument = QJsonDocument::fromJson(texturesText, &error);
            if (error.error != QJsonParseError::NoError || !texturesDocument.isObject())
                continue;
            textures = texturesDocument.object();
        }

        QJsonValue texturesObject;
        QJsonValue skin;
        QJsonValue url;
        if (!jsonFieldHasType(textures, QStringLiteral("textures"), {QStringLiteral("Object")}, &texturesObject)
            || !jsonFieldHasType(texturesObject.toObject(), QStringLiteral("SKIN"), {QStringLiteral("Object")}, &skin)
            || !jsonFieldHasType(skin.toObject(), QStringLiteral("url"), {QStringLiteral("String")}, &url))
            continue;
        // The address comes from outside: only a web address is fetched.
        if (!isWebAddress(url.toString()) || stopped())
            continue;

        ClientPtr skinClient(new NetworkClient(network, false, true, true));
        skinClient->get(url.toString(), true, false);
        if (skinClient->failed)
            continue;
        const QImage face = skinFace(QImage::fromData(skinClient->response, "PNG"));
        if (!face.isNull())
            emit playerIconFetched(path, face);
    }
}

void WorldFilePlayerFetchingWorker::readConsole()
{
    const NBTParser parser(false);
    for (const ConsoleEntry& entry : qAsConst(m_consoleEntries)) {
        if (stopped())
            return;
        const std::unique_ptr<TagCompound> root(parser.parse(entry.data, 0));
        if (!root)
            continue;
        if (root->contains("UUID", Tag::STRING))
            emit playerNameFetched(entry.name, QString::fromUtf8(static_cast<TagString*>(root->lastFound)->value));
    }
}
