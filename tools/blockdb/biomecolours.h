#pragma once

// The grass, foliage and water colours of each Java biome, as the game draws
// them, for the "grassTint", "foliageTint" and "waterTint" keys of the
// database's biome entries.
//
// Most biomes take grass and foliage from a colour map indexed by the
// biome's temperature and downfall. The map is not copied: it is modelled
// by its three corner colours (hand table "biome_colours.json"), with a
// point inside the triangle they span mixed from them by its barycentric
// weights, after the game's own clamping and 8-bit quantisation of the two
// climate values:
//
//   t = clamp(temperature, 0, 1), d = clamp(downfall, 0, 1) * t
//   x = int((1 - t) * 255), y = int((1 - d) * 255)       (the map's pixel)
//   t' = 1 - x / 255, d' = 1 - y / 255
//   colour = d' * hotWet + (t' - d') * hotDry + (1 - t') * cold
//
// A colour the game fixes for a biome (the source's tint table) replaces the
// map's; a "blend" row of the hand table instead averages the map's colour
// with its own, as the game does for dark forest grass.
// Temperatures are those of the newest Java list; downfall comes from the
// 1.17 Java list (under the 1.18 names), else the Bedrock list's rainfall of
// the same biome, else the hand table.
//
// One instance, one thread.

#include <QHash>
#include <QString>

class BiomeColours
{
public:
    struct Corners
    {
        quint32 hotWet = 0; // temperature 1, downfall 1 (RGB)
        quint32 hotDry = 0; // temperature 1, downfall 0
        quint32 cold = 0;   // temperature 0
    };

    // Reads the climate and tint tables. `renamed`: 1.17 name -> 1.18 name;
    // `bedrockIds`: Java name (no namespace) -> Bedrock numeric biome id.
    // False with *error set when a source is missing or a biome of the
    // newest list has no downfall and needs one.
    bool load(const QString& dataDir, const QString& tablesDir, const QHash<QString, QString>& renamed,
              const QHash<QString, int>& bedrockIds, QString* error);

    // The colours (RGB) of a biome of the newest Java list; 0 for a name
    // the list does not hold.
    quint32 grass(const QString& name) const { return m_grass.value(name); }
    quint32 foliage(const QString& name) const { return m_foliage.value(name); }
    // -1: the source gives no water colour (the reader's default holds).
    qint64 water(const QString& name) const { return m_water.value(name, -1); }

    // The colour-map model above.
    static quint32 colourMap(const Corners& corners, double temperature, double downfall);
    // The game's blend of a map colour with a fixed one, computed as the
    // game computes it on the packed RGB value: the low bit of each channel
    // of `colour` dropped, `with` added, the sum halved.
    static quint32 blend(quint32 colour, quint32 with) { return (((colour & 0xFEFEFE) + with) >> 1) & 0xFFFFFF; }

private:
    QHash<QString, quint32> m_grass;
    QHash<QString, quint32> m_foliage;
    QHash<QString, qint64> m_water;
};
