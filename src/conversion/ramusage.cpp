#include "conversion/ramusage.h"

#include <QByteArray>
#include <QFile>

bool RamUsage::query(int* megabytes)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!megabytes || !status.open(QIODevice::ReadOnly))
        return false;
    // A proc file reports no size: read it to its end (it is a few kB).
    const QByteArray text = status.read(64 * 1024);
    for (const QByteArray& line : text.split('\n')) {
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
