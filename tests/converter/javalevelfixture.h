#pragma once

// A Java Edition level.dat for converter page tests.

#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include <QByteArray>

namespace vxltest {

// Gzipped NBT holding only Data with the spawn at block (x, z) and, when
// given, the world's name and its DataVersion.
inline QByteArray javaLevelWithSpawn(int x, int z, const QByteArray& name = QByteArray(), int dataVersion = 0)
{
    TagCompound root("");
    auto* data = new TagCompound("Data");
    data->addChild(new TagInt("SpawnX", x));
    data->addChild(new TagInt("SpawnZ", z));
    if (!name.isEmpty())
        data->addChild(new TagString("LevelName", name));
    if (dataVersion != 0)
        data->addChild(new TagInt("DataVersion", dataVersion));
    root.addChild(data);
    return gCompress(NBTParser(false).serialize(&root));
}

} // namespace vxltest
