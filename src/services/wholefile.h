#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes. Paths are absolute or relative to the current
// folder. Nothing here throws; failures are reported by an empty result or
// false.

// Everything in the file; empty when it cannot be opened.
QByteArray readWholeFile(const QString& path);

// Up to `size` bytes from `offset`; empty when the file cannot be opened.
QByteArray readFileRange(const QString& path, qint64 offset, quint32 size);

// Writes through a temporary file in the destination's folder and a rename,
// so a failed write (full disk, no access) leaves the old file intact.
// Logs "ERROR-File could not be opened for writing! <path>" when the file
// cannot be opened. Returns whether the new contents are in place.
bool writeWholeFile(const QString& path, const QByteArray& data);

// Copies through writeWholeFile; the destination is replaced only once the
// new copy is complete. False when the source cannot be read or the write
// fails. A missing or unreadable source leaves the destination alone.
bool copyFile(const QString& source, const QString& destination);
