// SPDX-License-Identifier: MIT
// Throughput of every kernel this machine runs, under keys of different shapes, beside two
// baselines measured in the same run: memcpy of the same size, and OpenSSL's Base64 with its one
// fixed alphabet. The machine these run on is shared and noisy, so what to quote is the median of
// several repetitions (--benchmark_repetitions) and the ratios to the baselines, not a single time.
//
// Every benchmark is named operation/kernel/key/size (baselines: operation/size), where size is
// the bytes read per call: source bytes for encoding, encoded characters for decoding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <tivrel/kernels.h>
#include <tivrel/tivrel.h>

#include "bench_inputs.h"
#include "bench_keys.h"
#include "key_setup_bench.h"
#include "machine_context.h"
#include "test_keys.h"

namespace {

using BenchInputs::Encoded;
using BenchInputs::Output;
using BenchInputs::Source;

// From one Base64 group to the last level of cache and well beyond it.
constexpr std::array<std::size_t, 5> Sizes = {16, std::size_t{1} << 10, std::size_t{64} << 10,
                                              std::size_t{1} << 20, BenchInputs::MaxSize};

using BenchKeys::BenchKey;
using BenchKeys::Keys;

const unsigned char* Bytes(const char* p)
{
    return reinterpret_cast<const unsigned char*>(p);
}
unsigned char* Bytes(char* p)
{
    return reinterpret_cast<unsigned char*>(p);
}

// Each benchmark makes one untimed call first and checks its output, so that a broken kernel shows
// up as an error in the report instead of as a fast time; the call also brings the input into the
// cache as the timed calls will find it.

// The first size / 3 groups of any encoding of a prefix of Source() equal those of the reference
// encoding; only a padded last group can differ.
bool EncodingMatches(std::string_view key, const char* out, std::size_t size)
{
    const std::string_view expected = Encoded(key).substr(0, size / 3 * 4);
    return std::string_view(out, expected.size()) == expected;
}

bool DecodingMatches(const char* out, std::size_t produced, std::size_t textSize)
{
    return std::string_view(out, produced) == Source().substr(0, textSize / 4 * 3);
}

void Encode(benchmark::State& state, const Tivrel::Codec& codec, std::size_t size)
{
    const std::string_view source = Source().substr(0, size);
    char* out = Output();
    codec.EncodeInto(source, out);
    if (!EncodingMatches(codec.Key(), out, size)) {
        state.SkipWithError("the encoding differs from the plain kernel's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.EncodeInto(source, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void Decode(benchmark::State& state, const Tivrel::Codec& codec, std::size_t size)
{
    const std::string_view text = Encoded(codec.Key()).substr(0, size);
    char* out = Output();
    if (!DecodingMatches(out, codec.DecodeInto(text, out), size)) {
        state.SkipWithError("the decoding differs from the source");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.DecodeInto(text, out));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void Memcpy(benchmark::State& state, std::size_t size)
{
    const char* source = Source().data();
    char* out = Output();
    for (auto _ : state) {
        std::memcpy(out, source, size);
        // Without these the compiler may drop a copy whose destination nobody reads.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void OpensslEncode(benchmark::State& state, std::size_t size)
{
    const auto* source = Bytes(Source().data());
    const int length = static_cast<int>(size);
    char* out = Output();
    EVP_EncodeBlock(Bytes(out), source, length);
    if (!EncodingMatches(TestKeys::Rfc4648, out, size)) {
        state.SkipWithError("OpenSSL's encoding differs from the RFC 4648 key's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(Bytes(out), source, length));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void OpensslDecode(benchmark::State& state, std::size_t size)
{
    const auto* text = Bytes(Encoded(TestKeys::Rfc4648).data());
    const int length = static_cast<int>(size);
    char* out = Output();
    const int produced = EVP_DecodeBlock(Bytes(out), text, length);
    if (produced < 0 || !DecodingMatches(out, static_cast<std::size_t>(produced), size)) {
        state.SkipWithError("OpenSSL's decoding differs from the source");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(Bytes(out), text, length));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// Joins the parts of a benchmark's name with '/'.
std::string Name(std::initializer_list<std::string_view> parts)
{
    std::string name;
    for (const std::string_view part : parts) {
        if (!name.empty()) {
            name += '/';
        }
        name += part;
    }
    return name;
}

template <typename Function>
void Register(const std::string& name, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(function));
}

// Size by size, so that the baselines run close in time to the codec runs they are compared with.
void RegisterAll()
{
    const std::vector<BenchKey> keys = Keys();
    const auto kernels = Tivrel::SupportedKernels();
    for (const std::size_t size : Sizes) {
        const std::string at = std::to_string(size);
        Register(Name({"memcpy", at}), [size](benchmark::State& s) { Memcpy(s, size); });
        Register(Name({"openssl-encode", at}),
                 [size](benchmark::State& s) { OpensslEncode(s, size); });
        Register(Name({"openssl-decode", at}),
                 [size](benchmark::State& s) { OpensslDecode(s, size); });
        for (const std::string_view kernel : kernels) {
            for (const BenchKey& key : keys) {
                const Tivrel::Codec codec(key.key, kernel);
                Register(Name({"encode", kernel, key.name, at}),
                         [codec, size](benchmark::State& s) { Encode(s, codec, size); });
                Register(Name({"decode", kernel, key.name, at}),
                         [codec, size](benchmark::State& s) { Decode(s, codec, size); });
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    AddMachineContext();
    RegisterAll();
    RegisterKeySetup();
    RegisterSmallSizes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
