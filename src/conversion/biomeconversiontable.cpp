#include "conversion/biomeconversiontable.h"

#include <QColor>

namespace {

quint32 colourOf(const QByteArray& text)
{
    QColor colour;
    colour.setNamedColor(QString::fromUtf8(text));
    return colour.isValid() ? quint32(colour.rgba()) : 0xFF000000u;
}

} // namespace

BiomeConversionTable::BiomeConversionTable(int inputEdition, const VersionInfo& outputVersion)
    : ConversionTable(QStringLiteral("biomes"), inputEdition, outputVersion)
{
}

ConversionTable::ConversionEntry* BiomeConversionTable::createEntry(LoadScope& scope, const Entry& input) const
{
    return scope.make<BiomeConversionEntry>(input);
}

void BiomeConversionTable::completeEntry(LoadScope&, ConversionEntry* entry, const Node& entryRecord, const Node&,
                                         const QByteArray&)
{
    auto* biome = static_cast<BiomeConversionEntry*>(entry);
    bool present = false;
    QByteArray text = stringOf(entryRecord, "grassTint", &present);
    if (present)
        biome->grassTint = colourOf(text);
    text = stringOf(entryRecord, "foliageTint", &present);
    if (present)
        biome->foliageTint = colourOf(text);
    text = stringOf(entryRecord, "waterTint", &present);
    if (present)
        biome->waterTint = colourOf(text);
}
