#pragma once

#include <cmath>

// The nearest integer, halves rounded towards plus infinity for negative
// values too: 12.5 -> 13, -12.5 -> -12 (std::round would give -13),
// -12.6 -> -13. Callers keep the value within the int range.
inline int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}
