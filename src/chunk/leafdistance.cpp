#include "chunk/leafdistance.h"

#include "chunk/blocktags.h"
#include "chunk/relight.h"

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
    for (int x = 0; x < kSpan; ++x) {
        for (int z = 0; z < kSpan; ++z) {
            for (int y = 0; y < kSpan; ++y) {
                InternalBlock block = 0;
                if (!Relight::knownBlock(m_chunk, x - kReach, z - kReach, baseY + y, &block))
                    continue;
                const quint8 flags = BlockTags::flags(block);
                const int i = regionIndex(x, z, y);
                if (flags & BlockTags::FLAG_LOG) {
                    kind[i] = LOG;
                    dist[i] = 0;
                    queue.push_back(i);
                } else if (flags & BlockTags::FLAG_LEAVES) {
                    kind[i] = LEAVES;
                }
            }
        }
    }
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
    out->resize(4096);
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            for (int y = 0; y < 16; ++y)
                (*out)[x * 256 + z * 16 + y] = dist[regionIndex(x + kReach, z + kReach, y + kReach)];
        }
    }
}
