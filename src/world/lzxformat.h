#pragma once

// Shared definitions of the LZX streams that Xbox 360 saves and chunks carry.
//
// The stream, as this program reads and writes it:
// - Framing: the output is cut into frames of 32,768 bytes. Each frame's
//   compressed bytes are preceded by their count as a big-endian 16-bit number.
//   A frame of any other output size (normally the last) is preceded by 0xFF,
//   its output size (BE16) and its compressed size (BE16). A size of 0 ends the
//   stream, as does the end of the input.
// - Inside the frames runs one continuous LZX stream with a 2^17-byte window
//   (34 position slots, 528 main-tree symbols). The bitstream is a sequence of
//   little-endian 16-bit words whose bits are taken most significant first,
//   realigned to a word boundary at the end of every frame. Window, trees and
//   the repeated offsets R0-R2 carry over from frame to frame; nothing is reset.
// - The stream opens with one bit (0: no E8 call translation).
// - Each block: 3-bit type (1 verbatim, 2 aligned offset, 3 uncompressed) and a
//   24-bit count of output bytes; blocks may span frames.

#include <cstdint>
#include <vector>

namespace lzx {

constexpr int kWindowBits = 17;
constexpr int kWindowSize = 1 << kWindowBits;
constexpr int kFrameSize = 32768;
constexpr int kPositionSlots = 34;
constexpr int kLiterals = 256;
constexpr int kMainSymbols = kLiterals + 8 * kPositionSlots; // 528
constexpr int kLengthSymbols = 249;
constexpr int kAlignedSymbols = 8;
constexpr int kPretreeSymbols = 20;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
// Largest offset the last position slot can express (formatted 131071 - 2).
constexpr int kMaxOffset = kWindowSize - 3;
constexpr int kMaxCodeLength = 16;

enum BlockType : int { BlockVerbatim = 1, BlockAligned = 2, BlockUncompressed = 3 };

// Footer bit count and base value of each position slot (the formatted offset
// is offset + 2; slots 0-2 name the repeated offsets R0, R1, R2).
struct PositionSlots
{
    uint32_t base[kPositionSlots];
    uint8_t extraBits[kPositionSlots];
    constexpr PositionSlots() : base(), extraBits()
    {
        uint32_t b = 0;
        for (int i = 0; i < kPositionSlots; ++i) {
            const int extra = i < 4 ? 0 : (i / 2 - 1 > 17 ? 17 : i / 2 - 1);
            extraBits[i] = static_cast<uint8_t>(extra);
            base[i] = b;
            b += 1u << extra;
        }
    }
};
constexpr PositionSlots kSlots;

// The position slot of a formatted offset (offset + 2, at least 3).
int positionSlotOf(uint32_t formatted);

// Canonical prefix code decoder for code lengths up to 16 bits. Codes are
// assigned in order of length, then symbol, as in every LZX tree.
class HuffmanDecoder
{
public:
    static constexpr int kFastBits = 10;

    // Builds the tables. False when the lengths over-subscribe the code space.
    // An incomplete code is accepted; its unused bit patterns fail to decode.
    // All lengths zero gives an empty code that decodes nothing.
    bool build(const uint8_t* lengths, int count);
    bool empty() const { return m_empty; }

    // Decodes one symbol from the top 16 bits of `window` (the next bits of the
    // stream, most significant first). Returns the symbol and sets `length` to
    // its code length, or returns -1 when no code matches.
    inline int decode(uint32_t window16, int& length) const
    {
        const uint16_t e = m_fast[window16 >> (16 - kFastBits)];
        if (e != 0) {
            length = e & 31;
            return e >> 5;
        }
        return decodeSlow(window16, length);
    }

private:
    int decodeSlow(uint32_t window16, int& length) const;

    uint16_t m_fast[1 << kFastBits] = {};
    uint16_t m_count[kMaxCodeLength + 1] = {};
    uint32_t m_first[kMaxCodeLength + 1] = {};
    uint16_t m_offset[kMaxCodeLength + 1] = {};
    std::vector<uint16_t> m_sorted;
    bool m_empty = true;
};

// Code lengths (at most `maxLength` bits) of a prefix code for the given
// symbol frequencies. Symbols of frequency 0 get length 0. When fewer than two
// symbols are used, the code is padded to two symbols of length 1 (a decoder
// rejects a code of a single one-bit symbol as incomplete), so that the result
// is always a complete code unless every frequency is 0.
std::vector<uint8_t> buildCodeLengths(const std::vector<uint32_t>& freqs, int maxLength);

// Canonical codes for a set of lengths (same assignment as HuffmanDecoder).
std::vector<uint16_t> canonicalCodes(const std::vector<uint8_t>& lengths);

} // namespace lzx
