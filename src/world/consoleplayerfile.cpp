#include "world/consoleplayerfile.h"

#include <QLatin1String>
#include <QRegularExpression>

namespace ConsolePlayerFile {

namespace {
const QLatin1String kEarlyPrefix("players_");
}

bool isEarlyPlayerFile(const QString& path)
{
    static const QRegularExpression early(QStringLiteral("^players_[0-9]+\\.dat$"));
    return early.match(path).hasMatch();
}

QString laterLayoutPath(const QString& path)
{
    return isEarlyPlayerFile(path) ? QStringLiteral("players/") + path.mid(kEarlyPrefix.size()) : path;
}

} // namespace ConsolePlayerFile
