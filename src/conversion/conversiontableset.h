#pragma once

// The conversion tables of one input edition for one or more output
// versions, with the registry of block tag codes that its block tables
// share. Codes 1-125 are plain tags, 128 + n tag modifier n. Each
// conversion owns one; the block database keeps one render-only set per
// edition family.
//
// Built on one thread; read-only while chunks are converted.

#include "chunk/conversiontargets.h"

#include <QByteArray>
#include <QHash>

class ConversionTableSet : public ConversionTargets
{
public:
    ConversionTableSet() = default;
    ~ConversionTableSet() override;
    ConversionTableSet(const ConversionTableSet&) = delete;
    ConversionTableSet& operator=(const ConversionTableSet&) = delete;

    // Appends `output` and the tables that convert input edition `edition`
    // to it, built from the block database's current file.
    void addVersion(int edition, const VersionInfo& output);

    QHash<QByteArray, quint8> tagCodes;
    quint8 nextModifierIndex = 0; // a new modifier only while below 128
    quint8 nextTagCode = 1;       // a new plain tag only while below 126
};
