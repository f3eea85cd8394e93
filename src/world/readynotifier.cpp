#include "world/readynotifier.h"

void ReadyNotifier::setReady()
{
    m_ready.storeRelease(1);
    emit ready();
}
