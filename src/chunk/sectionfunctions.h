#pragma once

// Small section arithmetic shared by every family of chunk-format handlers.

#include <QtGlobal>

// v / 16 rounded towards minus infinity: the section of a block height
// (-1 gives -1, -16 gives -1, -17 gives -2).
constexpr int floorDiv16(int v)
{
    return v >= 0 ? v / 16 : -((-v + 15) / 16);
}

// The position inside the section, always 0..15.
constexpr int floorMod16(int v)
{
    return v - floorDiv16(v) * 16;
}

static_assert(floorDiv16(-1) == -1 && floorMod16(-1) == 15, "sections round down");
static_assert(floorDiv16(16) == 1 && floorMod16(16) == 0, "sections round down");
static_assert(floorDiv16(-17) == -2 && floorMod16(-17) == 15, "sections round down");

// v / 32 rounded towards minus infinity: the region of a chunk coordinate
// (-1 gives -1, -32 gives -1, -33 gives -2). Defined for every int.
constexpr int floorDiv32(int v)
{
    return v >= 0 ? v / 32 : -1 - (-(v + 1)) / 32;
}

// The position inside the region, always 0..31.
constexpr int floorMod32(int v)
{
    return int(qint64(v) - qint64(floorDiv32(v)) * 32);
}

static_assert(floorDiv32(-1) == -1 && floorMod32(-1) == 31, "regions round down");
static_assert(floorDiv32(32) == 1 && floorMod32(32) == 0, "regions round down");
static_assert(floorDiv32(-33) == -2 && floorMod32(-33) == 31, "regions round down");
static_assert(floorDiv32(-32) == -1 && floorMod32(-32) == 0, "regions round down");

// Grass, foliage and water tints (ARGB) of a biome that has none of its own.
constexpr quint32 kDefaultGrassTint = 0xFF91BD59;
constexpr quint32 kDefaultFoliageTint = 0xFF77AB2F;
constexpr quint32 kDefaultWaterTint = 0xFF3F76E4;
