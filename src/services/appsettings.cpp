#include "services/appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariant>
#include <functional>
#include <vector>

namespace {

QString firstLocation(QStandardPaths::StandardLocation loc)
{
    const QStringList all = QStandardPaths::standardLocations(loc);
    // An empty list leaves the key empty; readers treat "" as "not set".
    return all.isEmpty() ? QString() : all.first();
}

struct KeyDefault
{
    const char* key;
    std::function<QVariant()> value;
};

const std::vector<KeyDefault>& defaults()
{
    static const std::vector<KeyDefault> table = {
        {"config/autoUpdate", [] { return QVariant(true); }},
        {"config/rememberGeometry", [] { return QVariant(true); }},
        {"config/defaultTab", [] { return QVariant(0); }},
        {"config/scaleFactor", [] { return QVariant(0); }},
        {"config/showDebugLog", [] { return QVariant(false); }},
        {"config/rememberPaths", [] { return QVariant(true); }},
        {"config/debugLogPosition", [] { return QVariant(0); }},
        {"config/doBedrockCompaction", [] { return QVariant(false); }},
        {"paths/javaWorldsDefault", [] { return QVariant(AppSettings::javaSavesFolder()); }},
        {"paths/javaWorldBrowse", [] { return QVariant(AppSettings::javaSavesFolder()); }},
        {"paths/bedrockWorldsDefault", [] { return QVariant(AppSettings::bedrockWorldsFolder()); }},
        {"paths/wiiUWorldsDefault", [] { return QVariant(QString()); }},
        {"paths/bedrockWorldBrowseFolder", [] { return QVariant(AppSettings::bedrockWorldsFolder()); }},
        {"paths/bedrockWorldBrowseFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/x360WorldBrowseFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/x360WorldSaveFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/ps3WorldBrowseFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/ps3WorldSaveFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/wiiuWorldBrowseFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/wiiuWorldSaveFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/editorBrowseFile", [] { return QVariant(AppSettings::firstDesktopFolder()); }},
        {"paths/workingDir", [] { return QVariant(AppSettings::firstAppDataFolder()); }},
        {"editor/general/copyBedrock", [] { return QVariant(true); }},
        {"editor/general/copyJava", [] { return QVariant(false); }},
        {"editor/general/doublePrecision", [] { return QVariant(false); }},
        {"converter/general/copyBedrock", [] { return QVariant(true); }},
        {"converter/general/copyJava", [] { return QVariant(false); }},
        {"converter/general/rememberOptions", [] { return QVariant(true); }},
        {"pruner/general/copyBedrock", [] { return QVariant(true); }},
        {"pruner/general/copyJava", [] { return QVariant(true); }},
        {"converter/general/options/overworld", [] { return QVariant(true); }},
        {"converter/general/options/nether", [] { return QVariant(true); }},
        {"converter/general/options/theEnd", [] { return QVariant(true); }},
        {"converter/general/options/entities", [] { return QVariant(true); }},
        {"converter/general/options/tileEntities", [] { return QVariant(true); }},
        {"converter/general/options/tileTicks", [] { return QVariant(true); }},
        {"converter/general/options/skipProtoChunks", [] { return QVariant(true); }},
        {"converter/general/options/mixedComp", [] { return QVariant(true); }},
        {"converter/general/options/addBedrock", [] { return QVariant(true); }},
        {"converter/general/options/raise", [] { return QVariant(false); }},
        {"converter/general/options/gamemode", [] { return QVariant(0); }},
        {"converter/general/options/difficulty", [] { return QVariant(0); }},
        {"converter/general/options/offsetIndex", [] { return QVariant(0); }},
        {"metadata/x360/profile_id", [] { return QVariant(QString(16, '0')); }},
        {"metadata/x360/console_id", [] { return QVariant(QString(10, '0')); }},
        {"metadata/x360/device_id", [] { return QVariant(QString(40, '0')); }},
        {"metadata/x360/dashboard", [] { return QVariant(QStringLiteral("0")); }},
        {"metadata/ps3/region", [] { return QVariant(QStringLiteral("0")); }},
        {"metadata/ps3/account_id", [] { return QVariant(QString(16, '0')); }},
        {"metadata/ps3/PSID", [] { return QVariant(QString(32, '0')); }},
        {"metadata/ps3/user_id", [] { return QVariant(QStringLiteral("0")); }},
    };
    return table;
}

AppSettings* s_instance = nullptr;

} // namespace

AppSettings::AppSettings()
    : QSettings(nullptr)
{
    for (const KeyDefault& d : defaults()) {
        const QString key = QString::fromLatin1(d.key);
        if (!contains(key))
            setValue(key, d.value());
    }
}

AppSettings* AppSettings::instance()
{
    if (!s_instance)
        s_instance = new AppSettings();
    return s_instance;
}

QStringList AppSettings::seededKeys()
{
    QStringList keys;
    for (const KeyDefault& d : defaults())
        keys << QString::fromLatin1(d.key);
    return keys;
}

QString AppSettings::javaSavesFolder()
{
    // The game keeps its Java Edition saves under ~/.minecraft/saves here.
    return QDir::homePath() + QStringLiteral("/.minecraft/saves");
}

QString AppSettings::bedrockWorldsFolder()
{
    const QString base = firstLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/Packages/Microsoft.MinecraftUWP_8wekyb3d8bbwe/LocalState/games/com.mojang/minecraftWorlds");
}

QString AppSettings::firstDesktopFolder()
{
    // A desktop folder that does not exist would reach the file dialogs as
    // a file name ("Desktop") in the folder above: the home folder instead.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::DesktopLocation)) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QString AppSettings::firstAppDataFolder()
{
    return firstLocation(QStandardPaths::AppDataLocation);
}
