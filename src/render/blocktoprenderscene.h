#pragma once

#include "render/blockrenderer.h"
#include "render/scene.h"

// A block seen from straight above (16 x 16 top views), without face
// shading: pixel (x, y) shows model (x, z) of the top.
class BlockTopRenderScene : public Scene
{
public:
    BlockTopRenderScene();
    void draw() override;
    void clear() override;
    void destroyGLObjects() override;
    void addMesh(QSharedPointer<Mesh> mesh);

    BlockRenderer renderer;
    QVector<QSharedPointer<Mesh>> drawList;
};
