#pragma once

// The 64-bit `tags` value of a BlockState, as the block database fills it.
//
// Bytes 0 to 5: neighbour-rule codes; a code with its top bit set (128 +
//   modifier index) names a rule that depends on the neighbouring blocks.
// Byte 6, light and opacity; its top two bits say what the low six hold:
//   01 (64 + n): the block diffuses sky light by n;
//   1x (128 + n, + 64 when opaque on all six faces): it emits light n;
//   00: the mask of its opaque faces, N 32, S 16, W 8, E 4, D 2, U 1.
// Byte 7, flags: solid 1, liquid 2, has a "waterlogged" state on Java 4,
//   leaves 8, always waterlogged 16 (bit 60 of the whole value), log 32
//   (what leaves count their distance from), no "waterlogged" state on
//   Java 64 (a database without these two marks leaves both clear).

#include <QtGlobal>

namespace BlockTags {

enum Face : quint8 {
    FACE_UP = 1,
    FACE_DOWN = 2,
    FACE_EAST = 4,
    FACE_WEST = 8,
    FACE_SOUTH = 16,
    FACE_NORTH = 32,
    FACE_ALL = 63,
};

enum Flag : quint8 {
    FLAG_SOLID = 1,
    FLAG_LIQUID = 2,
    FLAG_WATERLOGGABLE = 4,
    FLAG_LEAVES = 8,
    FLAG_WATERLOGGED = 16,
    FLAG_LOG = 32,
    FLAG_DRY = 64,
};

constexpr quint8 byteAt(quint64 tags, int index)
{
    return quint8(tags >> (8 * index));
}

// The neighbour-rule code in byte 0..5, or 0 when that byte names no rule.
constexpr quint8 neighbourRule(quint64 tags, int index)
{
    return (byteAt(tags, index) & 0x80) ? byteAt(tags, index) : quint8(0);
}

constexpr bool hasNeighbourRules(quint64 tags)
{
    return (tags & 0x0000808080808080ull) != 0;
}

constexpr quint8 lightByte(quint64 tags)
{
    return byteAt(tags, 6);
}

constexpr quint8 flags(quint64 tags)
{
    return byteAt(tags, 7);
}

// Bit 60: the block has a waterlogged property.
constexpr bool isAlwaysWaterlogged(quint64 tags)
{
    return (tags >> 60) & 1;
}

// Light byte meaning (see above).
constexpr bool diffusesSkyLight(quint8 light)
{
    return (light & 0xC0) == 0x40;
}

constexpr bool emitsLight(quint8 light)
{
    return (light & 0x80) != 0;
}

// Light level emitted (0 when the block emits none).
constexpr int emission(quint8 light)
{
    return emitsLight(light) ? (light & 0x0F) : 0;
}

// The faces that block light, as a mask of Face values.
constexpr quint8 opaqueFaces(quint8 light)
{
    if ((light & 0xC0) == 0)
        return light & FACE_ALL;
    return (light & 0xC0) == 0xC0 ? quint8(FACE_ALL) : quint8(0);
}

// Bit `n` of the packed tags.
constexpr bool bitAt(quint64 tags, int n)
{
    return (tags >> n) & 1;
}

// Whether a block of these tags raises its column's height: a liquid (bit
// 57), an opaque light source (light byte top bits 54 and 55 both set), or,
// when the light byte holds opaque faces (54 and 55 clear), a block closed
// upwards or downwards (48, 49).
constexpr bool raisesHeight(quint64 tags)
{
    const bool b54 = bitAt(tags, 54);
    const bool b55 = bitAt(tags, 55);
    return bitAt(tags, 57) || (b54 && b55) || (!b54 && !b55 && (bitAt(tags, 48) || bitAt(tags, 49)));
}

} // namespace BlockTags
