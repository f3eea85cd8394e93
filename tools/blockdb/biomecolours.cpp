#include "biomecolours.h"
#include "generatorutil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

using blockdb::readJson;

// "#RRGGBB" as RGB; false for anything else.
bool parseColour(const QJsonValue& v, quint32* rgb)
{
    const QString text = v.toString();
    bool ok = false;
    if (text.size() == 7 && text.startsWith(QLatin1Char('#')))
        *rgb = text.midRef(1).toUInt(&ok, 16);
    return ok;
}

bool parseCorners(const QJsonObject& o, BiomeColours::Corners* corners)
{
    return parseColour(o.value(QLatin1String("hotWet")), &corners->hotWet)
        && parseColour(o.value(QLatin1String("hotDry")), &corners->hotDry)
        && parseColour(o.value(QLatin1String("cold")), &corners->cold);
}

// Biome name -> colour of one kind of the source's tint table ("grass",
// "foliage", "water"); the table's 0 means "from the colour map" and is left
// out.
QHash<QString, quint32> fixedColours(const QJsonObject& tints, const char* kind)
{
    QHash<QString, quint32> out;
    for (const QJsonValue& group : tints.value(QLatin1String(kind))[QLatin1String("data")].toArray()) {
        const int colour = group[QLatin1String("color")].toInt();
        if (colour == 0)
            continue;
        for (const QJsonValue& key : group[QLatin1String("keys")].toArray())
            out.insert(key.toString(), quint32(colour) & 0xFFFFFF);
    }
    return out;
}

} // namespace

quint32 BiomeColours::colourMap(const Corners& corners, double temperature, double downfall)
{
    const double t = std::clamp(temperature, 0.0, 1.0);
    const double d = std::clamp(downfall, 0.0, 1.0) * t;
    // The pixel the game reads, then the climate that pixel stands for.
    const int x = int((1.0 - t) * 255.0);
    const int y = int((1.0 - d) * 255.0);
    const double tq = 1.0 - x / 255.0;
    const double dq = 1.0 - y / 255.0;
    const double wet = dq, dry = std::max(0.0, tq - dq), cold = 1.0 - tq;
    quint32 out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double c = wet * ((corners.hotWet >> shift) & 0xFF) + dry * ((corners.hotDry >> shift) & 0xFF)
            + cold * ((corners.cold >> shift) & 0xFF);
        out |= quint32(std::clamp(int(std::lround(c)), 0, 255)) << shift;
    }
    return out;
}

bool BiomeColours::load(const QString& dataDir, const QString& tablesDir, const QHash<QString, QString>& renamed,
                        const QHash<QString, int>& bedrockIds, QString* error)
{
    QJsonDocument newest, older, bedrock, tints, hand;
    if (!readJson(dataDir + QStringLiteral("/pc/1.20.5/biomes.json"), &newest, error)
        || !readJson(dataDir + QStringLiteral("/pc/1.17/biomes.json"), &older, error)
        || !readJson(dataDir + QStringLiteral("/bedrock/1.20.0/biomes.json"), &bedrock, error)
        || !readJson(dataDir + QStringLiteral("/pc/1.20.5/tints.json"), &tints, error)
        || !readJson(tablesDir + QStringLiteral("/biome_colours.json"), &hand, error))
        return false;

    const QJsonObject table = hand.object();
    Corners grassCorners, foliageCorners;
    const QJsonObject corners = table.value(QLatin1String("corners")).toObject();
    if (!parseCorners(corners.value(QLatin1String("grass")).toObject(), &grassCorners)
        || !parseCorners(corners.value(QLatin1String("foliage")).toObject(), &foliageCorners)) {
        *error = QStringLiteral("biome_colours.json: the colour-map corners must be \"#RRGGBB\" texts");
        return false;
    }

    // Downfall by 1.18 name: the Java list first, the Bedrock one second,
    // the hand table last.
    QHash<QString, double> downfall;
    for (const QJsonValue& row : table.value(QLatin1String("downfall")).toArray())
        downfall.insert(row[QLatin1String("biome")].toString(), row[QLatin1String("downfall")].toDouble());
    QHash<int, double> bedrockRainfall;
    for (const QJsonValue& v : bedrock.array()) {
        if (v[QLatin1String("rainfall")].isDouble())
            bedrockRainfall.insert(v[QLatin1String("id")].toInt(), v[QLatin1String("rainfall")].toDouble());
    }
    for (auto it = bedrockIds.begin(); it != bedrockIds.end(); ++it) {
        if (bedrockRainfall.contains(it.value()))
            downfall.insert(it.key(), bedrockRainfall.value(it.value()));
    }
    for (const QJsonValue& v : older.array()) {
        const QString name = v[QLatin1String("name")].toString();
        if (v[QLatin1String("rainfall")].isDouble())
            downfall.insert(renamed.value(name, name), v[QLatin1String("rainfall")].toDouble());
    }

    const QJsonObject tintTable = tints.object();
    const QHash<QString, quint32> fixedGrass = fixedColours(tintTable, "grass");
    const QHash<QString, quint32> fixedFoliage = fixedColours(tintTable, "foliage");
    // Water has no colour map: every listed colour is the biome's own.
    for (const QJsonValue& group : tintTable.value(QLatin1String("water"))[QLatin1String("data")].toArray()) {
        for (const QJsonValue& key : group[QLatin1String("keys")].toArray())
            m_water.insert(key.toString(), qint64(group[QLatin1String("color")].toInt() & 0xFFFFFF));
    }
    QHash<QString, quint32> blendGrass, blendFoliage;
    for (const QJsonValue& row : table.value(QLatin1String("blend")).toArray()) {
        quint32 rgb = 0;
        if (!parseColour(row[QLatin1String("colour")], &rgb)) {
            *error = QStringLiteral("biome_colours.json: a blend colour must be a \"#RRGGBB\" text");
            return false;
        }
        const QString kind = row[QLatin1String("kind")].toString();
        (kind == QLatin1String("foliage") ? blendFoliage : blendGrass).insert(row[QLatin1String("biome")].toString(), rgb);
    }

    for (const QJsonValue& v : newest.array()) {
        const QString name = v[QLatin1String("name")].toString();
        const double temperature = v[QLatin1String("temperature")].toDouble();
        const bool needsMap = blendGrass.contains(name) || blendFoliage.contains(name) || !fixedGrass.contains(name)
            || !fixedFoliage.contains(name);
        if (needsMap && !downfall.contains(name)) {
            *error = QStringLiteral("no downfall for the biome %1: add it to biome_colours.json").arg(name);
            return false;
        }
        const double wet = downfall.value(name);
        auto colourOf = [&](const QHash<QString, quint32>& blends, const QHash<QString, quint32>& fixed,
                            const Corners& c) {
            if (blends.contains(name))
                return blend(colourMap(c, temperature, wet), blends.value(name));
            if (fixed.contains(name))
                return fixed.value(name);
            return colourMap(c, temperature, wet);
        };
        m_grass.insert(name, colourOf(blendGrass, fixedGrass, grassCorners));
        m_foliage.insert(name, colourOf(blendFoliage, fixedFoliage, foliageCorners));
    }
    return true;
}
