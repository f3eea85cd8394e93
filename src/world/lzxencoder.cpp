#include "world/lzxencoder.h"

#include "world/lzxformat.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace lzx;

namespace {

constexpr int kHashBits = 16;
constexpr int kChainDepth = 48;
constexpr int kNiceLength = 128;
constexpr int64_t kMaxInput = std::numeric_limits<int32_t>::max() - kWindowSize;
constexpr int64_t kTrimStep = 4 << 20;

// Writes little-endian 16-bit words, filling each from its most significant bit.
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void put(uint32_t value, int bits)
    {
        if (bits == 0)
            return;
        m_acc = (m_acc << bits) | (value & ((1u << bits) - 1));
        m_count += bits;
        while (m_count >= 16) {
            const uint32_t word = uint32_t(m_acc >> (m_count - 16)) & 0xFFFF;
            m_out.push_back(uint8_t(word));
            m_out.push_back(uint8_t(word >> 8));
            m_count -= 16;
        }
        m_acc &= (uint64_t(1) << m_count) - 1;
    }
    // Pads with zero bits to the next word boundary (nothing when aligned).
    void alignWord()
    {
        if (m_count)
            put(0, 16 - m_count);
    }
    // The 1 to 16 zero bits in front of an uncompressed block's byte stream.
    void padBeforeBytes() { put(0, m_count ? 16 - m_count : 16); }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_acc = 0;
    int m_count = 0;
};

inline uint32_t hash3(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Writes one range of tree lengths, delta-coded against the previous block's
// lengths through a pretree (20 four-bit pretree lengths, then the symbols).
void writeTree(BitWriter& w, const std::vector<uint8_t>& lengths, const std::vector<uint8_t>& prev,
               int first, int last)
{
    struct PreSym
    {
        uint8_t symbol;
        uint8_t extraBits;
        uint8_t extra;
    };
    std::vector<PreSym> syms;
    for (int x = first; x < last;) {
        if (lengths[x] == 0) {
            int run = 1;
            while (x + run < last && lengths[x + run] == 0 && run < 51)
                ++run;
            if (run >= 20) {
                syms.push_back({18, 5, uint8_t(run - 20)});
                x += run;
                continue;
            }
            if (run >= 4) {
                syms.push_back({17, 4, uint8_t(run - 4)});
                x += run;
                continue;
            }
        }
        syms.push_back({uint8_t((prev[x] + 17 - lengths[x]) % 17), 0, 0});
        ++x;
    }
    std::vector<uint32_t> freqs(kPretreeSymbols, 0);
    for (const PreSym& s : syms)
        ++freqs[s.symbol];
    const std::vector<uint8_t> preLengths = buildCodeLengths(freqs, 15);
    const std::vector<uint16_t> preCodes = canonicalCodes(preLengths);
    for (int i = 0; i < kPretreeSymbols; ++i)
        w.put(preLengths[i], 4);
    for (const PreSym& s : syms) {
        w.put(preCodes[s.symbol], preLengths[s.symbol]);
        w.put(s.extra, s.extraBits);
    }
}

} // namespace

LzxEncoder::LzxEncoder()
    : m_head(size_t(1) << kHashBits, -1),
      m_prev(kWindowSize, -1),
      m_prevMain(kMainSymbols, 0),
      m_prevLength(kLengthSymbols, 0)
{
}

void LzxEncoder::reset()
{
    if (m_history.capacity() > kKeptHistory)
        std::vector<uint8_t>().swap(m_history);
    else
        m_history.clear();
    m_base = 0;
    m_encoded = 0;
    m_hashed = 0;
    std::fill(m_head.begin(), m_head.end(), -1);
    std::fill(m_prev.begin(), m_prev.end(), -1);
    m_r[0] = m_r[1] = m_r[2] = 1;
    m_headerWritten = false;
    std::fill(m_prevMain.begin(), m_prevMain.end(), uint8_t(0));
    std::fill(m_prevLength.begin(), m_prevLength.end(), uint8_t(0));
}

int64_t LzxEncoder::worstCaseSize(int64_t inputSize)
{
    // Per frame at most: 5 bytes of frame header, 4 bytes of block header and
    // padding, 12 bytes of repeated offsets and one pad byte.
    const int64_t frames = (inputSize + kFrameSize - 1) / kFrameSize;
    return inputSize + frames * 24 + 16;
}

