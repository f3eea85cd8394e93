#include "conversion/ramusage.h"

#include <QByteArray>
#include <QFile>

bool RamUsage::query(int* megabytes)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!megabytes || !status.open(QIODevice::ReadOnly))
        return false;
    // The file is small; read it line by line up to the entry.
    for (int i = 0; i < 128 && !status.atEnd(); ++i) {
        const QByteArray line = status.readLine(256);
        if (!line.startsWith("VmRSS:"))
            continue;
        QByteArray value = line.mid(6).trimmed();
        if (value.endsWith("kB"))
            value.chop(2);
        bool ok = false;
        const qlonglong kilobytes = value.trimmed().toLongLong(&ok);
        if (!ok || kilobytes < 0)
            return false;
        *megabytes = static_cast<int>(kilobytes >> 10);
        return true;
    }
    return false;
}
