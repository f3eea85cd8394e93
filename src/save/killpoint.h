#pragma once

#include <QString>

#include <functional>

// Named places in the save paths where a test may have the process killed,
// to check that a save cut short at any step leaves a complete world, or
// watch the step pass, or make it fail.
//
// killPoint(step) kills nothing unless the environment variable VXL_KILL_AT
// names the step: "<step>" kills at its first pass, "<step>:<n>" at the n-th
// (counted per step since the process started). The kill is SIGKILL, so
// nothing of the process runs after it. Any thread. `path` is what the step
// acts on. Returns the error number the test's hook gives the step (0: none),
// with which these steps fail as their system call would: "lock-take" (the
// flock), "stage-link" (a second name), "tidy-rename" (a journal's finishing
// rename), "folder-exchange", and replaceFolder's "replace-aside",
// "replace-rename-in", "replace-discard" and "replace-remove".
int killPoint(const char* step, const QString& path = QString());

// Called at every pass of every step, on the thread that passes, before any
// kill; what it returns is killPoint's result. Set it while no save runs;
// {} resets it.
using KillPointHook = std::function<int(const char* step, const QString& path)>;
void setKillPointHookForTesting(const KillPointHook& hook);
