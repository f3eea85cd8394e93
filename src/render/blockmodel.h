#pragma once

#include <QMap>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>
#include <QVector>

// A block's geometry as read from a resource pack's blockstate and model
// files, with every texture already resolved to its atlas cell.
//
// Units: positions are model units (one block spans 0 to 16 on each axis);
// uv values are atlas units (one unit is one pixel of a 16-pixel texture).
// Colours are ARGB, 8 bits each.

// One face of a model element.
struct ModelFace
{
    bool present = false;
    bool cullface = false;   // the face had a non-null "cullface"
    int uv[4] = {0, 0, 0, 0}; // x1, y1, x2, y2, cell origin included
    int rotation = 0;        // degrees, after the variant's adjustment
    quint32 tintColor = 0;   // 0: not tinted
};

// One box of a model. Faces are stored by direction slot after the variant's
// rotation: down 0, up 1, north 2, south 3, west 4, east 5.
struct ModelElement
{
    enum Direction { Down = 0, Up = 1, North = 2, South = 3, West = 4, East = 5 };

    QVector3D from;            // after the variant rotation, from <= to
    QVector3D to;
    QVector3D rotationOrigin;
    QVector3D rotationAxis;    // unit axis, or all 0 when unset
    float rotationAngle = 0.0f; // degrees
    bool rescale = false;
    bool shade = true;
    ModelFace faces[6];
};

// One chosen entry of a blockstate file, with the texture variables that
// its model chain defines (variable -> atlas cell, packed (y << 16) | x).
struct ModelVariant
{
    QString model;
    int x = 0;
    int y = 0;
    bool uvlock = false;
    QMap<QString, quint32> textures;
};

// Everything loaded for one block: the caller sets the tint fields, the
// loader appends elements of every variant and model of the chain.
struct BlockModel
{
    quint8 tintKind = 0;
    quint32 grassColor = 0xFF91BD59;
    quint32 foliageColor = 0xFF77AB2F;
    quint32 waterColor = 0xFF3F76E4;
    QVector<ModelElement> elements;
    // 0 ordinary, 1 "builtin/generated", 2 "builtin/entity", 3 another builtin.
    int builtinKind = 0;
    QMap<QString, QMatrix4x4> displayTransforms;
    QMap<QString, QMatrix4x4> displayNormalMatrices; // inverse-transpose of the above
    bool ambientOcclusion = true;
};
