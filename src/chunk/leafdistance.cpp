#include "chunk/leafdistance.h"

#include "chunk/blocktags.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace {

constexpr int kReach = 6;                 // the farthest a log is seen from
constexpr int kSpan = 16 + 2 * kReach;    // one axis of the region searched
constexpr quint8 kFar = 7;

enum Kind : quint8 { OTHER, LEAVES, LOG };

int regionIndex(int x, int z, int y)
{
    return (x * kSpan + z) * kSpan + y;
}

} // namespace

int LeafDistances::distance(int x, int z, int y)
{
    if (x < 0 || x > 15 || z < 0 || z > 15)
        return kFar;
    const int sectionY = y >> 4;
    auto it = m_sections.find(sectionY);
    if (it == m_sections.end()) {
        QVector<quint8> distances;
        compute(sectionY, &distances);
        it = m_sections.insert(sectionY, distances);
    }
    return it.value().at(x * 256 + z * 16 + (y & 15));
}

void LeafDistances::compute(int sectionY, QVector<quint8>* out) const
{
    // The section and every block within reach of it: logs are the sources
    // of a breadth-first walk through leaves.
    const int baseY = sectionY * 16 - kReach;
    std::vector<quint8> kind(kSpan * kSpan * kSpan, OTHER);
    std::vector<quint8> dist(kind.size(), kFar);
    std::vector<int> queue;
    // Section by section of the chunks around: one lookup per section, then
    // the blocks of its part of the region straight from its arrays.
    const ChunkInternal* self = m_chunk->neighbours[4] ? m_chunk->neighbours[4] : m_chunk;
    bool anyLeaves = false;
    for (int cx = -1; cx <= 1; ++cx) {
        for (int cz = -1; cz <= 1; ++cz) {
            const ChunkInternal* c = (cx == 0 && cz == 0) ? self : m_chunk->neighbours[(cx + 1) * 3 + (cz + 1)];
            // Region columns this chunk covers (region x = chunk-relative x + kReach).
            const int x0 = std::max(0, cx * 16 + kReach), x1 = std::min(kSpan, cx * 16 + 16 + kReach);
            const int z0 = std::max(0, cz * 16 + kReach), z1 = std::min(kSpan, cz * 16 + 16 + kReach);
            if (x0 >= x1 || z0 >= z1)
                continue;
            if (!c) {
                // A chunk the conversion does not have: a log may stand
                // anywhere in it, so no leaf is counted out of reach (and
                // left to decay) through it.
                for (int x = x0; x < x1; ++x) {
                    for (int z = z0; z < z1; ++z) {
                        for (int y = 0; y < kSpan; ++y) {
                            const int r = regionIndex(x, z, y);
                            kind[r] = LOG;
                            dist[r] = 0;
                            queue.push_back(r);
                        }
                    }
                }
                continue;
            }
            for (int sy = sectionY - 1; sy <= sectionY + 1; ++sy) {
                const ChunkInternal::Section& s = c->sections[sy & 0xFF];
                if (s.palette.isEmpty() || !s.lowIndex)
                    continue;
                // Palette entries that matter; none: nothing to copy.
                QVarLengthArray<quint8, 64> kinds(s.palette.size());
                bool any = false;
                for (int p = 0; p < s.palette.size(); ++p) {
                    const quint8 flags = BlockTags::flags(s.palette.at(p));
                    kinds[p] = (flags & BlockTags::FLAG_LOG) ? LOG : (flags & BlockTags::FLAG_LEAVES) ? LEAVES : OTHER;
                    any = any || kinds[p] != OTHER;
                }
                if (!any)
                    continue;
                const int y0 = std::max(0, sy * 16 - baseY), y1 = std::min(kSpan, sy * 16 + 16 - baseY);
                for (int x = x0; x < x1; ++x) {
                    for (int z = z0; z < z1; ++z) {
                        const int column = ((x - kReach) & 15) * 256 + ((z - kReach) & 15) * 16;
                        for (int y = y0; y < y1; ++y) {
                            const int i = column + ((y + baseY) & 15);
                            const int p = s.lowIndex[i] + (s.highIndex ? 256 * s.highIndex[i] : 0);
                            if (p >= s.palette.size() || kinds[p] == OTHER)
                                continue;
                            const int r = regionIndex(x, z, y);
                            kind[r] = kinds[p];
                            if (kinds[p] == LOG) {
                                dist[r] = 0;
                                queue.push_back(r);
                            } else {
                                anyLeaves = true;
                            }
                        }
                    }
                }
            }
        }
    }
    out->fill(kFar, 4096);
    if (!anyLeaves || queue.empty())
        return;
    const int steps[6] = {kSpan * kSpan, -kSpan * kSpan, kSpan, -kSpan, 1, -1};
    for (size_t head = 0; head < queue.size(); ++head) {
        const int i = queue[head];
        const quint8 next = quint8(dist[i] + 1);
        if (next >= kFar)
            continue;
        const int x = i / (kSpan * kSpan), z = (i / kSpan) % kSpan, y = i % kSpan;
        const bool inside[6] = {x + 1 < kSpan, x > 0, z + 1 < kSpan, z > 0, y + 1 < kSpan, y > 0};
        for (int k = 0; k < 6; ++k) {
            if (!inside[k])
                continue;
            const int j = i + steps[k];
            if (kind[j] == LEAVES && dist[j] > next) {
                dist[j] = next;
                queue.push_back(j);
            }
        }
    }
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            for (int y = 0; y < 16; ++y)
                (*out)[x * 256 + z * 16 + y] = dist[regionIndex(x + kReach, z + kReach, y + kReach)];
        }
    }
}
