#pragma once

#include "render/mesh.h"

// A mesh of block-model faces with a colour word per vertex (attribute 2,
// one integer): bits 0-2 the face direction for shading (down 0, up 1,
// north 2, south 3, west 4, east 5), bit 3 "tinted", bits 8-15 tint blue,
// 16-23 green, 24-31 red.
class BlockMesh : public Mesh
{
public:
    struct Vertex
    {
        QVector3D position; // model units
        qint32 texture = 0;
        qint32 color = 0;
    };

    // Appends one quad as the triangles 0-1-2 and 2-3-0 of its vertices.
    void addFace(const Vertex vertices[4]);
    void uploadVertexBuffers() override;

    QVector<qint32> colorWords;
};
