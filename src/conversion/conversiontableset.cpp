#include "conversion/conversiontableset.h"

#include "conversion/blockdatabase.h"
#include "conversion/conversiontable.h"

ConversionTableSet::~ConversionTableSet()
{
    for (QMap<QString, ConversionTable*>& map : tables)
        qDeleteAll(map);
    tables.clear();
}

void ConversionTableSet::addVersion(int edition, const VersionInfo& output)
{
    versions.append(output);
    tables.append(BlockDatabase::instance()->buildConversionTables(edition, output, this));
}
