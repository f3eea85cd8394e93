#include "scripting/extensionsmanager.h"

#include "services/appsettings.h"
#include "services/findentry.h"
#include "services/networkclient.h"
#include "services/networkthread.h"
#include "services/webapi.h"
#include "nbt/compression.h"

#include <QDebug>

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

const QString kGroup = QStringLiteral("app/extensions");

// Appends the PNG files below `folder` (suffix exactly "png"), depth first
// in name order, with their paths relative to `base`. Links are not
// followed: an extension's images are its own files.
void collectImages(const QDir& base, const QString& folder, QStringList* files)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            collectImages(base, entry.filePath(), files);
        else if (entry.isFile() && entry.suffix() == QLatin1String("png"))
            files->append(base.relativeFilePath(entry.filePath()));
    }
}

} // namespace

ExtensionsManager* ExtensionsManager::instance()
{
    static ExtensionsManager* manager = new ExtensionsManager;
    return manager;
}

ExtensionsManager::ExtensionsManager()
    : defaultExtensions({QStringLiteral("tileentityinfo"), QStringLiteral("entityinfo"), QStringLiteral("playerinfo"),
                         QStringLiteral("itempreviews"), QStringLiteral("worldsettingsdescriptions")})
{
}

QString ExtensionsManager::extensionsFolder()
{
    const QString workingDir = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    if (workingDir.isEmpty())
        return QString();
    return workingDir + QStringLiteral("/APP/extensions");
}

QString ExtensionsManager::extensionFolder(const QString& id)
{
    return extensionFolderIn(extensionsFolder(), id);
}

QString ExtensionsManager::extensionFolderIn(const QString& extensionsFolder, const QString& id)
{
    if (extensionsFolder.isEmpty())
        return QString();
    const QString path = findEntryIgnoringCase(extensionsFolder, id);
    return QFileInfo(path).isDir() ? path : QString();
}

void ExtensionsManager::loadExtensions()
{
    priorities.clear();
    QVector<QImage> newImages;
    QMap<QString, int> newImageIds;

    // Without a working directory the folder would resolve to "/APP/...":
    // nothing is read, reset or registered then.
    const QString folder = extensionsFolder();
    if (!folder.isEmpty()) {
        QDir dir(folder);
        AppSettings* settings = AppSettings::instance();
        settings->beginGroup(kGroup);

        const int stored = settings->value(QStringLiteral("internalVersion"), -1).toInt();
        if (stored == -1 || stored == 1) {
            dir.removeRecursively();
            dir.mkpath(QStringLiteral("."));
            defaultsPending = true;
        }
        internalVersion = kLayoutVersion;

        // Stored ids whose folder is still there and that have a priority,
        // in the old order; equal priorities are ordered by id.
        QVector<std::pair<int, QString>> kept;
        QSet<QString> keptIds;
        const QStringList groups = settings->childGroups();
        for (const QString& group : groups) {
            const QString id = group.toLower();
            if (findEntryIgnoringCase(folder, id).isEmpty() ||
                !settings->contains(group + QStringLiteral("/priority"))) {
                settings->remove(group);
                continue;
            }
            kept.append({settings->value(group + QStringLiteral("/priority")).toInt(), id});
            keptIds.insert(id);
        }
        std::sort(kept.begin(), kept.end());
        int next = 0;
        for (const auto& entry : qAsConst(kept)) {
            settings->setValue(entry.second + QStringLiteral("/priority"), next);
            priorities.insert(next++, entry.second);
        }

        // Folders without settings are new: enabled, last in the order.
        const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : folders) {
            const QString id = name.toLower();
            if (keptIds.contains(id))
                continue;
            keptIds.insert(id);
            settings->setValue(id + QStringLiteral("/enabled"), true);
            settings->setValue(id + QStringLiteral("/priority"), next);
            priorities.insert(next++, id);
        }
        settings->endGroup();

        // Images of every extension, disabled ones included: an image that
        // does not decode keeps its id and stays empty.
        for (const QString& id : qAsConst(priorities)) {
            const QString extension = extensionFolder(id);
            const QString imagesFolder =
                extension.isEmpty() ? QString() : findEntryIgnoringCase(extension, QStringLiteral("images"));
            if (imagesFolder.isEmpty() || !QFileInfo(imagesFolder).isDir())
                continue;
            const QDir base(imagesFolder);
            QStringList files;
            collectImages(base, imagesFolder, &files);
            for (const QString& relative : qAsConst(files)) {
                newImages.append(QImage(base.filePath(relative)));
                newImageIds.insert((id + QStringLiteral("/images/") + relative).toLower(),
                                   kFirstImageId + newImages.size() - 1);
            }
        }
    }

    images = newImages;
    {
        QMutexLocker lock(&imageLock);
        imageIds = newImageIds;
    }
    emit extensionsChanged();
}

void ExtensionsManager::setEnabled(const QString& id, bool enabled)
{
    AppSettings::instance()->setValue(QStringLiteral("app/extensions/") + id + QStringLiteral("/enabled"), enabled);
    emit extensionsChanged();
}

void ExtensionsManager::setRunOrder(const QStringList& ids)
{
    AppSettings* settings = AppSettings::instance();
    priorities.clear();
    for (int i = 0; i < ids.size(); ++i) {
        settings->setValue(QStringLiteral("app/extensions/") + ids.at(i) + QStringLiteral("/priority"), i);
        priorities.insert(i, ids.at(i));
    }
    emit extensionsChanged();
}

void ExtensionsManager::saveInternalVersion()
{
    if (internalVersion == -1)
        return;
    AppSettings::instance()->setValue(kGroup + QStringLiteral("/internalVersion"), internalVersion);
}

int ExtensionsManager::imageId(const QString& key) const
{
    QMutexLocker lock(&imageLock);
    return imageIds.value(key, 0);
}

void ExtensionsManager::fetchHubDocument()
{
    const QString base = WebApi::instance()->baseUrl();
    if (base.isEmpty())
        return;
    NetworkClient client(NetworkThread::instance(), false, true, true);
    client.get(base + QStringLiteral("/extensionDoc"), true, false);
    if (client.failed) {
        // Said once with the update check's failure: the same service.
        WebApi::instance()->reportFailure(QStringLiteral("The Extension Hub listing"), client);
        return;
    }
    QJsonParseError error;
    hubDocument = QJsonDocument::fromJson(gUncompress(client.response), &error);
    if (error.error != QJsonParseError::NoError)
        qDebug().noquote() << QStringLiteral("ERROR-Extension hub json document failed to parse!");
}
