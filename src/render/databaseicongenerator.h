#pragma once

#include "conversion/blockrenderers.h"
#include "render/blockiconscene.h"
#include "render/reusedscene.h"

#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <memory>

class RenderingEngine;

// Draws the 32 x 32 icon of one block database entry (a block, or an item
// of any other category) through the block database's rendering engine;
// items whose model is a flat generated sprite are cut out of the pack's
// texture atlas instead.
//
// Threads: any thread may ask. The mutex (not recursive) holds the scene for
// one request, whose engine part runs as one blocking call on the engine's
// thread (see EngineRequest); a request on the engine's thread uses a scene
// of its own, without the mutex.
class DatabaseIconGenerator : public QObject, public BlockIconRenderer
{
public:
    static constexpr int size = 32;

    DatabaseIconGenerator();
    ~DatabaseIconGenerator() override;

    // The icon of the entry of `category` found by id, meta (block states in
    // "blocks") and variant at any version in the tables of the edition's
    // family (editions 2, 3 and 4 share the console tables). A null pixmap
    // when there is no such table or entry, no blockstate file for the
    // block, nothing to draw, or no engine.
    QPixmap generateIcon(int edition, const QString& category, const QByteArray& id, const QByteArray& meta,
                         quint8 variant);

    bool available() const override;
    QPixmap renderIcon(int edition, const QString& category, const QString& id, const QString& meta,
                       quint8 variant) override;

private:
    ReusedScene m_scene; // of BlockIconScene
};
