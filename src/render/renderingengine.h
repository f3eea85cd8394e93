#pragma once

#include <QImage>
#include <QObject>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObjectFormat>
#include <QSurfaceFormat>
#include <QThread>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLTexture;
class Scene;

// Draws scenes of block meshes into small images without a window.
//
// Threads: built on the GUI thread (the off-screen surface must be made
// there and stays there); the engine then moves itself to a thread of its
// own, where every OpenGL call runs. Callers invoke the slots "init" and
// "render" by name and wait for initFinished / renderFinished in a local
// event loop. A request owns the engine from setScene until it has read
// image(); callers serialise their requests.
//
// Without an OpenGL context (no display, no driver) init still emits
// initFinished, and each render emits renderFinished with a null image.
//
// The destructor must run on the thread that built the engine: it destroys
// every GL object on the engine's thread (blocking), then stops the thread.
class RenderingEngine : public QObject, protected QOpenGLExtraFunctions
{
    Q_OBJECT
public:
    RenderingEngine(int width, int height);
    ~RenderingEngine() override;

    // Plain stores read by the next render.
    void setSize(int width, int height);
    void setScene(Scene* scene);
    // The last rendered frame (Format_ARGB32, straight alpha); null when
    // nothing could be drawn.
    QImage image() const;
    // Destroys the scene's GL objects on the engine's thread and waits; call
    // before deleting a scene that has been rendered.
    void releaseScene(Scene* scene);
    // Makes the atlas texture from the image unless it exists (engine thread).
    void setAtlas(const QImage& atlas);
    bool hasContext() const { return m_context != nullptr; }

public slots:
    // Sets up the context and the atlas of the loaded resource pack; on an
    // engine that has a context it only takes the atlas of the pack loaded
    // now (after the pack was reloaded).
    void init();
    void render();

signals:
    void initFinished();
    void renderFinished();

private:
    void shutdown();
    void createFramebuffer();
    // Drops the atlas texture and makes one from the loaded pack's atlas
    // (a transparent cell without a pack). The context is current.
    void loadPackAtlas();

    QSurfaceFormat m_surfaceFormat;
    QOpenGLFramebufferObjectFormat m_framebufferFormat;
    QOffscreenSurface* m_surface = nullptr;        // owned, lives on the creating thread
    QOpenGLContext* m_context = nullptr;           // owned, engine thread
    QOpenGLFramebufferObject* m_framebuffer = nullptr; // owned, engine thread
    int m_width;
    int m_height;
    QThread m_thread;
    QOpenGLTexture* m_atlasTexture = nullptr;      // owned, engine thread
    bool m_atlasCreated = false;
    Scene* m_scene = nullptr;                      // not owned
    QImage m_result;
    QThread* m_ownerThread = nullptr;
};
