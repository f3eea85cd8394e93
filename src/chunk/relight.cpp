/*
 * Computes block and sky light for an intermediate chunk and its 3 x 3 neighbourhood with a
 * breadth-first flood fill. relight seeds the queue from each light source and from each column's
 * sky height, then drains it with spread. spread steps across the six faces and uses setLight,
 * which only ever raises a value. The light arrays are shared with the neighbours and are written
 * in place. The file also provides light and block reads, height helpers, and a 27-block
 * neighbourhood gather for the output handlers.
 */
#include "chunk/relight.h"

#include "chunk/blocktags.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstring>

namespace Relight {

namespace {

// setLight clamps every level to this value, and relight uses it for full sky.
constexpr int kMaxLevel = 15;

int floorDiv16(int v)
{
    return v >> 4; // arithmetic shift: floor for negative values too
}

// The chunk that holds relative column (x, z), or null (outside the grid or
// not loaded). The centre is the chunk itself when its own slot is empty.
template <typename C>
C* chunkAt(C* centre, int x, int z)
{
    // Outside -16 to 31 there is no chunk of the grid. For example, x -3 and z 20 give column
    // indices -1 and 1, which is slot 2.
    if (x < -16 || x > 31 || z < -16 || z > 31)
        return nullptr;
    const int index = (floorDiv16(x) + 1) * 3 + (floorDiv16(z) + 1);
    if (index == 4)
        return centre->neighbours[4] ? centre->neighbours[4] : centre;
    return centre->neighbours[index];
}

int sectionRecord(int y)
{
    // Negative heights wrap into the top records: y -1 maps to record 255, so y and y + 4096 share
    // a record.
    return floorDiv16(y) & 0xFF;
}

int lightIndex(int x, int z, int y)
{
    // Light is ordered y, then x, then z; palette indices (blockAt, relight) are ordered x, then
    // z, then y.
    return (y & 15) * 256 + (x & 15) * 16 + (z & 15);
}

// The block at relative (x, z, y), or false when it is not known.
bool blockAt(const ChunkInternal* centre, int x, int z, int y, InternalBlock* out)
{
    const ChunkInternal* c = chunkAt(centre, x, z);
    if (!c)
        return false;
    const ChunkInternal::Section& s = c->sections[sectionRecord(y)];
    if (s.palette.isEmpty() || !s.lowIndex)
        return false;
    const int i = (x & 15) * 256 + (z & 15) * 16 + (y & 15);
    // highIndex, when present, adds the bits above 8 of the palette index.
    const int index = s.lowIndex[i] + (s.highIndex ? 256 * s.highIndex[i] : 0);
    if (index >= s.palette.size())
        return false;
    *out = s.palette.at(index);
    return true;
}

} // namespace

bool setLight(ChunkInternal* chunk, int x, int z, int y, int level, bool sky)
{
    ChunkInternal* c = chunkAt(chunk, x, z);
    // Nodes store y as qint16, so heights outside its range are refused.
    if (!c || y < -32768 || y > 32767)
        return false;
    level = std::min(std::max(level, 0), kMaxLevel);
    ChunkInternal::Section& s = c->sections[sectionRecord(y)];
    std::unique_ptr<quint8[]>& array = sky ? s.skyLight : s.blockLight;
    const int i = lightIndex(x, z, y);
    // An equal or higher stored value returns false, and spread uses that false to stop requeueing
    // a position.
    if (array && array[i] >= level)
        return false;
    if (!array) {
        // Level 0 never allocates an array, since a missing array already reads as 0.
        if (level == 0)
            return false;
        // The () zero-fills the new array, so the other blocks of the section read as no light.
        array.reset(new quint8[ChunkInternal::kSectionBlocks]());
    }
    array[i] = quint8(level);
    return true;
}

quint8 lightAt(const ChunkInternal* chunk, int x, int z, int y, bool sky)
{
    const ChunkInternal* c = chunkAt(chunk, x, z);
    if (!c)
        return 0;
    const ChunkInternal::Section& s = c->sections[sectionRecord(y)];
    const std::unique_ptr<quint8[]>& array = sky ? s.skyLight : s.blockLight;
    return array ? array[lightIndex(x, z, y)] : 0;
}

quint8 lightByteAt(const ChunkInternal* chunk, int x, int z, int y)
{
    InternalBlock block = 0;
    return blockAt(chunk, x, z, y, &block) ? BlockTags::lightByte(block) : 0;
}

void spread(ChunkInternal* chunk, LightQueue& queue, bool sky)
{
    bool firstUpward = sky; // a sky run never steps up from its first node
    while (!queue.empty()) {
        const LightNode node = queue.front();
        queue.pop_front();
        // A node at level 1 would give its neighbours 0, so it spreads nothing.
        if (node.level <= 1)
            continue;
        const quint8 source = node.lightByte;
        // A block with light byte 63 is opaque, so light that reaches it goes no further.
        if (source == 63)
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            for (int dir = -1; dir <= 1; dir += 2) {
                // Axis 0 with dir 1 is the step up. Only the first upward step of this call is
                // skipped, and relight calls spread once per seed, so that step is always the sky
                // seed's own.
                if (axis == 0 && dir == 1 && firstUpward) {
                    firstUpward = false;
                    continue;
                }
                // Faces of 1-62: bit 2a towards +axis, 2a + 1 towards -axis.
                const int leaveBit = dir > 0 ? 2 * axis : 2 * axis + 1;
                const int enterBit = dir > 0 ? 2 * axis + 1 : 2 * axis;
                // A set bit for the face the light leaves through blocks the step.
                if (source >= 1 && source <= 62 && (source >> leaveBit & 1))
                    continue;
                const int tx = node.x + (axis == 1 ? dir : 0);
                const int tz = node.z + (axis == 2 ? dir : 0);
                const int ty = node.y + (axis == 0 ? dir : 0);
                if (ty < -32768 || ty > 32767)
                    continue;
                // Sky light goes sideways only into columns whose sky height is above the node.
                // Columns open at that height already get full light from relight.
                if (sky && axis != 0) {
                    const ChunkInternal* target = chunkAt(chunk, tx, tz);
                    if (!target || target->skyHeights[(tx & 15) * 16 + (tz & 15)] <= node.y)
                        continue;
                }
                const quint8 t = lightByteAt(chunk, tx, tz, ty);
                // Both top bits set marks an opaque source, which light cannot enter.
                if ((t & 0xC0) == 0xC0 || t == 63)
                    continue;
                if (t >= 1 && t <= 62 && (t >> enterBit & 1))
                    continue;
                const int level = node.level - 1;
                // Only a raised value is queued, so each position re-enters the queue only when
                // its light grows. The new node carries the target's own light byte.
                if (setLight(chunk, tx, tz, ty, level, sky))
                    queue.push_back(LightNode{qint8(tx), qint8(tz), qint16(ty), quint8(level), t});
            }
        }
    }
}

