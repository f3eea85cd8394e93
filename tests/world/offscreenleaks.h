#pragma once

// Qt's offscreen platform plugin never frees its screen objects, so every test
// process that builds a QApplication on it reports them at exit in the
// AddressSanitizer build. Full stacks on allocation let the suppression name
// the plugin, so only other leaks are reported. Include from one source file
// of a test executable only.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
#endif
