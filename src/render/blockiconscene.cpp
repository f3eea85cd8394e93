#include "render/blockiconscene.h"

#include "render/blockmesh.h"
#include "render/resourcepackmanager.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

// Clears to transparent and draws the list in order.
void drawAll(BlockRenderer& renderer, const QVector<QSharedPointer<Mesh>>& list)
{
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const QSharedPointer<Mesh>& mesh : list)
        renderer.draw(mesh.data());
}

} // namespace

void BlockIconScene::draw()
{
    drawAll(renderer, drawList);
}

void BlockIconScene::clear()
{
    releaseList += drawList;
    drawList.clear();
}

void BlockIconScene::destroyGLObjects()
{
    Scene::destroyGLObjects();
    for (const QSharedPointer<Mesh>& mesh : qAsConst(drawList))
        mesh->destroyGLObjects();
    renderer.destroyProgram();
}

void BlockIconScene::addModel(BlockModel model)
{
    QSharedPointer<Mesh> mesh(ResourcePackManager::buildBlockMesh(model), &Scene::meshDeleter);
    const QString gui = QStringLiteral("gui");
    if (model.displayTransforms.contains(gui)) {
        mesh->modelMatrix = model.displayTransforms.value(gui);
        mesh->rotationMatrix = model.displayNormalMatrices.value(gui);
    } else {
        QMatrix4x4 m;
        m.translate(8, 8, 8);
        m.scale(0.625f, 0.625f, 0.625f);
        m.rotate(30, 1, 0, 0);
        m.rotate(225, 0, 1, 0);
        m.rotate(0, 0, 0, 1);
        m.translate(-8, -8, -8);
        mesh->modelMatrix = m;
        QMatrix4x4 r;
        r.rotate(-30, 1, 0, 0);
        r.rotate(-225, 0, 1, 0);
        r.rotate(0, 0, 0, 1);
        mesh->rotationMatrix = r.inverted().transposed();
    }
    uploadList.append(mesh);
    drawList.append(mesh);
}
