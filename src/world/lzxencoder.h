#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Encoder of framed LZX streams (layout in world/lzxformat.h).
//
// Input arrives in pieces through write(); every completed 32 KiB frame is
// encoded at once and appended to the caller's output. finish() encodes the
// rest (a final shorter frame). Each frame is one block: a verbatim block with
// matches from a hash-chain search (repeated offsets R0-R2 preferred), or an
// uncompressed block when that is smaller, so a frame never grows by more than
// its fixed overhead (see worstCaseSize). No match crosses a frame boundary.
//
// One encoder per stream, used by one thread at a time. It keeps the input
// the 128 KiB window still reaches (and up to a few megabytes more).
class LzxEncoder
{
public:
    LzxEncoder();

    // Adds input and appends the encoded frames it completes to `out`.
    // False when the stream would exceed 2 GiB of input (nothing is added).
    bool write(const uint8_t* data, int64_t size, std::vector<uint8_t>& out);

    // Appends the encoding of the input still held. The stream is complete
    // after this call.
    void finish(std::vector<uint8_t>& out);

    // Starts a new stream in this encoder, as a fresh one would, keeping the
    // memory of its tables (a reused encoder faults in no new pages). Input
    // held beyond kKeptHistory is given back.
    void reset();

    // Room the framed stream of `inputSize` bytes may need at most.
    static int64_t worstCaseSize(int64_t inputSize);

private:
    struct Token
    {
        uint16_t mainSymbol;
        int16_t lengthSymbol; // -1: none
        uint8_t footerBits;
        uint32_t footer;
    };

    void encodeFrame(int frameLength, std::vector<uint8_t>& out);
    void tokenize(int64_t start, int64_t end, std::vector<Token>& tokens);
    void insertHashesBefore(int64_t pos);
    int longestMatchAt(int64_t pos, int64_t limitEnd, uint32_t& offset);
    int matchLength(int64_t pos, int64_t candidate, int limit) const;

    // Input position `pos` (counted from the start of the stream) lives at
    // m_history[pos - m_base]; input the window no longer reaches is dropped.
    static constexpr std::size_t kKeptHistory = std::size_t(1) << 20;

    const uint8_t* at(int64_t pos) const { return m_history.data() + (pos - m_base); }
    int64_t inputEnd() const { return m_base + int64_t(m_history.size()); }

    std::vector<uint8_t> m_history;
    int64_t m_base = 0;
    int64_t m_encoded = 0;          // input bytes already encoded
    int64_t m_hashed = 0;           // positions below this are in the hash chains
    std::vector<int32_t> m_head;
    std::vector<int32_t> m_prev;
    uint32_t m_r[3] = {1, 1, 1};
    bool m_headerWritten = false;
    std::vector<uint8_t> m_prevMain;
    std::vector<uint8_t> m_prevLength;
};
