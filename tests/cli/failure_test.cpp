// SPDX-License-Identifier: MIT
#include "failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace Tivrel::Cli;

// Threads that run out of memory together, as the tool's slices can: all of them let go at once
// into the new-handler.
[[noreturn]] void AllRunOutAtOnce(unsigned threads)
{
    std::atomic<bool> go = false;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&go] {
            while (!go.load(std::memory_order_acquire)) {
            }
            MemoryExhausted();
        });
    }
    go.store(true, std::memory_order_release);
    MemoryExhausted();
}

TEST(MemoryExhaustedDeathTest, SaysSoOnceHoweverManyThreadsRunOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 20; ++run) {
        EXPECT_EXIT(AllRunOutAtOnce(16), testing::ExitedWithCode(1), "^tivrel: memory exhausted\n$") << run;
    }
}

} // namespace
