// SPDX-License-Identifier: MIT
// What the reading options cost, each beside its baseline in the same run: strict reading of a
// canonical 1 MiB text beside the format's own reading of it, on every kernel and key shape; and
// GNU-style text (76 columns, LF or CR LF) read with line breaks skipped beside the same text on
// one line read by the format's own reading, in byte text and in UTF-8 text. Compare the medians of
// several repetitions (--benchmark_repetitions=9), as ratios: the machine is shared.
//
// Names: plain|strict/kernel/key and unwrapped|wrapped|wrapped-crlf/form/kernel/key; throughput
// counts the decoded bytes, so that wrapped and unwrapped text of the same source compare directly.
#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <tivrel/kernels.h>
#include <tivrel/tivrel.h>

#include "bench_keys.h"

namespace {

using BenchKeys::BenchKey;

const std::string& Source()
{
    return BenchKeys::MebibyteSource();
}

// A key of the shape that GenerateKey draws: 65 of the 72 characters that a shell word needs no
// quotes for, in a random order.
std::string Generated(std::mt19937& rng)
{
    std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%+,-./:=@_";
    std::shuffle(chars.begin(), chars.end(), rng);
    return chars.substr(0, 65);
}

std::vector<BenchKey> Keys()
{
    std::vector<BenchKey> keys = BenchKeys::Keys();
    std::mt19937 rng(778);
    keys.push_back({"generated", Generated(rng)});
    return keys;
}

// Reads text with options, checking once, untimed, that it gives expected.
void Read(benchmark::State& state, const Tivrel::Codec& codec, const std::string& text,
          const Tivrel::ReadOptions& options, std::string_view expected)
{
    std::vector<char> out(Tivrel::Codec::MaxDecodedSize(text.size()));
    const Tivrel::ReadResult first = codec.DecodeInto(text, options, std::span<char>(out));
    if (first.fault || std::string_view(out.data(), first.written) != expected) {
        state.SkipWithError("wrong bytes");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.DecodeInto(text, options, std::span<char>(out)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expected.size()));
}

void Register()
{
    for (const BenchKey& k : Keys()) {
        for (const std::string_view kernel : Tivrel::SupportedKernels()) {
            const Tivrel::Codec codec(k.key, kernel);
            const std::string suffix = std::string(kernel) + "/" + k.name;
            // A canonical text, padded at its end: the source's encoding.
            const std::string canonical = codec.Encode(Source());
            benchmark::RegisterBenchmark(("plain/" + suffix).c_str(), [=](benchmark::State& s) {
                Read(s, codec, canonical, {}, Source());
            });
            benchmark::RegisterBenchmark(("strict/" + suffix).c_str(), [=](benchmark::State& s) {
                Read(s, codec, canonical, {.strict = true}, Source());
            });
            if (k.key.find_first_of("\r\n") != std::string::npos) {
                continue;
            }
            for (const Tivrel::TextForm form : {Tivrel::TextForm::Bytes, Tivrel::TextForm::Utf8}) {
                const std::string formName = form == Tivrel::TextForm::Utf8 ? "utf8/" : "bytes/";
                const std::string oneLine = codec.Encode(Source(), {.form = form});
                const std::string wrapped =
                    codec.Encode(Source(), {.form = form, .lineWidth = 76, .finalLineBreak = true});
                benchmark::RegisterBenchmark(("unwrapped/" + formName + suffix).c_str(),
                                             [=](benchmark::State& s) {
                                                 Read(s, codec, oneLine, {.form = form}, Source());
                                             });
                benchmark::RegisterBenchmark(
                    ("wrapped/" + formName + suffix).c_str(), [=](benchmark::State& s) {
                        Read(s, codec, wrapped, {.form = form, .skipLineBreaks = true}, Source());
                    });
                std::string crlf;
                for (const char c : wrapped) {
                    crlf += c == '\n' ? "\r\n" : std::string_view(&c, 1);
                }
                benchmark::RegisterBenchmark(
                    ("wrapped-crlf/" + formName + suffix).c_str(), [=](benchmark::State& s) {
                        Read(s, codec, crlf, {.form = form, .skipLineBreaks = true}, Source());
                    });
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
