#pragma once

#include <QByteArray>
#include <QString>

// Fills `buffer` with the whole file, reusing the buffer's memory where it is
// large enough (a fresh buffer gets page advice). Large files are read in
// several parts side by side. False when the file cannot be opened; a read
// that fails part way keeps what was read before the failure, as
// QFile::readAll does.
bool readWholeFileInto(const QString& path, QByteArray& buffer);
