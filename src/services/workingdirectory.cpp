#include "services/workingdirectory.h"

#include "services/appsettings.h"
#include "services/instance.h"

#include <QDebug>
#include <QDir>
#include <QStringList>

void setupWorkingDirectory()
{
    const QString workingDir = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    QDir root(workingDir);
    if (workingDir.isEmpty() || !root.exists()) {
        if (workingDir.isEmpty() || !QDir().mkpath(workingDir) || !root.exists()) {
            qDebug().noquote() << QStringLiteral("ERROR-Cannot create working directory.");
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
