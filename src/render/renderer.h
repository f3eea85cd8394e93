#pragma once

class Mesh;

// How one mesh is drawn. Called on the rendering engine's thread with its
// context current.
class Renderer
{
public:
    virtual ~Renderer() = default;
    // Binds the mesh's vertex array and draws its triangles.
    virtual void draw(Mesh* mesh);
};
