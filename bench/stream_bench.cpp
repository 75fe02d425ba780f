// SPDX-License-Identifier: MIT
// What streaming costs: a 1 MiB text coded in 64 KiB pieces through Encoder and Decoder, beside
// the same text coded whole by EncodeInto and DecodeInto, in the same run. Compare the medians of
// several repetitions (--benchmark_repetitions=9): the machine is shared, single times mean little.
//
// Names: whole/operation/key and stream/operation/key; throughput counts the bytes read: source
// bytes for encoding, encoded characters for decoding. current_key_bench.cpp adds its cases to
// the same program.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <tivrel/stream.h>
#include <tivrel/tivrel.h>

#include "bench_keys.h"
#include "test_keys.h"

namespace {

constexpr std::size_t TextSize = std::size_t{1} << 20;
constexpr std::size_t PieceSize = std::size_t{64} << 10;

const std::string& Source()
{
    return BenchKeys::MebibyteSource();
}

// A 1 MiB text that decodes without a pad: the encoding of the source, cut to TextSize.
std::string Text(const Tivrel::Codec& codec)
{
    return codec.Encode(Source()).substr(0, TextSize);
}

void WholeEncode(benchmark::State& state, const Tivrel::Codec& codec)
{
    const std::string& source = Source();
    std::vector<char> out(Tivrel::Codec::EncodedSize(source.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.EncodeInto(source, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void StreamEncode(benchmark::State& state, const Tivrel::Codec& codec)
{
    const std::string_view source = Source();
    std::vector<char> out(Tivrel::Codec::EncodedSize(source.size()));
    Tivrel::Encoder encoder(codec);
    for (auto _ : state) {
        char* o = out.data();
        for (std::size_t at = 0; at < source.size(); at += PieceSize) {
            o += encoder.Update(source.substr(at, PieceSize), o);
        }
        o += encoder.Finish(o);
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    if (std::string_view(out.data(), out.size()) != codec.Encode(source)) {
        state.SkipWithError("streaming wrote another encoding");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void WholeDecode(benchmark::State& state, const Tivrel::Codec& codec)
{
    const std::string text = Text(codec);
    std::vector<char> out(Tivrel::Codec::MaxDecodedSize(text.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.DecodeInto(text, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void StreamDecode(benchmark::State& state, const Tivrel::Codec& codec)
{
    const std::string text = Text(codec);
    const std::string_view whole = text;
    std::vector<char> out(Tivrel::Codec::MaxDecodedSize(text.size()));
    Tivrel::Decoder decoder(codec);
    for (auto _ : state) {
        char* o = out.data();
        for (std::size_t at = 0; at < whole.size(); at += PieceSize) {
            o += decoder.Update(whole.substr(at, PieceSize), o);
        }
        o += decoder.Finish(o);
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    if (std::string_view(out.data(), out.size()) != Source().substr(0, out.size())) {
        state.SkipWithError("streaming decoded other bytes");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each whole benchmark stands next to its streaming one, so that both meet the same moment of a
// noisy machine as nearly as possible.
const bool registered = [] {
    const std::vector<TestKeys::Named> keys = {
        {"builtin", std::string(Tivrel::DefaultKey)},
        {"high-bytes", TestKeys::HighBytes()},
    };
    for (const TestKeys::Named& named : keys) {
        const Tivrel::Codec codec(named.key);
        benchmark::RegisterBenchmark(("whole/encode/" + named.name).c_str(), WholeEncode, codec);
        benchmark::RegisterBenchmark(("stream/encode/" + named.name).c_str(), StreamEncode, codec);
        benchmark::RegisterBenchmark(("whole/decode/" + named.name).c_str(), WholeDecode, codec);
        benchmark::RegisterBenchmark(("stream/decode/" + named.name).c_str(), StreamDecode, codec);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
