#pragma once

// The process's resident memory, as the conversion statistics show it.

class RamUsage
{
public:
    // Resident set size in MiB (VmRSS of /proc/self/status, in kB, shifted
    // right by 10). False, with `megabytes` untouched, when it cannot be read.
    static bool query(int* megabytes);
};
