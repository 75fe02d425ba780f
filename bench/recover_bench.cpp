// SPDX-License-Identifier: MIT
// Key recovery from a known plain text, beside decoding the same text under its key in the same
// run: the speed of telling a key from a pair of texts, set against that of reading the text.
// Sizes are the encoded characters read per call. Quote the medians of several repetitions
// (--benchmark_repetitions) and the ratio to the decode baseline; the machine is shared.
#include <cstddef>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include <tivrel/codec.h>
#include <tivrel/recover.h>

#include "recovery_corpus.h"

namespace {

// Text-like bytes (words of letters, spaces and line breaks) under a key of random bytes.
struct Pair {
    std::string key;
    std::string plain;
    std::string encoded;
};

const Pair& PairOf(std::size_t encodedSize)
{
    static std::string plain;
    static Pair pair;
    const std::size_t plainSize = encodedSize / 4 * 3;
    if (pair.plain.size() != plainSize) {
        std::mt19937_64 random(1234);
        pair.key = RecoveryCorpus::RandomKey(RecoveryCorpus::KeyKind::RandomBytes, random);
        pair.plain.clear();
        while (pair.plain.size() < plainSize) {
            const std::size_t word = 1 + random() % 9;
            for (std::size_t i = 0; i < word; ++i) {
                pair.plain += static_cast<char>('a' + random() % 26);
            }
            pair.plain += random() % 12 == 0 ? '\n' : ' ';
        }
        pair.plain.resize(plainSize);
        pair.encoded = Tivrel::Codec(pair.key).Encode(pair.plain);
    }
    return pair;
}

void KnownPlain(benchmark::State& state)
{
    const Pair& pair = PairOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Tivrel::Recovery found = Tivrel::RecoverKeyFromPlain(pair.encoded, pair.plain);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.encoded.size()));
}

void DecodeBaseline(benchmark::State& state)
{
    const Pair& pair = PairOf(static_cast<std::size_t>(state.range(0)));
    const Tivrel::Codec codec(pair.key);
    std::string out;
    for (auto _ : state) {
        out = codec.Decode(pair.encoded);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pair.encoded.size()));
}

BENCHMARK(KnownPlain)->Name("known_plain")->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(DecodeBaseline)->Name("decode")->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

} // namespace

BENCHMARK_MAIN();
