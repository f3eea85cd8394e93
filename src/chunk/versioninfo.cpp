#include "chunk/versioninfo.h"

#include <QVector>

namespace {

struct NamedVersion
{
    const char* name;
    int version;
};

const NamedVersion javaVersions[] = {
    {"1.8.8", 0},        {"1.9.4", 184},   {"1.12.2", 1343}, {"1.13.2", 1631},
    {"1.14.4", 1976},    {"1.15.2", 2230}, {"1.16.5", 2586}, {"1.17.1", 2730},
    {"1.18.2", 2975},    {"1.19.2", 3120}, {"1.20.5 (Latest)", 3837},
};

const NamedVersion bedrockVersions[] = {
    {"1.7.1", 7001000},        {"1.8.0.24", 8000024},   {"1.9.0.15", 9000015},
    {"1.11.0.23", 11000023},   {"1.12.1.1", 12001001},  {"1.14.60.5", 14060005},
    {"1.16.221.1", 16221001},  {"1.17.41.1", 17041001}, {"1.18.0.2", 18000002},
    {"1.19.20", 19020000},     {"1.20.80 (Latest)", 20080000},
};

const NamedVersion consoleVersions[] = {{"TU68", 11}, {"TU73 (Latest)", 12}};

const NamedVersion renderVersions[] = {{"Renderable", 0}};

template <size_t N>
QVector<NamedVersion> listOf(const NamedVersion (&a)[N])
{
    return QVector<NamedVersion>(a, a + N);
}

QVector<NamedVersion> versionsOf(int edition)
{
    switch (edition) {
    case EDITION_JAVA: return listOf(javaVersions);
    case EDITION_BEDROCK: return listOf(bedrockVersions);
    case EDITION_X360:
    case EDITION_PS3:
    case EDITION_WIIU: return listOf(consoleVersions);
    case EDITION_RENDER: return listOf(renderVersions);
    default: return {};
    }
}

// A value chosen by the first threshold the version lies below.
struct Step
{
    int below;
    int value;
};

template <size_t N>
int stepValue(int v, const Step (&steps)[N], int otherwise)
{
    for (const Step& s : steps) {
        if (v < s.below)
            return s.value;
    }
    return otherwise;
}

void fillJava(VersionInfo& info, int v)
{
    info.formatId = v < 1451 ? 0 : v <= 2843 ? 1 : 2;
    info.blockFormat = v < 1451 ? 0 : 2;
    info.biomeFormat = v < 1466 ? 0 : v <= 2202 ? 1 : v <= 2843 ? 2 : 3;
    info.heightMapFormat = v < 1466 ? 1 : v <= 1907 ? 2 : 3;
    info.statusFormat = v < 1466 ? 0 : v <= 1900 ? 1 : v <= 1918 ? 2 : v <= 3457 ? 3 : 4;
    info.lightFormat = v < 1921 ? 0 : 3;
    info.hasLiquidTicks = v >= 1483 ? 1 : 0;
    info.paddedLongArrays = v >= 2529 ? 1 : 0;
    info.minY = v >= 2844 ? -64 : 0;
}

void fillBedrock(VersionInfo& info, int v)
{
    // The chunk version ("," / "v" record) each game writes: 8 from the
    // paletted sub-chunks up to 1.7, 9 for 1.8, 10 for 1.9 and 1.10, 13 for
    // 1.11.0, 15 for 1.12 to 1.14.
    static const Step chunkVersions[] = {
        {4002000, 7},   {8000024, 8},   {9000015, 9},   {11000023, 10}, {12001001, 13}, {16000002, 15},
        {16100004, 19}, {16210059, 21}, {18000002, 22}, {19000005, 39},
    };
    static const Step blockStateVersions[] = {
        {8000024, 7},
        {9000015, 9},
        {11000023, 10},
        {12001001, 13},
        {14060005, 15},
        {16221001, 0x010F0000},
        {19000005, 0x0110D203},
        {20000001, 0x01120A01},
        {20010001, 0x01140021},
        {20030000, 0x01140A20},
        {20040001, 0x01141E32},
        {20050003, 0x01142803},
        {20071001, 0x01143201},
        {20080000, 0x01144604},
    };
    info.formatId = 3;
    info.minY = 0;
    info.hasLiquidTicks = 0;
    info.hasActorsVersion = v >= 18030000 ? 1 : 0;
    info.actorsVersion = 0;
    // Palettes name a block with its data value ("val") from 1.2.13 up to
    // 1.12; the games from 1.13 on write named states.
    info.blockFormat = v < 4002000 ? 0 : v < 13000000 ? 1 : 2;
    info.biomeFormat = info.heightMapFormat = v < 18000002 ? 4 : 5;
    info.chunkVersion = stepValue(v, chunkVersions, 40);
    info.subChunkVersion = v < 4002000 ? 0 : v <= 17041000 ? 8 : 9;
    info.blockStateVersion = stepValue(v, blockStateVersions, 0x01145003);
    info.blendingDataVersion = qint16(v < 19000005 ? -1 : v < 20000001 ? 3 : 4);
}

} // namespace

QString editionName(int edition)
{
    switch (edition) {
    case EDITION_JAVA: return QStringLiteral("Java");
    case EDITION_BEDROCK: return QStringLiteral("Bedrock");
    case EDITION_X360: return QStringLiteral("Xbox 360");
    case EDITION_PS3: return QStringLiteral("PlayStation 3");
    case EDITION_WIIU: return QStringLiteral("Wii U");
    default: return QString();
    }
}

bool isTallWorldVersion(int edition, int version)
{
    return (edition == EDITION_JAVA && version >= 2844) || (edition == EDITION_BEDROCK && version >= 18000002);
}

QString versionName(int edition, int version)
{
    for (const NamedVersion& v : versionsOf(edition)) {
        if (v.version == version) {
            QString name = QString::fromLatin1(v.name);
            name.remove(QStringLiteral(" (Latest)"));
            return name;
        }
    }
    return QString();
}

QStringList versionNames(int edition)
{
    QStringList names;
    for (const NamedVersion& v : versionsOf(edition))
        names << QString::fromLatin1(v.name);
    return names;
}

VersionInfo versionInfoFromNumber(int edition, int version)
{
    VersionInfo info;
    info.edition = edition;
    switch (edition) {
    case EDITION_JAVA:
        info.version = version;
        fillJava(info, version);
        break;
    case EDITION_BEDROCK:
        info.version = version;
        fillBedrock(info, version);
        break;
    case EDITION_X360:
    case EDITION_PS3:
    case EDITION_WIIU:
        info.version = version;
        info.blockFormat = 0;
        info.minY = 0;
        info.hasLiquidTicks = 0;
        info.formatId = version < 7 ? 4 : version <= 11 ? 5 : 6;
        break;
    case EDITION_RENDER:
        if (version != 0)
            break;
        info.formatId = 8;
        info.blockFormat = 2;
        info.biomeFormat = 6;
        info.heightMapFormat = 2;
        info.minY = -64;
        info.version = 0;
        info.hasLiquidTicks = 0;
        break;
    default:
        break;
    }
    return info;
}

VersionInfo versionInfoFromName(int edition, const QString& name)
{
    int number = 0;
    for (const NamedVersion& v : versionsOf(edition)) {
        if (name == QLatin1String(v.name)) {
            number = v.version;
            break;
        }
    }
    return versionInfoFromNumber(edition, number);
}
