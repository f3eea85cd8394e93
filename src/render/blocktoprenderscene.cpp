#include "render/blocktoprenderscene.h"

#include "render/mesh.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

BlockTopRenderScene::BlockTopRenderScene()
{
    renderer.minFaceShade = 1.0f; // no face shading seen from above
}

void BlockTopRenderScene::draw()
{
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const QSharedPointer<Mesh>& mesh : qAsConst(drawList))
        renderer.draw(mesh.data());
}

void BlockTopRenderScene::clear()
{
    releaseList += drawList;
    drawList.clear();
}

void BlockTopRenderScene::destroyGLObjects()
{
    Scene::destroyGLObjects();
    for (const QSharedPointer<Mesh>& mesh : qAsConst(drawList))
        mesh->destroyGLObjects();
    renderer.destroyProgram();
}

void BlockTopRenderScene::addMesh(QSharedPointer<Mesh> mesh)
{
    QMatrix4x4 m;
    m.translate(8, 8, 8);
    m.rotate(90, 1, 0, 0);
    m.translate(-8, -8, -8);
    mesh->modelMatrix = m;
    QMatrix4x4 r;
    r.rotate(-90, 1, 0, 0);
    r.rotate(0, 0, 0, 1);
    mesh->rotationMatrix = r.inverted().transposed();
    uploadList.append(mesh);
    drawList.append(mesh);
}
