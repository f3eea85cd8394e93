#include "save/killpoint.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <csignal>
#include <unistd.h>

namespace {

KillPointHook killPointHook;

} // namespace

void setKillPointHookForTesting(const KillPointHook& hook)
{
    killPointHook = hook;
}

int killPoint(const char* step, const QString& path)
{
    const int injected = killPointHook ? killPointHook(step, path) : 0;
    const QByteArray spec = qgetenv("VXL_KILL_AT");
    const int colon = spec.indexOf(':');
    const QByteArray name = colon < 0 ? spec : spec.left(colon);
    if (spec.isEmpty() || name != QByteArray(step))
        return injected;
    const int at = colon < 0 ? 1 : spec.mid(colon + 1).toInt();
    static QMutex mutex;
    static QHash<QByteArray, int> passes;
    QMutexLocker lock(&mutex);
    if (++passes[name] == at)
        ::kill(::getpid(), SIGKILL);
    return injected;
}