void relight(ChunkInternal* chunk)
{
    if (!chunk)
        return;
    LightQueue queue;

    // Block light from the sources of every section that has one.
    for (int record = 0; record < ChunkInternal::kSectionCount; ++record) {
        const ChunkInternal::Section& s = chunk->sections[record];
        if (s.palette.isEmpty() || !s.lowIndex)
            continue;
        // Sections with no emitting palette entry are skipped before the 4096-block walk.
        const bool hasSource = std::any_of(s.palette.cbegin(), s.palette.cend(), [](InternalBlock b) {
            return BlockTags::emitsLight(BlockTags::lightByte(b));
        });
        if (!hasSource)
            continue;
        // The record is read as a signed byte: record 255 gives section -1, base height -16.
        const int sectionY = qint8(quint8(record)) * 16;
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                for (int y = 0; y < 16; ++y) {
                    const int i = x * 256 + z * 16 + y;
                    const int index = s.lowIndex[i] + (s.highIndex ? 256 * s.highIndex[i] : 0);
                    if (index >= s.palette.size())
                        continue;
                    const quint8 light = BlockTags::lightByte(s.palette.at(index));
                    if (!BlockTags::emitsLight(light))
                        continue;
                    // The level is the low six bits, capped at 15; for example, a low-bit value of
                    // 20 gives level 15.
                    const int level = std::min(light & 0x3F, kMaxLevel);
                    if (level == 0)
                        continue;
                    // The queue is drained after each source, so it never holds more than one
                    // source's fill.
                    if (setLight(chunk, x, z, sectionY + y, level, false)) {
                        queue.push_back(LightNode{qint8(x), qint8(z), qint16(sectionY + y), quint8(level), light});
                        spread(chunk, queue, false);
                    }
                }
            }
        }
    }

    // Sky light: full light from each column's sky height up, flooded
    // sideways where a neighbouring column opens higher up.
    const int skyTop = (floorDiv16(chunk->topY) + 1) * 16 - 1;
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            const int h = chunk->skyHeights[x * 16 + z];
            // m is the highest sky height among the column and its four side neighbours. For
            // example, with own height 64 and a neighbour at 70, heights 64-70 are seeded and
            // flooded, so light flows sideways under the neighbour's cover.
            int m = h;
            static const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& step : steps) {
                const int nx = x + step[0];
                const int nz = z + step[1];
                if (const ChunkInternal* c = chunkAt(chunk, nx, nz))
                    m = std::max<int>(m, c->skyHeights[(nx & 15) * 16 + (nz & 15)]);
            }
            for (int y = h; y <= m; ++y) {
                setLight(chunk, x, z, y, kMaxLevel, true);
                // The seed's light byte 0 treats its own block as transparent for the faces it
                // leaves through.
                queue.push_back(LightNode{qint8(x), qint8(z), qint16(y), quint8(kMaxLevel), 0});
                spread(chunk, queue, true);
            }
            // Above m no side neighbour is covered, so these heights are only set to 15, up to the
            // top of topY's section (topY 70 gives 79).
            for (int y = m; y <= skyTop; ++y)
                setLight(chunk, x, z, y, kMaxLevel, true);
        }
    }
}

