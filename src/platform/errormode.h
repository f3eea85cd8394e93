#pragma once

// Keeps the operating system from showing its own critical-error dialogs
// (a missing disk, a failed read) over the program: such failures reach the
// program as ordinary I/O errors instead. Linux shows no such dialogs, so
// this does nothing here. Call once, from the main thread, at start.
void suppressCriticalErrorDialogs();
