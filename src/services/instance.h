#pragma once

// Instance number that the run guard gave this process: 0 for the first
// instance key, 1 for the second. Set once by main before the main window is
// built; read afterwards from any thread.
extern int instanceIndex;
