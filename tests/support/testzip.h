#pragma once

// Unpacking the zipped worlds of the test data for the tests that read them,
// through the program's own zip reader (ZipUtils).
//
// Header-only: vxl_testsupport does not link vxl_services, but every
// subsystem library does, so any test that links one of them can include it.
// Tests that check the zip reader itself, or that need an unpacker that is
// not our code, keep python's zipfile (see vxltest::runPython).
//
// Usage in a test function:
//
//     VXL_REQUIRE_TESTDATA(data);                 // skips where absent
//     QString why;
//     const QString world = vxltest::unzipWorld(data + "/worlds/JAVA_1_20_5.zip", &why);
//     QVERIFY2(!world.isEmpty(), qPrintable(why));

#include "services/ziputils.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace vxltest {

// Unpacks every entry of `zip` into the folder `into` (made when missing).
// On failure the reader's reason, with the archive's name, lands in `error`
// when given.
inline bool unzip(const QString& zip, const QString& into, QString* error = nullptr)
{
    QString why;
    if (!QFileInfo(zip).isFile()) {
        why = QStringLiteral("no such archive");
    } else {
        const ZipUtils::Result r = ZipUtils::extractFile(zip, into);
        if (r.ok)
            return true;
        why = r.error.isEmpty() ? QStringLiteral("unknown error") : r.error;
    }
    if (error)
        *error = QStringLiteral("cannot unpack %1: %2").arg(QDir::toNativeSeparators(zip), why);
    return false;
}

// Unpacks `zip` into a new temporary folder and returns the world's own
// folder in it: the shallowest folder holding a "level.dat" (an archive may
// keep the world at its top or in a folder of its own). Empty on failure,
// with the reason in `error` when given.
inline QString unzipWorld(const QString& zip, QString* error = nullptr)
{
    const QString dir = makeTempDir(QStringLiteral("world"));
    if (dir.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot make a temporary folder for %1").arg(QDir::toNativeSeparators(zip));
        return QString();
    }
    if (!unzip(zip, dir, error))
        return QString();
    QString best;
    QDirIterator it(dir, {QStringLiteral("level.dat")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = QFileInfo(it.next()).absolutePath();
        if (best.isEmpty() || folder.count(QLatin1Char('/')) < best.count(QLatin1Char('/')))
            best = folder;
    }
    if (best.isEmpty() && error)
        *error = QStringLiteral("%1 holds no level.dat").arg(QDir::toNativeSeparators(zip));
    return best;
}

} // namespace vxltest
