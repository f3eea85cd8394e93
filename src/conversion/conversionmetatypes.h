#pragma once

// Registers the conversion engine's types that cross threads in queued
// signals and queued calls by name: "ErrorStatus", "Area",
// "AreaDelegator2" and "AreaDelegator*" (the same pointer type; a queued
// "processArea" names it "AreaDelegator*"), "QVector<Chunk*>".
// main and every test main that runs the area pipeline call it. Safe to call
// more than once, from any thread.
void registerConversionEngineMetaTypes();
