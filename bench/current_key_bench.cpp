// SPDX-License-Identifier: MIT
// What the global Encode costs when Key switches among a few keys, beside the same call under one
// fixed key, in the same run. Every iteration assigns Key (the same key, for the fixed case), so
// the difference is what finding the key's codec costs. Compare medians of several repetitions.
//
// Names: global-encode/keys:N, N keys taken in turn; 1 is the fixed key.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <tivrel/tivrel.h>

#include "test_keys.h"

namespace {

void GlobalEncode(benchmark::State& state)
{
    const std::vector<TestKeys::Named> named = TestKeys::All();
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string source = "sixteen bytes...";
    std::size_t next = 0;
    for (auto _ : state) {
        Tivrel::Key = named[next].key;
        next = next + 1 == count ? 0 : next + 1;
        benchmark::DoNotOptimize(Tivrel::Encode(source));
    }
    Tivrel::Key = std::string(Tivrel::DefaultKey);
}

// Up to four keys is what each thread keeps codecs for; five shows what happens past that.
BENCHMARK(GlobalEncode)->Name("global-encode/keys")->Arg(1)->Arg(2)->Arg(4)->Arg(5);

} // namespace
