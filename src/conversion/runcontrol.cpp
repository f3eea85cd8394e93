#include "conversion/runcontrol.h"

#include <QMutexLocker>

bool RunControl::worldReady(World world)
{
    QMutexLocker lock(&mutex);
    if (started)
        return false;
    (world == World::Input ? inputReady : outputReady) = true;
    if (!(inputReady && outputReady))
        return false;
    started = true;
    return true;
}

bool RunControl::endBeforeStart()
{
    QMutexLocker lock(&mutex);
    if (started)
        return false;
    started = true;
    return true;
}

bool RunControl::markEnded()
{
    if (ended)
        return false;
    ended = true;
    return true;
}
