#include "render/mesh.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

Mesh::~Mesh() = default;

void Mesh::createVertexArray()
{
    if (!vertexArray.isCreated())
        vertexArray.create();
}

void Mesh::bindVertexArray()
{
    vertexArray.bind();
}

void Mesh::releaseVertexArray()
{
    vertexArray.release();
}

void Mesh::destroyVertexArray()
{
    if (vertexArray.isCreated())
        vertexArray.destroy();
}

void Mesh::uploadAttribute(const void* data, int bytes, int components, bool integer)
{
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    QOpenGLBuffer buffer(QOpenGLBuffer::VertexBuffer);
    buffer.create();
    buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    buffer.bind();
    buffer.allocate(data, bytes);
    const GLuint location = GLuint(vertexBuffers.size());
    gl->glEnableVertexAttribArray(location);
    if (integer)
        gl->glVertexAttribIPointer(location, components, GL_INT, components * 4, nullptr);
    else
        gl->glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, components * 4, nullptr);
    vertexBuffers.append(buffer);
}

void Mesh::uploadVertexBuffers()
{
    static_assert(sizeof(QVector3D) == 12, "positions are uploaded as packed float triples");
    uploadAttribute(positions.constData(), positions.size() * 12, 3, false);
    uploadAttribute(textureWords.constData(), textureWords.size() * 4, 1, true);
}

void Mesh::uploadIndexBuffer()
{
    indexCount = indices.size();
    indexBuffer.create();
    indexBuffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    indexBuffer.bind();
    indexBuffer.allocate(indices.constData(), indexCount * 4);
}

void Mesh::destroyIndexBuffer()
{
    if (indexBuffer.isCreated())
        indexBuffer.destroy();
}

void Mesh::destroyVertexBuffers()
{
    for (QOpenGLBuffer& b : vertexBuffers) {
        if (b.isCreated())
            b.destroy();
    }
    vertexBuffers.clear();
}

void Mesh::destroyGLObjects()
{
    destroyIndexBuffer();
    destroyVertexBuffers();
    destroyVertexArray();
}
