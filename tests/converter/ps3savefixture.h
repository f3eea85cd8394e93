#pragma once

// A finished conversion to PlayStation 3, ready to be saved: a converter
// workspace in save mode over a small Java Edition folder, whose output
// world holds level.dat and one chunk and finished at 2024-01-31 23:59:59.

#include "convertedworldfixture.h"

class Ps3SaveFixture : public ConvertedWorldFixture
{
public:
    // REQUIRES: setupWorkingDirectory() has run.
    Ps3SaveFixture() : ConvertedWorldFixture(3)
    {
        ready = ready && output() && output()->hasFile("r.0.0.mcr");
    }
};
