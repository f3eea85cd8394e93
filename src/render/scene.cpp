#include "render/scene.h"

#include "render/mesh.h"

Scene::~Scene() = default;

void Scene::meshDeleter(Mesh* mesh)
{
    delete mesh;
}

void Scene::uploadMeshes()
{
    for (const QSharedPointer<Mesh>& mesh : qAsConst(uploadList)) {
        mesh->createVertexArray();
        mesh->bindVertexArray();
        mesh->uploadVertexBuffers();
        mesh->uploadIndexBuffer();
        mesh->releaseVertexArray();
    }
    uploadList.clear();
}

void Scene::releaseMeshes()
{
    for (const QSharedPointer<Mesh>& mesh : qAsConst(releaseList))
        mesh->destroyGLObjects();
    releaseList.clear();
}

void Scene::destroyGLObjects()
{
    releaseMeshes();
    for (const QSharedPointer<Mesh>& mesh : qAsConst(uploadList))
        mesh->destroyGLObjects();
}
