#include "world/lzxdecoder.h"

#include "world/lzxformat.h"

#include <algorithm>
#include <cstring>

using namespace lzx;

namespace {

// Reader over the compressed bytes of one frame. In bit mode it serves
// little-endian 16-bit words most significant bit first; past the end it
// serves zeros and remembers it (overran()). In byte mode (inside an
// uncompressed block) it hands out bytes directly.
class FrameReader
{
public:
    FrameReader(const uint8_t* data, int64_t size) : m_data(data), m_size(size) {}

    // Makes sure at least `n` (<= 32) bits are buffered.
    inline void ensure(int n)
    {
        while (m_bits < n) {
            uint32_t w = 0;
            if (m_pos + 1 < m_size)
                w = m_data[m_pos] | (uint32_t(m_data[m_pos + 1]) << 8);
            else if (m_pos < m_size)
                w = m_data[m_pos];
            m_pos += 2;
            m_buf |= uint64_t(w) << (48 - m_bits);
            m_bits += 16;
        }
    }
    inline uint32_t peek16() const { return uint32_t(m_buf >> 48); }
    inline void consume(int n)
    {
        m_buf <<= n;
        m_bits -= n;
    }
    inline uint32_t bits(int n)
    {
        if (n == 0)
            return 0;
        ensure(n);
        const uint32_t v = uint32_t(m_buf >> (64 - n));
        consume(n);
        return v;
    }
    // True when more bits were taken than the frame holds.
    bool overran() const { return m_pos - m_bits / 8 > m_size; }

    // Drops the 1 to 16 bits up to the next word boundary and switches to
    // byte mode at that boundary. False when that lies past the frame's end.
    bool alignToBytes()
    {
        ensure(16);
        const int drop = (m_bits % 16) ? (m_bits % 16) : 16;
        consume(drop);
        m_pos -= m_bits / 8; // give back the whole words still buffered
        m_buf = 0;
        m_bits = 0;
        return m_pos <= m_size;
    }
    // Byte mode.
    int64_t bytesLeft() const { return m_pos < m_size ? m_size - m_pos : 0; }
    const uint8_t* bytePtr() const { return m_data + m_pos; }
    void skipBytes(int64_t n) { m_pos += n; }

private:
    const uint8_t* m_data;
    int64_t m_size;
    int64_t m_pos = 0;  // next byte to load (may run past m_size in bit mode)
    uint64_t m_buf = 0; // buffered bits, next bit at bit 63
    int m_bits = 0;
};

class Decoder
{
public:
    Decoder(uint8_t* out, int64_t capacity) : m_out(out), m_capacity(capacity) {}

    bool frame(const uint8_t* data, int64_t size, int64_t outSize);
    int64_t written() const { return m_outPos; }

private:
    bool readBlockHeader(FrameReader& in);
    bool readTree(FrameReader& in, uint8_t* lengths, int first, int last);
    inline int decodeSymbol(FrameReader& in, const HuffmanDecoder& table);
    bool decodeCompressed(FrameReader& in, int64_t run);

    uint8_t* m_out;
    int64_t m_capacity;
    int64_t m_outPos = 0;

    bool m_headerRead = false;
    int m_blockType = 0;
    int64_t m_blockRemaining = 0;
    int64_t m_blockLength = 0;
    bool m_padPending = false; // odd uncompressed block ended at a frame's last byte
    uint32_t m_r[3] = {1, 1, 1};

