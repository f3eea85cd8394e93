#pragma once

#include <functional>

class MainWindow;

// Called once the event loop runs, with the shown main window.
using StartedHook = std::function<void(MainWindow* window)>;

// The whole life of the program: the run guard (at most two instances of one
// user; with both keys held it returns 0 before any application object
// exists; when no key could be tried it says why on stderr, and in a
// message box where there is a screen, and returns 1), the
// application object and style, the process-wide services, the meta types,
// the fonts, the main window and the event loop. Returns what the event loop
// returned. `argv` is read as QApplication reads it; "--quit-after-start"
// ends the loop as soon as it has started (after `started`). An option it
// does not know is logged as a warning and ignored.
//
// Environment: VXL_INSTANCE_KEY_BASE replaces the keys' common beginning
// ("VXL_Instance_Key_", followed by 1 or 2), so that test runs never meet a
// real instance or each other. The keys' lock files lie in the user's
// runtime folder (SingleInstanceGuard::lockFolder).
//
// Call once per process, from the main thread.
int runApplication(int& argc, char** argv, const StartedHook& started = {});

// The steps of the start-up between the services and the main window: the
// meta types and Lua converters, the program's own block database and
// converter scripts installed into the working directory, the fonts, and the
// map's water tint. Part of runApplication; tests that build the window
// themselves call it once the application object and settings exist.
void prepareProgramData();
