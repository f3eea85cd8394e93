#include "widgets/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTree()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(licenses); // ":/extra/licenses.txt", made by the build
}

void initResources()
{
    static const bool once = (registerTree(), true);
    Q_UNUSED(once);
}
