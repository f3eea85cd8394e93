#pragma once

// The "biomes" conversion table: each entry also carries the biome's grass,
// foliage and water colours (ARGB), read from the entry record's
// "grassTint", "foliageTint" and "waterTint" colour texts ("#RGB",
// "#RRGGBB", "#AARRGGBB" or a colour keyword; an unknown name is opaque
// black; an absent key keeps the default).

#include "conversion/conversiontable.h"

class BiomeConversionTable : public ConversionTable
{
public:
    class BiomeConversionEntry : public ConversionEntry
    {
    public:
        explicit BiomeConversionEntry(const Entry& input) : ConversionEntry(input) {}

        quint32 grassTint = 0xFF91BD59;
        quint32 foliageTint = 0xFF77AB2F;
        quint32 waterTint = 0xFF3F76E4;
    };

    BiomeConversionTable(int inputEdition, const VersionInfo& output);

protected:
    ConversionEntry* createEntry(LoadScope& scope, const Entry& input) const override;
    void completeEntry(LoadScope& scope, ConversionEntry* entry, const Node& entryRecord, const Node& outputRecord,
                       const QByteArray& suffix) override;
};
