#pragma once

#include <QImage>
#include <QJsonDocument>
#include <QMap>
#include <QString>
#include <QStringList>

// One merged resource pack: the blockstate, model and texture files of an
// ordered list of pack folders, one texture atlas and two colour maps.
//
// Files are keyed by their path relative to their pack folder, for example
// "assets/minecraft/textures/block/stone.png"; a later folder replaces an
// earlier folder's file of the same relative path. Only files directly inside
// ".../blockstates", ".../models/block", ".../models/item" (*.json),
// ".../textures/block", ".../textures/item" and ".../textures/colormap"
// (*.png) are indexed.
//
// Threads: built once on one thread, then only read (from any thread).
// JSON files are read on demand; nothing is cached.
class ResourcePack
{
public:
    // Scans the folders in order (missing folders, or folders without
    // "assets", add nothing), then builds the atlas and the colour maps.
    // The atlas never grows beyond maxAtlasPixels a side: wider textures are
    // then drawn at the largest resolution that fits, rather than the atlas
    // taking gigabytes (or failing to allocate and losing every texture).
    explicit ResourcePack(const QStringList& folders, int maxAtlasPixels = defaultMaxAtlasPixels);

    // The parsed file of the pack at the relative path; a null document when
    // the path is not in the pack, the file cannot be read or is not JSON.
    QJsonDocument readJson(const QString& relativePath) const;

    // The texture key of the relative path ("<pack name>/<relative path>"),
    // or "" when it is not in the pack. textureCells is keyed by it.
    QString sourceName(const QString& relativePath) const;

    // Every block and item texture in one image, RGBA8888, one square cell of
    // 16 atlas units each, in row-major order of the textures' relative paths.
    QImage atlas;
    // Texture key -> cell origin in atlas units, packed as (y << 16) | x.
    QMap<QString, quint32> textureCells;
    // Atlas pixels per atlas unit: the resolution of the widest texture
    // (bounded by the atlas limit).
    double atlasScale = 1.0;
    // Relative path -> texture key.
    QMap<QString, QString> sourceNames;
    // Relative path -> full path (pack folder + "/" + relative path).
    QMap<QString, QString> filePaths;
    QImage foliageColorMap;
    QImage grassColorMap;

    // 8192 pixels square is 256 MiB of RGBA, within every OpenGL 3.3
    // implementation's usual texture size.
    static constexpr int defaultMaxAtlasPixels = 8192;
    // Images larger than this (either side) are not loaded at all: their
    // cells stay transparent.
    static constexpr int maxImagePixels = 16384;

private:
    void scanFolder(const QString& folder);
    void buildAtlas(int maxAtlasPixels);
    void loadColorMaps();
};
