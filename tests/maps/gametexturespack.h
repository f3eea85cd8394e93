#pragma once

// A resource pack whose game folder holds one texture, for map tests that
// look at pixels: with it loaded the map draws no missing-textures line over
// what they check.

#include "render/resourcepackmanager.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace mapstest {

// Points the working directory at a fresh folder, writes the texture and
// loads the packs. True when the loaded pack has it.
inline bool loadPackWithGameTextures()
{
    const QString work = vxltest::makeTempDir(QStringLiteral("work"));
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), work);
    const QString texture = work + QStringLiteral("/APP/resource_packs/default/assets/minecraft/textures/block/stone.png");
    QDir().mkpath(QFileInfo(texture).path());
    QImage stone(16, 16, QImage::Format_ARGB32);
    stone.fill(Qt::gray);
    if (!stone.save(texture))
        return false;
    ResourcePackManager::instance()->loadResourcePacks();
    return ResourcePackManager::instance()->hasGameTextures();
}

} // namespace mapstest
