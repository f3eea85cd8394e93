#include "conversion/conversiontableset.h"

#include "conversion/blockdatabase.h"
#include "conversion/conversiontable.h"

ConversionTableSet::~ConversionTableSet()
{
    for (QMap<QString, ConversionTableInterface*>& map : tables)
        qDeleteAll(map);
    tables.clear();
}

void ConversionTableSet::addVersion(int edition, const VersionInfo& output)
{
    versions.append(output);
    const QMap<QString, ConversionTable*> built = BlockDatabase::instance()->buildConversionTables(edition, output, this);
    QMap<QString, ConversionTableInterface*> map;
    for (auto it = built.cbegin(); it != built.cend(); ++it)
        map.insert(it.key(), it.value());
    tables.append(map);
}
