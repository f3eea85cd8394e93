/*
 * Resolves one name inside a folder: the exact spelling is tried first, then the folder's entries,
 * hidden and system ones included, are scanned for a case-insensitive match.
 */
#include "services/findentry.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString findEntryIgnoringCase(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    const QDir dir(folder);
    // The exact spelling wins, so a folder holding both "Level.dat" and "level.dat" returns
    // whichever was asked for.
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.absoluteFilePath(name);
    const QString wanted = name.toLower();
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.toLower() == wanted)
            return dir.absoluteFilePath(entry);
    }
    return QString();
}
