#pragma once

// What a save cut short left, as an earlier version of the program recorded
// it: files and folders the test made, listed as made by a process that has
// ended since, in the user's data folder ("made/<id>/", one entry a file:
// the path, its identity, "made" or "discarded", the world, a line each;
// "<id>.alive" beside it, which the process held locked while it ran).
// Include in one source file of a test program.

#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace vxltest {

// Records `paths` (which exist) as what a save of `world` that was cut
// short made; `world` "discarded": as old worlds it was removing.
inline void madeByAGoneSave(const QStringList& paths, const QString& world = QString())
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/made";
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(16);
    QVERIFY(QDir().mkpath(base + "/" + id));
    QVERIFY(vxltest::writeFile(base + "/" + id + ".alive", ""));
    for (const QString& path : paths) {
        // A file by what it holds, a copy by the id in it, a folder by its name.
        QString identity = QStringLiteral("name");
        if (QFileInfo(path).isFile()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            identity = QString::number(data.size()) + " "
                       + QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
        } else if (QFileInfo::exists(path + "/.VXLcopy")) {
            QFile marker(path + "/.VXLcopy");
            QVERIFY(marker.open(QIODevice::ReadOnly));
            identity = "copy " + QString::fromLatin1(marker.readAll()).trimmed();
        }
        const bool discarded = world == "discarded";
        const QString text = QDir::cleanPath(path) + "\n" + identity + "\n" + (discarded ? "discarded" : "made") + "\n"
                             + (discarded ? QString() : world) + "\n";
        QVERIFY(vxltest::writeFile(base + "/" + id + "/"
                                       + QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex(),
                                   text.toUtf8()));
    }
}

} // namespace vxltest
