#pragma once

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>
#include <QVector3D>
#include <QVector>

// Geometry of one draw: positions and texture words per vertex, and the
// triangle indices. The GL objects (vertex array, one vertex buffer per
// attribute, index buffer) are made and destroyed on the rendering engine's
// thread with its context current; the data vectors may be filled on any
// thread before the mesh is handed to a scene.
//
// Attribute locations: 0 position (3 floats), 1 texture word (one integer,
// bits 16-31 u, bits 0-15 v, in atlas units); subclasses add more.
class Mesh
{
public:
    Mesh() = default;
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void createVertexArray();
    void bindVertexArray();
    void releaseVertexArray();
    void destroyVertexArray();
    virtual void uploadVertexBuffers();
    void uploadIndexBuffer();
    void destroyIndexBuffer();
    void destroyVertexBuffers();
    // Every GL object of the mesh (engine thread, context current).
    void destroyGLObjects();

    QMatrix4x4 modelMatrix;    // model units -> the camera's 16 x 16 x 16 block space
    QMatrix4x4 rotationMatrix; // turns face normals for lighting
    QOpenGLVertexArrayObject vertexArray;
    QVector<QOpenGLBuffer> vertexBuffers;
    QOpenGLBuffer indexBuffer{QOpenGLBuffer::IndexBuffer};
    QVector<QVector3D> positions;
    QVector<qint32> textureWords;
    QVector<uint> indices;
    int indexCount = 0;

protected:
    // Makes a static vertex buffer of the data and points attribute
    // location (the current buffer count) at it.
    void uploadAttribute(const void* data, int bytes, int components, bool integer);
};