void fillHeights(ChunkInternal* chunk, qint16 value)
{
    std::fill(std::begin(chunk->skyHeights), std::end(chunk->skyHeights), value);
    std::fill(std::begin(chunk->mapHeights), std::end(chunk->mapHeights), value);
    chunk->topY = value;
}

void compareNorthHeights(const ChunkInternal* chunk, quint8* out)
{
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            const qint16 own = chunk->mapHeights[x * 16 + z];
            const ChunkInternal* north = chunkAt(chunk, x, z - 1);
            quint8 result = 0;
            if (north) {
                // For z 0, chunkAt is asked for z -1, which is the neighbour at dz -1, and (z - 1)
                // & 15 reads its row 15.
                const qint16 other = north->mapHeights[x * 16 + ((z - 1) & 15)];
                result = other > own ? 1 : other < own ? 2 : 0;
            }
            out[x * 16 + z] = result;
        }
    }
}

void gatherNeighbourhood(const ChunkInternal* chunk, InternalBlock* out, int x, int z, int y, quint32 positions)
{
    std::memset(out, 0, 27 * sizeof(InternalBlock));
    if (x < 0 || x > 15 || z < 0 || z > 15 || y < -1024 || y > 1023)
        return;
    // left &= left - 1 clears the lowest set bit, so the loop visits each requested position once.
    for (quint32 left = positions & kAllNeighbours; left != 0; left &= left - 1) {
        const int at = int(qCountTrailingZeroBits(left));
        // For example, bit 13 gives dx, dz and dy all 0, the centre block; bit 0 gives -1, -1, -1.
        const int dx = at / 9 - 1, dz = at / 3 % 3 - 1, dy = at % 3 - 1;
        // Only the step below -1024 is refused; a neighbour at 1024 above y 1023 is still read.
        if (y + dy < -1024)
            continue;
        InternalBlock block = 0;
        if (blockAt(chunk, x + dx, z + dz, y + dy, &block))
            out[at] = block;
    }
}

} // namespace Relight
