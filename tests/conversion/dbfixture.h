#pragma once

// The block database file the tests install: a few blocks, an item and two
// biomes, each with Java ("j"), Bedrock ("b") and console ("c") records.

#include "nbtbuild.h"

#include <QDir>
#include <QFileInfo>

namespace dbfixture {

using namespace nbtbuild;

inline Node E(const QVector<Node>& kids)
{
    return C("_entry", kids);
}

// The same single record for the three edition families.
inline QVector<Node> everyEdition(const QByteArray& javaId, const QByteArray& bedrockId, const QByteArray& consoleId,
                                  const QVector<Node>& javaExtra = {})
{
    return {C("j", {V("100", javaId, javaExtra)}), C("b", {V("100", bedrockId)}), C("c", {V("0", consoleId)})};
}

inline Node blocks()
{
    return C("blocks", {
        C("_tagModifiers",
          {C("j", {C("stairs_shape", {C("100", {C("meta", {S("default", "shape=straight"),
                                                          C("shape=inner_left", {S("N>W", "stairs>stairs")}),
                                                          C("shape=outer_left", {S("!S", "stairs")})})})})}),
           C("b", {}), C("c", {})}),
        C("_anything", {E({C("j", {V("100", "hidden")})})}),
        C("air", {E(everyEdition("minecraft:air", "air", "0"))}),
        C("stone", {E({S("tags", "solid"), S("opaque", "all"), B("solid", 1),
                       C("j", {V("1343", "minecraft:stone"), V("100", "stone"), V("2566", "stone")}),
                       C("b", {V("100", "stone")}), C("c", {V("0", "1", {S("meta", "0")})})})}),
        C("water", {E({S("tint", "water"), B("liquid", 1), S("opaque", "none"), B("skyLightDiffuse", 2),
                       C("j", {V("100", "water", {S("meta", "level=0")})}), C("b", {V("100", "water")}),
                       C("c", {V("0", "9")})})}),
        C("grass_block", {E({S("tint", "grass"), B("solid", 1), S("opaque", "all"),
                             C("j", {V("100", "grass_block", {S("meta", "snowy=false")})}),
                             C("b", {V("100", "grass")}), C("c", {V("0", "2")})})}),
        C("oak_leaves", {E({S("tint", "foliage"), B("leaves", 1), S("opaque", "none"),
                            C("j", {V("100", "oak_leaves", {S("meta", "distance = 7, persistent=false")})}),
                            C("b", {V("100", "leaves", {S("meta", "0")})}), C("c", {V("0", "18")})})}),
        C("(stairs)", {C("oak_stairs", {E({S("tags", "stairs,stairs_shape"),
                                           C("j", {V("100", "oak_stairs", {S("meta", "facing = north, half=top")})}),
                                           C("b", {V("100", "oak_stairs", {S("meta", "2")})}),
                                           C("c", {V("0", "53", {S("meta", "2")})})})})}),
        C("furnace", {E({S("tileEntity", "furnace"),
                         C("j", {V("100", "furnace", {S("meta_n", "facing=north"), S("meta_s", "facing=south")})}),
                         C("b", {V("100", "furnace", {S("meta_n", "2"), S("meta_s", "3")})}),
                         C("c", {V("0", "61", {S("meta_n", "2"), S("meta_s", "3")})})})}),
        C("kelp", {E({B("defaultWaterlogged", 1), C("j", {V("100", "kelp")}), C("b", {V("100", "kelp")}),
                      C("c", {V("0", "kelp")})})}),
        C("tagged", {E({S("tags", "t1,t2,t3,t4,t5,t6,t7,t8"), C("j", {V("100", "tagged")}),
                        C("b", {V("100", "tagged")}), C("c", {V("0", "tagged")})})}),
        C("bedrock_only", {E({C("b", {V("100", "bedrock_only")})})}),
    });
}

inline Node items()
{
    return C("items", {C("diamond", {E(everyEdition("diamond", "diamond", "264"))})});
}

inline Node biomes()
{
    return C("biomes", {
        C("plains", {E({S("grassTint", "#91BD59"), S("foliageTint", "#77AB2F"), S("waterTint", "#3F76E4"),
                         C("j", {V("100", "plains"), V("1343", "minecraft:plains")}), C("b", {V("100", "1")}),
                         C("c", {V("0", "1")})})}),
        C("badlands", {E({S("grassTint", "#ff0000"), C("j", {V("100", "badlands")}), C("b", {V("100", "37")}),
                           C("c", {V("0", "37")})})}),
    });
}

// The whole file; a second "items" later in "data" must be ignored.
inline Node database()
{
    return C("", {C("data", {blocks(), items(), biomes(),
                             C("items", {C("emerald", {E(everyEdition("emerald", "emerald", "388"))})})})});
}

// Writes `bytes` as the database file of working directory `dir`.
inline bool install(const QString& dir, const QByteArray& bytes)
{
    const QString path = dir + QStringLiteral("/APP/database/database.nbt");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace dbfixture