bool LzxEncoder::write(const uint8_t* data, int64_t size, std::vector<uint8_t>& out)
{
    if (size < 0 || inputEnd() + size > kMaxInput)
        return false;
    if (size > 0)
        m_history.insert(m_history.end(), data, data + size);
    while (inputEnd() - m_encoded >= kFrameSize) {
        encodeFrame(kFrameSize, out);
        // Drop input the window no longer reaches, a few megabytes at a time.
        const int64_t keepFrom = m_encoded - kWindowSize;
        if (keepFrom - m_base >= kTrimStep) {
            m_history.erase(m_history.begin(), m_history.begin() + (keepFrom - m_base));
            m_base = keepFrom;
        }
    }
    return true;
}

void LzxEncoder::finish(std::vector<uint8_t>& out)
{
    while (inputEnd() > m_encoded) {
        const int64_t left = inputEnd() - m_encoded;
        encodeFrame(int(std::min<int64_t>(left, kFrameSize)), out);
    }
}

void LzxEncoder::insertHashesBefore(int64_t pos)
{
    const int64_t limit = std::min<int64_t>(pos, inputEnd() - 2);
    for (; m_hashed < limit; ++m_hashed) {
        const uint32_t h = hash3(at(m_hashed));
        m_prev[size_t(m_hashed) & (kWindowSize - 1)] = m_head[h];
        m_head[h] = int32_t(m_hashed);
    }
}

int LzxEncoder::matchLength(int64_t pos, int64_t candidate, int limit) const
{
    const uint8_t* a = at(pos);
    const uint8_t* b = at(candidate);
    int n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

int LzxEncoder::longestMatchAt(int64_t pos, int64_t limitEnd, uint32_t& offset)
{
    const int limit = int(std::min<int64_t>(kMaxMatch, limitEnd - pos));
    if (limit < kMinMatch)
        return 0;
    // Repeated offsets cost almost nothing to code: take one when it is about
    // as long as the best fresh match.
    int repLength = 0;
    uint32_t repOffset = 0;
    for (uint32_t r : m_r) {
        if (int64_t(r) > pos)
            continue;
        const int n = matchLength(pos, pos - r, limit);
        if (n > repLength) {
            repLength = n;
            repOffset = r;
        }
    }
    int best = 0;
    uint32_t bestOffset = 0;
    if (limit >= 3 && pos + 2 < inputEnd()) {
        insertHashesBefore(pos);
        int32_t cand = m_head[hash3(at(pos))];
        for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth) {
            const int64_t dist = pos - cand;
            if (dist > kMaxOffset || dist <= 0)
                break;
            if (*at(cand + best) == *at(pos + best)) {
                const int n = matchLength(pos, cand, limit);
                if (n > best) {
                    best = n;
                    bestOffset = uint32_t(dist);
                    if (n >= kNiceLength || n == limit)
                        break;
                }
            }
            const int32_t next = m_prev[size_t(cand) & (kWindowSize - 1)];
            if (next >= cand)
                break;
            cand = next;
        }
        // A short match far back codes longer than its literals.
        if (best == 3 && bestOffset > 16384)
            best = 0;
    }
    if (repLength >= kMinMatch && repLength + 1 >= best) {
        offset = repOffset;
        return repLength;
    }
    if (best >= 3) {
        offset = bestOffset;
        return best;
    }
    return 0;
}

void LzxEncoder::tokenize(int64_t start, int64_t end, std::vector<Token>& tokens)
{
    int64_t pos = start;
    uint32_t offset = 0;
    int length = longestMatchAt(pos, end, offset);
    while (pos < end) {
        if (length >= kMinMatch && length < kNiceLength && pos + 1 < end) {
            // One step of lazy evaluation: a longer match one byte on wins.
            uint32_t nextOffset = 0;
            const int nextLength = longestMatchAt(pos + 1, end, nextOffset);
            if (nextLength > length + 1) {
                tokens.push_back({*at(pos), -1, 0, 0});
                ++pos;
                length = nextLength;
                offset = nextOffset;
                continue;
            }
        }
        if (length < kMinMatch) {
            tokens.push_back({*at(pos), -1, 0, 0});
            ++pos;
            length = pos < end ? longestMatchAt(pos, end, offset) : 0;
            continue;
        }
        // Code the match: repeated offset slots 0-2, or a fresh offset.
        int slot;
        uint32_t footer = 0;
        uint8_t footerBits = 0;
        if (offset == m_r[0]) {
            slot = 0;
        } else if (offset == m_r[1]) {
            slot = 1;
            std::swap(m_r[0], m_r[1]);
        } else if (offset == m_r[2]) {
            slot = 2;
            std::swap(m_r[0], m_r[2]);
        } else {
            const uint32_t formatted = offset + 2;
            slot = positionSlotOf(formatted);
            footerBits = kSlots.extraBits[slot];
            footer = formatted - kSlots.base[slot];
            m_r[2] = m_r[1];
            m_r[1] = m_r[0];
            m_r[0] = offset;
        }
        const int header = std::min(length - kMinMatch, 7);
        Token t;
        t.mainSymbol = uint16_t(kLiterals + (slot << 3) + header);
        t.lengthSymbol = header == 7 ? int16_t(length - kMinMatch - 7) : int16_t(-1);
        t.footerBits = footerBits;
        t.footer = footer;
        tokens.push_back(t);
        pos += length;
        length = pos < end ? longestMatchAt(pos, end, offset) : 0;
    }
}

