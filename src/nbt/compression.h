#pragma once

// Whole-buffer zlib/gzip helpers. Reentrant, no state; an empty result
// means failure.

#include <QByteArray>

// Inflates one zlib- or gzip-wrapped stream (the wrapping is detected from
// its header). Bytes after the end of the first stream are ignored. Input of
// 4 bytes or fewer logs a warning; damaged or truncated streams give an empty
// result, never the part that could be inflated.
QByteArray gUncompress(const QByteArray& data);

// Compresses into the gzip file format: a fixed 10-byte header
// (1F 8B 08 00, mtime 0, xfl 0, OS 0B), the raw deflate stream at zlib's
// default level, and the trailer CRC-32 and input size, both little-endian.
// Empty input gives a valid gzip stream of nothing.
QByteArray gCompress(const QByteArray& data);
