#include "services/fileutils.h"

#include "services/appsettings.h"
#include "services/instance.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray readFileRange(const QString& path, qint64 offset, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (offset < 0 || !file.seek(offset))
        return {};
    return file.read(qint64(size));
}

bool writeWholeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        return false;
    }
    if (file.write(data) != data.size()) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
        return false;
    }
    return true;
}

bool copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for reading! ") + source;
        return false;
    }
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be read! ") + source;
        return false;
    }
    return writeWholeFile(destination, data);
}

bool copyDirectory(const QString& source, const QString& destination)
{
    QDir src(source);
    if (!src.exists())
        return false;
    if (!QDir().mkpath(destination))
        return false;
    bool ok = true;
    const QFileInfoList items = src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString target = destination + QLatin1Char('/') + item.fileName();
        if (item.isDir() && !item.isSymLink())
            ok = copyDirectory(item.absoluteFilePath(), target) && ok;
        else if (item.isFile())
            ok = copyFile(item.absoluteFilePath(), target) && ok;
    }
    return ok;
}

bool verifyDirectoryCopy(const QString& source, const QString& destination)
{
    bool ok = true;
    QDir src(source);
    QDir dst(destination);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = src.relativeFilePath(info.absoluteFilePath());
        const QFileInfo there(dst.filePath(relative));
        if (info.isDir()) {
            if (!there.isDir()) {
                qDebug().noquote() << QStringLiteral("Directory ") + info.fileName() + QStringLiteral(" does not exist");
                ok = false;
            }
        } else if (!there.exists() || there.isDir()) {
            qDebug().noquote() << QStringLiteral("File ") + info.fileName() + QStringLiteral(" does not exist");
            ok = false;
        }
    }
    return ok;
}

void setupWorkingDirectory()
{
    const QString workingDir = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    QDir root(workingDir);
    if (workingDir.isEmpty() || !root.exists()) {
        if (workingDir.isEmpty() || !QDir().mkpath(workingDir) || !root.exists()) {
            qDebug().noquote() << QStringLiteral("ERROR! Cannot create working directory.");
            if (workingDir.isEmpty())
                return; // nothing sensible to make the folders below
        }
    }

    const QString instance = QString::number(instanceIndex);
    const QStringList areas = {QStringLiteral("EDITOR"), QStringLiteral("CONVERTER"), QStringLiteral("PRUNER")};
    for (const QString& area : areas) {
        QDir stale(root.filePath(area + QStringLiteral("/workspaces/") + instance));
        if (stale.exists())
            stale.removeRecursively();
    }

    const QStringList folders = {
        QStringLiteral("APP"), QStringLiteral("APP/extensions"), QStringLiteral("APP/resource_packs"),
        QStringLiteral("EDITOR"), QStringLiteral("EDITOR/workspaces"), QStringLiteral("EDITOR/workspaces/") + instance,
        QStringLiteral("CONVERTER"), QStringLiteral("CONVERTER/workspaces"), QStringLiteral("CONVERTER/workspaces/") + instance,
        QStringLiteral("PRUNER"), QStringLiteral("PRUNER/workspaces"), QStringLiteral("PRUNER/workspaces/") + instance,
    };
    for (const QString& folder : folders) {
        if (!root.exists(folder))
            root.mkdir(folder);
    }
}

FileCache::FileCache(const QString& folder, int budget)
    : m_folder(folder)
    , m_cache(budget)
    , m_budget(budget)
{
}

QString FileCache::absolute(const QString& relativePath) const
{
    // Joined by hand: QDir::filePath takes a name beginning with ':' for an
    // absolute resource path and would drop the folder in front of it.
    return m_folder.path() + QLatin1Char('/') + relativePath;
}

QByteArray FileCache::read(const QString& relativePath, qint64 offset, quint32 size)
{
    if (offset < 0)
        return {};
    if (!m_openPath.isEmpty() && !flush() && m_openPath == relativePath)
        return m_openData.mid(int(qMin<qint64>(offset, m_openData.size())), int(size));
    if (const QByteArray* cached = m_cache.object(relativePath))
        return cached->mid(int(qMin<qint64>(offset, cached->size())), int(size));

    const QString path = absolute(relativePath);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        return {};
    if (info.size() > m_budget)
        return readFileRange(path, offset, size);

    auto* data = new QByteArray(readWholeFile(path));
    const QByteArray result = data->mid(int(qMin<qint64>(offset, data->size())), int(size));
    if (data->isEmpty())
        delete data;
    else
        m_cache.insert(relativePath, data, data->size());
    return result;
}

QByteArray* FileCache::edit(const QString& relativePath, bool create)
{
    m_cache.clear();
    // An edit that cannot be written back stays open rather than being dropped.
    if (!m_openPath.isEmpty() && m_openPath != relativePath && !flush())
        return nullptr;
    if (m_openPath == relativePath && !m_openPath.isEmpty())
        return &m_openData;

    const QString path = absolute(relativePath);
    if (QFileInfo(path).isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        m_openData = file.readAll();
    } else {
        if (!create)
            return nullptr;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!writeWholeFile(path, QByteArray()))
            return nullptr;
        m_openData.clear();
    }
    m_openPath = relativePath;
    return &m_openData;
}

bool FileCache::flush()
{
    if (m_openPath.isEmpty())
        return true;
    if (!writeWholeFile(absolute(m_openPath), m_openData))
        return false;
    m_openPath.clear();
    m_openData.clear();
    return true;
}

void FileCache::clear()
{
    m_cache.clear();
}
