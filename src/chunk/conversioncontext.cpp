#include "chunk/conversioncontext.h"

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"

void registerConversionMetaTypes()
{
    qRegisterMetaType<ConversionContext>("ConversionContext");
    qRegisterMetaType<ConversionOptions>("ConversionOptions");
    qRegisterMetaType<VersionInfo>("VersionInfo");
}
