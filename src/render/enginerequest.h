#pragma once

// The engine part of one render request: setScene, setSize, render and
// image() run as one call on the engine's thread. From another thread the
// caller blocks in that call (a blocking queued call, no local event loop,
// so nothing else runs on the caller's thread meanwhile and no event can ask
// for a second render while the caller holds its generator's lock). On the
// engine's thread it runs directly. The engine's thread runs one call at a
// time, so requests of different generators never interleave on it.
//
// Code running on the engine's thread must not wait for a lock that a
// caller may hold while it waits for that thread: the generators draw such
// requests through a scene of their own, without their lock, and the block
// database's caching calls (iconIndex, a render-only convert) are not made
// there.

#include <QImage>

class RenderingEngine;
class Scene;

namespace EngineRequest {

// Whether the calling thread is the engine's own.
bool onEngineThread(const RenderingEngine* engine);

// Draws `scene` at width x height and returns the frame (Format_ARGB32,
// null when the engine cannot draw). The scene must not change until this
// returns.
QImage render(RenderingEngine* engine, Scene* scene, int width, int height);

} // namespace EngineRequest