    uint8_t m_mainLengths[kMainSymbols] = {};
    uint8_t m_lengthLengths[kLengthSymbols] = {};
    uint8_t m_alignedLengths[kAlignedSymbols] = {};
    HuffmanDecoder m_main;
    HuffmanDecoder m_length;
    HuffmanDecoder m_aligned;
};

inline int Decoder::decodeSymbol(FrameReader& in, const HuffmanDecoder& table)
{
    in.ensure(16);
    int len = 0;
    const int sym = table.decode(in.peek16(), len);
    if (sym >= 0)
        in.consume(len);
    return sym;
}

bool Decoder::readTree(FrameReader& in, uint8_t* lengths, int first, int last)
{
    uint8_t pre[kPretreeSymbols];
    for (int i = 0; i < kPretreeSymbols; ++i)
        pre[i] = static_cast<uint8_t>(in.bits(4));
    HuffmanDecoder pretree;
    if (!pretree.build(pre, kPretreeSymbols) || pretree.empty())
        return false;
    int x = first;
    while (x < last) {
        const int z = decodeSymbol(in, pretree);
        if (z < 0)
            return false;
        if (z == 17 || z == 18) {
            int run = z == 17 ? 4 + int(in.bits(4)) : 20 + int(in.bits(5));
            run = std::min(run, last - x);
            std::fill(lengths + x, lengths + x + run, uint8_t(0));
            x += run;
        } else if (z == 19) {
            int run = 4 + int(in.bits(1));
            const int d = decodeSymbol(in, pretree);
            if (d < 0 || d > 16)
                return false;
            run = std::min(run, last - x);
            const uint8_t v = static_cast<uint8_t>((lengths[x] + 17 - d) % 17);
            std::fill(lengths + x, lengths + x + run, v);
            x += run;
        } else {
            lengths[x] = static_cast<uint8_t>((lengths[x] + 17 - z) % 17);
            ++x;
        }
        if (in.overran())
            return false;
    }
    return true;
}

bool Decoder::readBlockHeader(FrameReader& in)
{
    m_blockType = static_cast<int>(in.bits(3));
    const uint32_t hi = in.bits(16);
    const uint32_t lo = in.bits(8);
    m_blockLength = m_blockRemaining = int64_t(hi << 8 | lo);
    switch (m_blockType) {
    case BlockAligned:
        for (int i = 0; i < kAlignedSymbols; ++i)
            m_alignedLengths[i] = static_cast<uint8_t>(in.bits(3));
        if (!m_aligned.build(m_alignedLengths, kAlignedSymbols))
            return false;
        [[fallthrough]];
    case BlockVerbatim:
        if (!readTree(in, m_mainLengths, 0, kLiterals)
            || !readTree(in, m_mainLengths, kLiterals, kMainSymbols)
            || !m_main.build(m_mainLengths, kMainSymbols) || m_main.empty())
            return false;
        if (!readTree(in, m_lengthLengths, 0, kLengthSymbols)
            || !m_length.build(m_lengthLengths, kLengthSymbols))
            return false;
        return !in.overran();
    case BlockUncompressed: {
        if (!in.alignToBytes() || in.bytesLeft() < 12)
            return false;
        const uint8_t* p = in.bytePtr();
        for (int i = 0; i < 3; ++i)
            m_r[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8
                     | uint32_t(p[4 * i + 2]) << 16 | uint32_t(p[4 * i + 3]) << 24;
        in.skipBytes(12);
        return true;
    }
    default:
        return false;
    }
}

bool Decoder::decodeCompressed(FrameReader& in, int64_t run)
{
    const bool aligned = m_blockType == BlockAligned;
    uint8_t* const out = m_out;
    int64_t pos = m_outPos;
    const int64_t end = pos + run;
    while (pos < end) {
        int sym = decodeSymbol(in, m_main);
        if (sym < 0)
            return false;
        if (sym < kLiterals) {
            out[pos++] = static_cast<uint8_t>(sym);
            continue;
        }
        sym -= kLiterals;
        int length = (sym & 7) + kMinMatch;
        const int slot = sym >> 3;
        if ((sym & 7) == 7) {
            const int extra = decodeSymbol(in, m_length);
            if (extra < 0)
                return false;
            length += extra;
        }
        uint32_t offset;
        if (slot == 0) {
            offset = m_r[0];
        } else if (slot == 1) {
            offset = m_r[1];
            m_r[1] = m_r[0];
            m_r[0] = offset;
        } else if (slot == 2) {
            offset = m_r[2];
            m_r[2] = m_r[0];
            m_r[0] = offset;
        } else {
            const int extra = kSlots.extraBits[slot];
            uint32_t formatted = kSlots.base[slot];
            if (aligned && extra >= 3) {
                formatted += in.bits(extra - 3) << 3;
                const int a = decodeSymbol(in, m_aligned);
                if (a < 0)
                    return false;
                formatted += uint32_t(a);
            } else {
                formatted += in.bits(extra);
            }
            offset = formatted - 2;
            m_r[2] = m_r[1];
            m_r[1] = m_r[0];
            m_r[0] = offset;
        }
        // A match ends inside its block and frame and reaches back no further
        // than the window and the output so far.
        if (length > end - pos || offset == 0 || offset > uint32_t(kWindowSize)
            || int64_t(offset) > pos)
            return false;
        const uint8_t* src = out + pos - offset;
        uint8_t* dst = out + pos;
        if (offset >= uint32_t(length)) {
            std::memcpy(dst, src, size_t(length));
        } else {
            for (int i = 0; i < length; ++i)
                dst[i] = src[i];
        }
        pos += length;
    }
    m_outPos = pos;
    return !in.overran();
}

bool Decoder::frame(const uint8_t* data, int64_t size, int64_t outSize)
{
    if (outSize > m_capacity - m_outPos)
        return false;
    FrameReader in(data, size);
    const int64_t frameEnd = m_outPos + outSize;
    if (m_padPending) {
        // The pad byte of an odd uncompressed block that filled the previous
        // frame to its last byte opens this frame.
        if (in.bytesLeft() < 1)
            return false;
        in.skipBytes(1);
        m_padPending = false;
    }
    if (!m_headerRead) {
        if (in.bits(1) != 0)
            return false; // E8 call translation: not used by these streams
        m_headerRead = true;
    }
    while (m_outPos < frameEnd) {
        if (m_blockRemaining == 0) {
            if (!readBlockHeader(in))
                return false;
            if (m_blockRemaining == 0)
                continue; // an empty block; each costs header bits, so this ends
        }
        const int64_t run = std::min(m_blockRemaining, frameEnd - m_outPos);
        if (m_blockType == BlockUncompressed) {
            if (in.bytesLeft() < run)
                return false;
            std::memcpy(m_out + m_outPos, in.bytePtr(), size_t(run));
            in.skipBytes(run);
            m_outPos += run;
            m_blockRemaining -= run;
            if (m_blockRemaining == 0) {
                if (m_blockLength & 1) {
                    if (in.bytesLeft() > 0)
                        in.skipBytes(1);
                    else if (m_outPos == frameEnd)
                        m_padPending = true;
                    else
                        return false;
                }
                // The bitstream resumes at the current, word-aligned byte.
            }
        } else {
            if (!decodeCompressed(in, run))
                return false;
            m_blockRemaining -= run;
        }
    }
    return !in.overran();
}

bool readFrameHeader(const uint8_t* src, int64_t size, int64_t& pos, int64_t& compressed,
                     int64_t& output, bool& end)
{
    end = false;
    if (pos >= size) {
        end = true;
        return true;
    }
    if (src[pos] == 0xFF) {
        if (size - pos < 5)
            return false;
        output = int64_t(src[pos + 1]) << 8 | src[pos + 2];
        compressed = int64_t(src[pos + 3]) << 8 | src[pos + 4];
        pos += 5;
    } else {
        if (size - pos < 2)
            return false;
        compressed = int64_t(src[pos]) << 8 | src[pos + 1];
        output = kFrameSize;
        pos += 2;
    }
    if (compressed == 0 || output == 0) {
        end = true;
        return true;
    }
    return output <= kFrameSize && compressed <= size - pos;
}

} // namespace

int64_t LzxDecoder::declaredSize(const uint8_t* source, int64_t sourceSize)
{
    if (sourceSize < 0 || (sourceSize > 0 && !source))
        return -1;
    int64_t pos = 0, total = 0;
    for (;;) {
        int64_t compressed = 0, output = 0;
        bool end = false;
        if (!readFrameHeader(source, sourceSize, pos, compressed, output, end))
            return -1;
        if (end)
            return total;
        total += output;
        pos += compressed;
    }
}

int64_t LzxDecoder::decode(const uint8_t* source, int64_t sourceSize, uint8_t* destination,
                           int64_t capacity)
{
    if (sourceSize < 0 || capacity < 0 || (sourceSize > 0 && !source)
        || (capacity > 0 && !destination))
        return -1;
    Decoder decoder(destination, capacity);
    int64_t pos = 0;
    for (;;) {
        int64_t compressed = 0, output = 0;
        bool end = false;
        if (!readFrameHeader(source, sourceSize, pos, compressed, output, end))
            return -1;
        if (end)
            return decoder.written();
        if (!decoder.frame(source + pos, compressed, output))
            return -1;
        pos += compressed;
    }
}
