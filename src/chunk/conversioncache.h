#pragma once

// The per-section memory of the output handlers: what an input block (by its
// cacheKey, which the input chunk class numbers) converted to, and where that
// state sits in the output section's palette once it was placed.
//
// Cache keys are only unique inside one input section (palette positions),
// and every input section feeds exactly one output section, so each output
// section keeps its own cache.
//
// Ownership: `state` is either the conversion table's (never freed here) or
// `owned`'s, when the handler had to change a copy (an added or flipped
// waterlogged property).

#include "chunk/blockstate.h"

#include <QHash>
#include <QSharedPointer>

struct ConvertedState
{
    const BlockState* state = nullptr;
    quint16 index = 0xFFFF; // palette position; all ones until placed
    QSharedPointer<BlockState> owned;
};

using ConversionCache = QHash<qint32, ConvertedState>;
