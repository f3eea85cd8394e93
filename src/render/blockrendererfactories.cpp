#include "render/blockrendererfactories.h"

#include "conversion/blockdatabase.h"
#include "render/blocktoprendergenerator.h"
#include "render/databaseicongenerator.h"

void registerBlockRenderers()
{
    BlockDatabase::setRendererFactories([] { return new DatabaseIconGenerator; },
                                        [] { return new BlockTopRenderGenerator; });
}
