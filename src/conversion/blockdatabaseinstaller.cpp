#include "conversion/blockdatabaseinstaller.h"

#include "services/fileutils.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// The resource lives in a static library: its initialiser must be named
// once, outside any namespace, or the linker drops it.
static void initBlockDatabaseResource()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(blockdatabase);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

QByteArray hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

QByteArray BlockDatabaseInstaller::builtIn()
{
    initBlockDatabaseResource();
    QFile f(QStringLiteral(":/blockdb/database.nbt"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

BlockDatabaseInstaller::Result BlockDatabaseInstaller::install(const QString& path)
{
    const QByteArray bytes = builtIn();
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Block database: this build carries none; using %1").arg(path);
        return NoBuiltIn;
    }
    const QByteArray wanted = hashOf(bytes);
    const QString stamp = stampPath(path);

    Result result = Installed;
    if (QFileInfo(path).exists()) {
        const QByteArray installed = hashOf(readWholeFile(path));
        const QByteArray stamped = readWholeFile(stamp).trimmed();
        if (installed == wanted) {
            // Also where an earlier run wrote the file but not its stamp.
            if (stamped != wanted)
                writeWholeFile(stamp, wanted + '\n');
            qDebug().noquote() << QStringLiteral("Block database: using the built-in database at %1").arg(path);
            return Current;
        }
        if (stamped.isEmpty() || installed != stamped) {
            qDebug().noquote() << QStringLiteral("Block database: using the user's own file %1").arg(path);
            return UserFile;
        }
        result = Updated;
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file first, then its stamp; both through a complete temporary copy.
    if (!writeWholeFile(path, bytes) || !writeWholeFile(stamp, wanted + '\n')) {
        qDebug().noquote() << QStringLiteral("WARNING-Block database: could not write %1").arg(path);
        return WriteFailed;
    }
    qDebug().noquote() << QStringLiteral("Block database: %1 the built-in database at %2")
                              .arg(result == Updated ? QStringLiteral("updated") : QStringLiteral("installed"), path);
    return result;
}
