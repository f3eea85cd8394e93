#include "world/worldaccess.h"

#include <QFileInfo>

namespace {

// Listings name files relative to the world folder: they are taken against
// an absolute folder, so that a world opened through a relative path lists
// the same names (and later changes of the working folder do not matter).
QString absoluteWorldPath(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

} // namespace

WorldAccess::WorldAccess(const QString& path, int platform)
    : readyNotifier(new ReadyNotifier)
    , path(absoluteWorldPath(path))
    , platform(platform)
{
}

WorldAccess::~WorldAccess()
{
    delete readyNotifier;
    delete fileList;
}