void LzxEncoder::encodeFrame(int frameLength, std::vector<uint8_t>& out)
{
    const int64_t start = m_encoded;
    const int64_t end = start + frameLength;
    const uint32_t savedR[3] = {m_r[0], m_r[1], m_r[2]};

    std::vector<Token> tokens;
    tokens.reserve(size_t(frameLength));
    tokenize(start, end, tokens);

    std::vector<uint32_t> mainFreq(kMainSymbols, 0), lengthFreq(kLengthSymbols, 0);
    bool anyLength = false;
    for (const Token& t : tokens) {
        ++mainFreq[t.mainSymbol];
        if (t.lengthSymbol >= 0) {
            ++lengthFreq[size_t(t.lengthSymbol)];
            anyLength = true;
        }
    }
    const std::vector<uint8_t> mainLengths = buildCodeLengths(mainFreq, kMaxCodeLength);
    // Without long matches the length tree could be empty; a two-symbol tree
    // costs a few bits and suits every decoder.
    if (!anyLength)
        lengthFreq[0] = lengthFreq[1] = 1;
    const std::vector<uint8_t> lengthLengths = buildCodeLengths(lengthFreq, kMaxCodeLength);
    const std::vector<uint16_t> mainCodes = canonicalCodes(mainLengths);
    const std::vector<uint16_t> lengthCodes = canonicalCodes(lengthLengths);

    std::vector<uint8_t> block;
    block.reserve(size_t(frameLength) + 64);
    {
        BitWriter w(block);
        if (!m_headerWritten)
            w.put(0, 1); // no E8 call translation
        w.put(BlockVerbatim, 3);
        w.put(uint32_t(frameLength) >> 8, 16);
        w.put(uint32_t(frameLength) & 0xFF, 8);
        writeTree(w, mainLengths, m_prevMain, 0, kLiterals);
        writeTree(w, mainLengths, m_prevMain, kLiterals, kMainSymbols);
        writeTree(w, lengthLengths, m_prevLength, 0, kLengthSymbols);
        for (const Token& t : tokens) {
            w.put(mainCodes[t.mainSymbol], mainLengths[t.mainSymbol]);
            if (t.lengthSymbol >= 0)
                w.put(lengthCodes[size_t(t.lengthSymbol)], lengthLengths[size_t(t.lengthSymbol)]);
            w.put(t.footer, t.footerBits);
        }
        w.alignWord();
    }

    const size_t rawSize = 4 + 12 + size_t(frameLength) + size_t(frameLength & 1);
    if (block.size() < rawSize) {
        m_prevMain = mainLengths;
        m_prevLength = lengthLengths;
    } else {
        // Stored as an uncompressed block; the repeated offsets it carries are
        // those in force before this frame, the trees stay as they were.
        std::copy(savedR, savedR + 3, m_r);
        block.clear();
        BitWriter w(block);
        if (!m_headerWritten)
            w.put(0, 1);
        w.put(BlockUncompressed, 3);
        w.put(uint32_t(frameLength) >> 8, 16);
        w.put(uint32_t(frameLength) & 0xFF, 8);
        w.padBeforeBytes();
        for (uint32_t r : m_r) {
            for (int i = 0; i < 4; ++i)
                block.push_back(uint8_t(r >> (8 * i)));
        }
        block.insert(block.end(), at(start), at(end));
        if (frameLength & 1)
            block.push_back(0);
    }
    m_headerWritten = true;
    m_encoded = end;

    const size_t n = block.size();
    if (frameLength == kFrameSize) {
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    } else {
        out.push_back(0xFF);
        out.push_back(uint8_t(frameLength >> 8));
        out.push_back(uint8_t(frameLength));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    }
    out.insert(out.end(), block.begin(), block.end());
}
