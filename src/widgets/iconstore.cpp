#include "widgets/iconstore.h"

#include "widgets/resources.h"

IconStore* IconStore::instance()
{
    static IconStore* store = new IconStore();
    return store;
}

IconStore::IconStore()
{
    initResources();
#define VXL_ICON_LOAD(name, path) name = QPixmap(QStringLiteral(path));
    VXL_ICON_STORE_FILES(VXL_ICON_LOAD)
#undef VXL_ICON_LOAD
}

QList<std::pair<QString, const QPixmap*>> IconStore::entries() const
{
    QList<std::pair<QString, const QPixmap*>> list;
#define VXL_ICON_ENTRY(name, path) list.append({QStringLiteral(path), &name});
    VXL_ICON_STORE_FILES(VXL_ICON_ENTRY)
#undef VXL_ICON_ENTRY
    return list;
}
