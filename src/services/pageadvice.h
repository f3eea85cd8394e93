#pragma once

#include <QtGlobal>

// Advice to the kernel about buffers of many megabytes that are about to be
// filled (region files and the like). Advice only: a kernel that refuses it
// is harmless, and elsewhere these do nothing.

// Asks the kernel to back the buffer with huge pages where it can.
void adviseHugePages(char* data, qint64 size);

// Maps the whole pages of a new buffer at once before it is filled: faulting
// in a region file's worth of small pages one by one costs more than reading
// the file.
void mapPages(char* data, qint64 size);

// Both: a new buffer (one of its own mapping) that is about to be filled.
void prepareFreshBuffer(char* data, qint64 size);
