#include "render/renderingengine.h"

#include "render/resourcepack.h"
#include "render/resourcepackmanager.h"
#include "render/scene.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLTexture>

RenderingEngine::RenderingEngine(int width, int height)
    : m_width(width)
    , m_height(height)
{
    m_surfaceFormat.setMajorVersion(3);
    m_surfaceFormat.setMinorVersion(3);
    m_surfaceFormat.setProfile(QSurfaceFormat::CoreProfile);
    m_surface = new QOffscreenSurface();
    m_surface->setFormat(m_surfaceFormat);
    m_surface->create();
    m_ownerThread = QThread::currentThread();
    m_thread.setObjectName(QStringLiteral("RenderingEngine"));
    moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
}

RenderingEngine::~RenderingEngine()
{
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(this, [this] { shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    delete m_surface;
}

void RenderingEngine::shutdown()
{
    if (m_context) {
        m_context->makeCurrent(m_surface);
        delete m_atlasTexture;
        m_atlasTexture = nullptr;
        m_atlasCreated = false;
        delete m_framebuffer;
        m_framebuffer = nullptr;
        m_context->doneCurrent();
        delete m_context;
        m_context = nullptr;
    }
    // The object is deleted on its owner's thread once this thread has ended.
    moveToThread(m_ownerThread);
}

void RenderingEngine::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void RenderingEngine::setScene(Scene* scene)
{
    m_scene = scene;
}

QImage RenderingEngine::image() const
{
    if (m_result.isNull())
        return QImage();
    return m_result.convertToFormat(QImage::Format_ARGB32);
}

void RenderingEngine::releaseScene(Scene* scene)
{
    if (!scene)
        return;
    auto release = [this, scene] {
        if (m_context && m_context->makeCurrent(m_surface))
            scene->destroyGLObjects();
        if (m_scene == scene)
            m_scene = nullptr;
    };
    if (QThread::currentThread() == thread())
        release();
    else if (m_thread.isRunning())
        QMetaObject::invokeMethod(this, release, Qt::BlockingQueuedConnection);
}

void RenderingEngine::createFramebuffer()
{
    m_framebuffer = new QOpenGLFramebufferObject(m_width, m_height, m_framebufferFormat);
    m_framebuffer->bind();
}

void RenderingEngine::init()
{
    if (m_context) {
        // Initialised before: the pack may have been loaded again since, and
        // every mesh built from now on takes its cells from the new atlas.
        if (m_context->makeCurrent(m_surface))
            loadPackAtlas();
        emit initFinished();
        return;
    }
    auto* context = new QOpenGLContext();
    context->setFormat(m_surfaceFormat);
    if (!context->create() || !context->isValid() || !m_surface->isValid()
        || !context->makeCurrent(m_surface)) {
        // No context: the engine stays unable to render (null images), and
        // whoever waits for start-up goes on.
        delete context;
        emit initFinished();
        return;
    }
    m_context = context;
    initializeOpenGLFunctions();

    m_framebufferFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    m_framebufferFormat.setTextureTarget(GL_TEXTURE_2D);
    if (m_width > 0 && m_height > 0)
        createFramebuffer();

    glViewport(0, 0, m_width, m_height);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Mesh faces list their corners clockwise as seen from outside.
    glFrontFace(GL_CW);
    glEnable(GL_BLEND);
    // Premultiplied colour in the framebuffer, which is what toImage() reads.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    loadPackAtlas();
    emit initFinished();
}

void RenderingEngine::loadPackAtlas()
{
    if (m_atlasTexture)
        m_atlasTexture->release();
    delete m_atlasTexture;
    m_atlasTexture = nullptr;
    m_atlasCreated = false;
    const ResourcePack* pack = ResourcePackManager::instance()->pack();
    setAtlas(pack ? pack->atlas.copy() : QImage());
}

void RenderingEngine::setAtlas(const QImage& atlas)
{
    if (m_atlasCreated || !m_context)
        return;
    QImage image = atlas;
    if (image.isNull()) {
        // No pack: one transparent cell, so sampling stays defined.
        image = QImage(16, 16, QImage::Format_RGBA8888);
        image.fill(Qt::transparent);
    }
    m_atlasTexture = new QOpenGLTexture(image, QOpenGLTexture::GenerateMipMaps);
    m_atlasTexture->setMinificationFilter(QOpenGLTexture::Nearest);
    m_atlasTexture->setMagnificationFilter(QOpenGLTexture::Nearest);
    glActiveTexture(GL_TEXTURE0);
    m_atlasTexture->bind();
    m_atlasCreated = true;
}

void RenderingEngine::render()
{
    if (!m_context || m_width <= 0 || m_height <= 0 || !m_context->makeCurrent(m_surface)) {
        m_result = QImage();
        emit renderFinished();
        return;
    }
    if (!m_framebuffer || m_framebuffer->size() != QSize(m_width, m_height)) {
        if (m_atlasTexture)
            m_atlasTexture->release();
        if (m_framebuffer) {
            m_framebuffer->release();
            delete m_framebuffer;
            m_framebuffer = nullptr;
        }
        createFramebuffer();
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        if (m_atlasTexture)
            m_atlasTexture->bind();
        glViewport(0, 0, m_width, m_height);
    }
    if (m_scene) {
        m_scene->uploadMeshes();
        m_scene->draw();
        m_scene->releaseMeshes();
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    m_result = m_framebuffer->toImage();
    emit renderFinished();
}
