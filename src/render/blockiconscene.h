#pragma once

#include "render/blockmodel.h"
#include "render/blockrenderer.h"
#include "render/scene.h"

// A block seen from the isometric icon camera (32 x 32 icons): the model's
// "gui" display transform when it has one, else the default camera.
class BlockIconScene : public Scene
{
public:
    void draw() override;
    void clear() override;
    void destroyGLObjects() override;
    // Builds the model's mesh and queues it for upload and drawing.
    void addModel(BlockModel model);

    BlockRenderer renderer;
    QVector<QSharedPointer<Mesh>> drawList;
};
