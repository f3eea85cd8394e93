/*
 * Registers the conversion context, options and version-info types with Qt's meta-type system
 * under their names.
 */
#include "chunk/chunkmetatypes.h"

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "lua/conversioncontext.h"

void registerConversionMetaTypes()
{
    qRegisterMetaType<ConversionContext>("ConversionContext");
    qRegisterMetaType<ConversionOptions>("ConversionOptions");
    qRegisterMetaType<VersionInfo>("VersionInfo");
}
