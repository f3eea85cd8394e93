#pragma once

#include "chunk/conversiontableinterface.h"
#include "chunk/versioninfo.h"

#include <QMap>
#include <QString>
#include <QVector>

// The targets of one conversion as the chunk converter sees them: the
// output descriptors (index 0 the chosen output version, index 1 the older
// version used for chunks converted with the mixed-versions option) and,
// parallel to them, the map from table name ("blocks", "biomes", ...) to
// the conversion table of that descriptor, seen through the interface the
// chunk-format handlers use. The tables are not owned here: the conversion
// engine's table set derives from this and owns them.
class ConversionTargets
{
public:
    virtual ~ConversionTargets() = default;

    QVector<VersionInfo> versions;
    QVector<QMap<QString, ConversionTableInterface*>> tables;
};
