#pragma once

#include <cstdint>

// Decoder of framed LZX streams (layout in world/lzxformat.h).
//
// Decodes a whole stream in one call; keeps no state between calls. Outside
// bytes are untrusted: every read is bounds-checked, output never goes past
// the given capacity, and a damaged stream makes the call fail (it never loops
// without consuming input or producing output). Thread-safe (no shared state).
class LzxDecoder
{
public:
    // Sum of the output sizes the frame headers declare, or -1 when the
    // framing itself is damaged (a frame running past the end of the input, an
    // output size above 32,768).
    static int64_t declaredSize(const uint8_t* source, int64_t sourceSize);

    // Decodes the stream into destination (room for `capacity` bytes).
    // Returns the number of bytes written, or -1 when the stream is damaged,
    // truncated, uses a feature this decoder lacks (E8 call translation), or
    // needs more room than `capacity`. On failure the destination may hold
    // partial output, never more than `capacity` bytes.
    static int64_t decode(const uint8_t* source, int64_t sourceSize, uint8_t* destination,
                          int64_t capacity);
};
