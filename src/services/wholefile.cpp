#include "services/wholefile.h"

#include <QDebug>
#include <QFile>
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
