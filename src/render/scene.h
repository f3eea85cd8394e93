#pragma once

#include <QSharedPointer>
#include <QVector>

class Mesh;

// The meshes of one render request. Meshes are added on the caller's thread
// while the engine is idle; uploadMeshes, draw, releaseMeshes and
// destroyGLObjects run on the engine's thread with its context current.
//
// A mesh's GL objects live from the render that uploads it until the render
// after the one that cleared it (clear moves it to the release list).
class Scene
{
public:
    virtual ~Scene();

    virtual void draw() = 0;
    // Makes the GL objects of every mesh waiting for upload.
    void uploadMeshes();
    // Destroys the GL objects of every mesh of the release list.
    void releaseMeshes();
    // Moves the draw list to the release list.
    virtual void clear() = 0;
    // Destroys every GL object the scene holds (before the scene or the
    // engine goes; see RenderingEngine::releaseScene).
    virtual void destroyGLObjects();

    // Deletes a mesh through its virtual destructor (shared-pointer deleter).
    static void meshDeleter(Mesh* mesh);

    QVector<QSharedPointer<Mesh>> releaseList;
    QVector<QSharedPointer<Mesh>> uploadList;
};
