#pragma once

// A small working directory for the block renderers: a resource pack with a
// few solid blocks, a half block, a block without elements and a generated
// item sprite, and a block database file naming them. The database is
// written with the tests' own NBT writer, not the program's.

#include "../conversion/nbtbuild.h"
#include "conversion/blockdatabase.h"
#include "render/resourcepackmanager.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace blockpack {

using namespace nbtbuild;

inline QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QImage solid(QRgb colour, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The apple sprite: every texel differs.
inline QRgb appleTexel(int x, int y)
{
    return qRgba(x * 16, 255 - y * 16, 40, 255);
}

inline QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

inline QJsonObject box(const QJsonArray& from, const QJsonArray& to, const QString& texture)
{
    QJsonObject faces;
    for (const char* face : {"down", "up", "north", "south", "west", "east"})
        faces.insert(face, QJsonObject{{"texture", texture}});
    return QJsonObject{{"from", from}, {"to", to}, {"faces", faces}};
}

// One variant "" naming block/<model>.
inline QJsonObject blockstate(const QString& model)
{
    return QJsonObject{{"variants", QJsonObject{{"", QJsonObject{{"model", "minecraft:block/" + model}}}}}};
}

// Entry record with the same id in the three edition families.
inline Node entry(const QByteArray& key, const QByteArray& id, const QVector<Node>& extra = {})
{
    QVector<Node> kids{C("j", {V("100", id)}), C("b", {V("100", id)}), C("c", {V("0", id)})};
    kids += extra;
    return C(key, {C("_entry", kids)});
}

inline Node database()
{
    return C("", {C("data", {C("blocks", {entry("red_block", "red_block"), entry("blue_block", "blue_block"),
                                          entry("stone", "stone"), entry("nofile", "nofile"),
                                          entry("ghost", "ghost"),
                                          entry("water", "water", {S("tint", "water")})}),
                             C("items", {entry("apple", "apple"), entry("no_model", "no_model")})})});
}

// Writes the pack and the database into a fresh working directory, loads
// the pack, and returns the directory. The database is not loaded.
inline QString install()
{
    const QString work = vxltest::makeTempDir(QStringLiteral("work"));
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), work);
    const QString mc = work + QStringLiteral("/APP/resource_packs/default/assets/minecraft/");
    bool ok = true;
    ok &= vxltest::writeFile(mc + "textures/block/red.png", png(solid(0xFFFF0000)));
    ok &= vxltest::writeFile(mc + "textures/block/blue.png", png(solid(0xFF0000FF)));
    ok &= vxltest::writeFile(mc + "textures/block/grey.png", png(solid(0xFF808080)));
    // A 32-pixel texture: the atlas holds 2 pixels per unit.
    ok &= vxltest::writeFile(mc + "textures/block/zbig.png", png(solid(0xFF00FF00, 32)));
    QImage apple(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            apple.setPixel(x, y, appleTexel(x, y));
    }
    ok &= vxltest::writeFile(mc + "textures/item/apple.png", png(apple));

    const QJsonArray zero{0, 0, 0};
    const QJsonArray full{16, 16, 16};
    const struct
    {
        const char* name;
        QJsonObject model;
    } models[] = {
        {"red_block", QJsonObject{{"elements", QJsonArray{box(zero, full, "block/red")}}}},
        {"blue_block", QJsonObject{{"elements", QJsonArray{box(zero, full, "block/blue")}}}},
        {"stone", QJsonObject{{"elements", QJsonArray{box(zero, full, "block/grey")}}}},
        {"red_half", QJsonObject{{"elements", QJsonArray{box(zero, QJsonArray{8, 16, 16}, "block/red")}}}},
        {"ghost", QJsonObject{{"parent", "builtin/entity"}}},
    };
    for (const auto& m : models) {
        ok &= vxltest::writeFile(mc + "blockstates/" + m.name + ".json", json(blockstate(m.name)));
        ok &= vxltest::writeFile(mc + "models/block/" + m.name + ".json", json(m.model));
    }
    ok &= vxltest::writeFile(mc + "models/item/apple.json",
                             json(QJsonObject{{"parent", "builtin/generated"},
                                              {"textures", QJsonObject{{"layer0", "minecraft:item/apple"}}}}));
    ok &= vxltest::writeFile(work + "/APP/database/database.nbt", encode(database()));
    ResourcePackManager::instance()->loadResourcePacks();
    return ok ? work : QString();
}

} // namespace blockpack
