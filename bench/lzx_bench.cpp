// Throughput of the LZX encoder and decoder on chunk-like and random data.

#include "world/lzxdecoder.h"
#include "world/lzxencoder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> chunkLike(size_t size)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> palette(1500);
    for (uint8_t& b : palette)
        b = uint8_t(rng());
    std::vector<uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        switch (rng() % 4) {
        case 0:
            out.insert(out.end(), 20 + rng() % 380, uint8_t(rng() % 3));
            break;
        case 1:
        case 2: {
            const size_t len = 8 + rng() % 112;
            const size_t at = rng() % (palette.size() - len);
            out.insert(out.end(), palette.begin() + at, palette.begin() + at + len);
            break;
        }
        default:
            out.push_back(uint8_t(rng()));
        }
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> randomData(size_t size)
{
    std::mt19937 rng(3);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out)
        b = uint8_t(rng());
    return out;
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& input)
{
    LzxEncoder encoder;
    std::vector<uint8_t> out;
    encoder.write(input.data(), int64_t(input.size()), out);
    encoder.finish(out);
    return out;
}

void run(benchmark::State& state, const std::vector<uint8_t>& input, bool decode)
{
    const std::vector<uint8_t> stream = encode(input);
    std::vector<uint8_t> out(input.size());
    for (auto _ : state) {
        if (decode) {
            benchmark::DoNotOptimize(LzxDecoder::decode(stream.data(), int64_t(stream.size()),
                                                        out.data(), int64_t(out.size())));
        } else {
            benchmark::DoNotOptimize(encode(input));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = double(stream.size()) / double(input.size());
}

void BM_LzxEncodeChunkLike(benchmark::State& s) { run(s, chunkLike(4 << 20), false); }
void BM_LzxDecodeChunkLike(benchmark::State& s) { run(s, chunkLike(4 << 20), true); }
void BM_LzxEncodeRandom(benchmark::State& s) { run(s, randomData(4 << 20), false); }
void BM_LzxDecodeRandom(benchmark::State& s) { run(s, randomData(4 << 20), true); }

} // namespace

BENCHMARK(BM_LzxEncodeChunkLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzxDecodeChunkLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzxEncodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzxDecodeRandom)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
