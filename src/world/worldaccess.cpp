#include "world/worldaccess.h"

WorldAccess::WorldAccess(const QString& path, int platform)
    : readyNotifier(new ReadyNotifier)
    , path(path)
    , platform(platform)
{
}

WorldAccess::~WorldAccess()
{
    delete readyNotifier;
    delete fileList;
}
