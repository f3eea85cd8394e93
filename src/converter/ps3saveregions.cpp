#include "converter/ps3saveregions.h"

namespace PS3SaveRegions {

namespace {

struct Region
{
    const char* text;
    const char* code;
    const char* prefix;
};

// Index = stored region; the codes are tested in this order.
constexpr Region regions[count] = {
    {"US Digital (NPUB)", "NPUB", "NPUB31419--"},
    {"US Disc (BLUS)", "BLUS", "BLUS31426--"},
    {"EU Digital (NPEB)", "NPEB", "NPEB01899--"},
    {"EU Disc (BLES)", "BLES", "BLES01976--"},
    {"JP Digital (NPJB)", "NPJB", "NPJB00539--"},
};

bool valid(int region)
{
    return region >= 0 && region < count;
}

} // namespace

QString displayText(int region)
{
    return valid(region) ? QString::fromLatin1(regions[region].text) : QString();
}

QString folderPrefix(int region)
{
    return valid(region) ? QString::fromLatin1(regions[region].prefix) : QString();
}

int fromSetting(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.size() != 1)
        return 0;
    const int region = text.at(0).unicode() - '0';
    return valid(region) ? region : 0;
}

int fromSaveDirectory(const QByteArray& directory)
{
    for (int i = 0; i < count; ++i) {
        if (directory.startsWith(regions[i].code))
            return i;
    }
    return -1;
}

QString saveFolderName(int region, const QDateTime& timeStamp)
{
    return folderPrefix(region) + timeStamp.toString(QStringLiteral("yyMMddHHmmss"));
}

} // namespace PS3SaveRegions
