#pragma once

#include "render/renderer.h"

#include <QByteArray>
#include <QMatrix4x4>
#include <QVector3D>

class QOpenGLShaderProgram;

// Draws block meshes with the block shaders: the atlas texture on texture
// unit 0, each face shaded by max(dot(turned normal, light direction),
// minimum face shade) and multiplied by its tint.
//
// The program is built on the first draw (engine thread) and kept; a
// program that does not link or bind is reported once ("ERROR-Shader bind error")
// and its meshes are not drawn.
class BlockRenderer : public Renderer
{
public:
    BlockRenderer();
    ~BlockRenderer() override;
    BlockRenderer(const BlockRenderer&) = delete;
    BlockRenderer& operator=(const BlockRenderer&) = delete;

    void draw(Mesh* mesh) override;
    // Deletes the program (engine thread, context current).
    void destroyProgram();

    // Replaces the shader sources of programs built from now on; empty
    // texts restore the built-in ":/shaders/block/..." files.
    static void setShaderSources(const QByteArray& vertex, const QByteArray& fragment);

    QOpenGLShaderProgram* program = nullptr; // owned
    QVector3D lightDirection{-1.0f, 1.0f, -0.5f};
    float minFaceShade = 0.5f;
    QMatrix4x4 viewProjectionMatrix;

private:
    bool m_usable = false;
};
