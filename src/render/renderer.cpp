#include "render/renderer.h"

#include "render/mesh.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

void Renderer::draw(Mesh* mesh)
{
    if (!mesh || mesh->indexCount == 0)
        return;
    mesh->bindVertexArray();
    QOpenGLContext::currentContext()->functions()->glDrawElements(GL_TRIANGLES, mesh->indexCount,
                                                                  GL_UNSIGNED_INT, nullptr);
    mesh->releaseVertexArray();
}
