#include "render/blockmesh.h"

void BlockMesh::addFace(const Vertex vertices[4])
{
    for (int i = 0; i < 4; ++i) {
        positions.append(vertices[i].position);
        textureWords.append(vertices[i].texture);
        colorWords.append(vertices[i].color);
    }
    const uint n = uint(positions.size());
    indices << n - 4 << n - 3 << n - 2 << n - 2 << n - 1 << n - 4;
}

void BlockMesh::uploadVertexBuffers()
{
    Mesh::uploadVertexBuffers();
    uploadAttribute(colorWords.constData(), colorWords.size() * 4, 1, true);
}
