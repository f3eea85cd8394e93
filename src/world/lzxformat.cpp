#include "world/lzxformat.h"

#include <algorithm>
#include <queue>

namespace lzx {

int positionSlotOf(uint32_t formatted)
{
    // Slots 0-2 are the repeated offsets; a formatted offset is at least 3.
    int lo = 3, hi = kPositionSlots - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (kSlots.base[mid] <= formatted)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool HuffmanDecoder::build(const uint8_t* lengths, int count)
{
    std::fill(std::begin(m_fast), std::end(m_fast), 0);
    std::fill(std::begin(m_count), std::end(m_count), 0);
    for (int i = 0; i < count; ++i) {
        if (lengths[i] > kMaxCodeLength)
            return false;
        ++m_count[lengths[i]];
    }
    m_count[0] = 0;
    // Kraft check: reject over-subscribed codes.
    int32_t left = 1;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        left <<= 1;
        left -= m_count[len];
        if (left < 0)
            return false;
    }
    m_empty = (left == (1 << kMaxCodeLength));

    uint32_t code = 0;
    uint16_t offset = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        code = (code + m_count[len - 1]) << 1;
        m_first[len] = code;
        m_offset[len] = offset;
        offset = static_cast<uint16_t>(offset + m_count[len]);
    }
    m_sorted.assign(offset, 0);
    uint16_t next[kMaxCodeLength + 1];
    std::copy(std::begin(m_offset), std::end(m_offset), next);
    for (int sym = 0; sym < count; ++sym) {
        const int len = lengths[sym];
        if (len == 0)
            continue;
        const uint16_t index = next[len]++;
        m_sorted[index] = static_cast<uint16_t>(sym);
        if (len <= kFastBits) {
            const uint32_t c = m_first[len] + (index - m_offset[len]);
            const uint32_t start = c << (kFastBits - len);
            const uint32_t span = 1u << (kFastBits - len);
            const uint16_t entry = static_cast<uint16_t>((sym << 5) | len);
            for (uint32_t k = 0; k < span; ++k)
                m_fast[start + k] = entry;
        }
    }
    return true;
}

int HuffmanDecoder::decodeSlow(uint32_t window16, int& length) const
{
    for (int len = kFastBits + 1; len <= kMaxCodeLength; ++len) {
        const uint32_t code = window16 >> (16 - len);
        const uint32_t index = code - m_first[len];
        if (code >= m_first[len] && index < m_count[len]) {
            length = len;
            return m_sorted[m_offset[len] + index];
        }
    }
    return -1;
}

namespace {

// Plain Huffman code lengths (no limit) for the used symbols.
void huffmanDepths(const std::vector<uint32_t>& freqs, std::vector<uint8_t>& out, int& maxDepth)
{
    struct Node
    {
        uint64_t weight;
        int left, right; // -1 for leaves
        int symbol;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>; // weight, node index
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (size_t s = 0; s < freqs.size(); ++s) {
        if (freqs[s] == 0)
            continue;
        nodes.push_back({freqs[s], -1, -1, static_cast<int>(s)});
        heap.push({freqs[s], static_cast<int>(nodes.size() - 1)});
    }
    while (heap.size() > 1) {
        const Item a = heap.top();
        heap.pop();
        const Item b = heap.top();
        heap.pop();
        nodes.push_back({a.first + b.first, a.second, b.second, -1});
        heap.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
    }
    maxDepth = 0;
    if (nodes.empty())
        return;
    // Iterative depth walk from the root (the last node made).
    std::vector<std::pair<int, int>> stack{{static_cast<int>(nodes.size() - 1), 0}};
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        if (nodes[n].left < 0) {
            out[nodes[n].symbol] = static_cast<uint8_t>(depth);
            maxDepth = std::max(maxDepth, depth);
        } else {
            stack.push_back({nodes[n].left, depth + 1});
            stack.push_back({nodes[n].right, depth + 1});
        }
    }
}

} // namespace

std::vector<uint8_t> buildCodeLengths(const std::vector<uint32_t>& freqsIn, int maxLength)
{
    std::vector<uint32_t> freqs = freqsIn;
    std::vector<uint8_t> lengths(freqs.size(), 0);
    int used = 0;
    for (uint32_t f : freqs)
        used += f != 0;
    if (used == 0)
        return lengths;
    if (used < 2) {
        // Pad to two symbols so the code is complete.
        for (size_t s = 0; s < freqs.size() && used < 2; ++s) {
            if (freqs[s] == 0) {
                freqs[s] = 1;
                ++used;
            }
        }
    }
    for (;;) {
        int maxDepth = 0;
        std::fill(lengths.begin(), lengths.end(), 0);
        huffmanDepths(freqs, lengths, maxDepth);
        if (maxDepth <= maxLength)
            return lengths;
        // Too deep: flatten the distribution and try again (keeps every used
        // symbol used, so the code stays complete).
        for (uint32_t& f : freqs) {
            if (f != 0)
                f = (f >> 1) | 1;
        }
    }
}

std::vector<uint16_t> canonicalCodes(const std::vector<uint8_t>& lengths)
{
    uint32_t count[kMaxCodeLength + 2] = {};
    for (uint8_t l : lengths)
        ++count[l];
    count[0] = 0;
    uint32_t next[kMaxCodeLength + 2] = {};
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0)
            codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
    }
    return codes;
}

} // namespace lzx
