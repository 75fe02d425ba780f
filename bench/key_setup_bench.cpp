// SPDX-License-Identifier: MIT
#include "key_setup_bench.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <tivrel/kernels.h>
#include <tivrel/tivrel.h>

#include "bench_inputs.h"
#include "test_keys.h"

namespace {

// 256 keys of one kind, each made of 65 distinct bytes drawn from the bytes first to first + span
// - 1, or the RFC 4648 alphabet in a new order each time.
std::vector<std::string> KeyRing(std::string_view kind)
{
    std::mt19937 rng(9);
    std::vector<std::string> ring;
    for (int i = 0; i < 256; ++i) {
        if (kind == "builtin") {
            ring.emplace_back(Tivrel::DefaultKey);
        } else if (kind == "shuffled-rfc4648") {
            std::string key = TestKeys::Rfc4648;
            std::shuffle(key.begin(), key.end(), rng);
            ring.push_back(key);
        } else {
            // With 0x80, bytes holds the 128 values 0x80 to 0xFF; otherwise it holds all 256. The
            // values are distinct, so the first 65 after shuffling cannot repeat a byte.
            const unsigned first = kind == "random-high-bytes" ? 0x80 : 0;
            std::vector<unsigned char> bytes(256 - first);
            std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(first));
            std::shuffle(bytes.begin(), bytes.end(), rng);
            ring.emplace_back(bytes.begin(), bytes.begin() + Tivrel::KeySize);
        }
    }
    return ring;
}

void Construct(benchmark::State& state, const std::vector<std::string>& ring,
               std::string_view kernel)
{
    std::size_t next = 0;
    for (auto _ : state) {
        // The codec lives for one iteration, so its destruction is timed too. The index is taken
        // modulo the ring's size, so ring must not be empty.
        const Tivrel::Codec codec(ring[next++ % ring.size()], kernel);
        benchmark::DoNotOptimize(&codec);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void Small(benchmark::State& state, const Tivrel::Codec& codec, bool encode, std::size_t size)
{
    // size counts source bytes for decoding too: at size 16, decoding reads a text of 24
    // characters.
    const std::string_view source = BenchInputs::Source().substr(0, size);
    const std::string text = codec.Encode(source);
    char* out = BenchInputs::Output();
    // Checked once, before the timed loop, so that a kernel that miscodes reports an error and no
    // time.
    if (codec.Decode(text) != source) {
        state.SkipWithError("the decoding differs from the source");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode ? codec.EncodeInto(source, out)
                                        : codec.DecodeInto(text, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

} // namespace

void RegisterKeySetup()
{
    for (const std::string_view kind :
         {"builtin", "shuffled-rfc4648", "random", "random-high-bytes"}) {
        const std::vector<std::string> ring = KeyRing(kind);
        for (const std::string_view kernel : {Tivrel::BestKernel(), std::string_view("plain")}) {
            const std::string_view shown = kernel == "plain" ? "plain" : "best";
            const std::string name = "construct/" + std::string(shown) + "/" + std::string(kind);
            benchmark::RegisterBenchmark(
                name.c_str(), [ring, kernel](benchmark::State& s) { Construct(s, ring, kernel); });
        }
    }
}

void RegisterSmallSizes()
{
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Tivrel::Codec codec(Tivrel::DefaultKey, kernel);
        for (const bool encode : {true, false}) {
            // Steps of 4 meet every remainder modulo 3, and so every padding case: 16, 20 and 24
            // leave 1, 2 and 0.
            for (std::size_t size = 16; size <= 256; size += 4) {
                const std::string name = std::string("small/") + (encode ? "encode/" : "decode/")
                                         + std::string(kernel) + "/" + std::to_string(size);
                // Short runs: there are many of them, and a call takes nanoseconds. Being short,
                // a few of them fall into any burst of load from another program on the machine,
                // so they take more repetitions than the rest for a steady median.
                const auto run = [codec, encode, size](benchmark::State& s) {
                    Small(s, codec, encode, size);
                };
                benchmark::RegisterBenchmark(name.c_str(), run)->MinTime(0.02)->Repetitions(15);
            }
        }
    }
}
