#include "services/webaddress.h"

#include "services/appsettings.h"

#include <utility>
#include <vector>

namespace {

// The archive host is a prefix: the repository link's host follows it
// ("https://codeload." + "github.com").
const std::vector<std::pair<const char*, const char*>>& table()
{
    static const std::vector<std::pair<const char*, const char*>> entries = {
        {"network/webApiUrl", ""},
        {"network/objectStoreUrl", "https://piston-data.mojang.com"},
        {"network/profileServiceUrl", "https://sessionserver.mojang.com"},
        {"network/extensionPageUrl", "https://github.com"},
        {"network/extensionArchiveUrl", "https://codeload."},
        {"network/extensionRawUrl", "https://raw.githubusercontent.com"},
    };
    return entries;
}

} // namespace

QStringList WebAddress::keys()
{
    QStringList out;
    for (const auto& entry : table())
        out << QString::fromLatin1(entry.first);
    return out;
}

QString WebAddress::builtIn(const QString& key)
{
    for (const auto& entry : table()) {
        if (key == QLatin1String(entry.first))
            return QString::fromLatin1(entry.second);
    }
    return QString();
}

QString WebAddress::value(const QString& key)
{
    return AppSettings::instance()->value(key, builtIn(key)).toString().trimmed();
}
