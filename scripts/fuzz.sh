#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, then runs every target at once for a bounded time, each starting from its seed corpus
# in fuzz/corpus. Fails on any finding, and keeps the input that found it in build/fuzz/findings.
#   scripts/fuzz.sh [seconds-per-target]      default 45
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

seconds=${1:-45}
build=build/fuzz
targets=(decode encode large key_text stream)

flags=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
       -DTIVREL_BUILD_FUZZ=ON -DTIVREL_BUILD_BENCH=OFF
       # The library and the oracle get the sanitizers and libFuzzer's coverage hooks too, so that
       # the fuzzer is guided by the code under test and catches its faults where they happen.
       "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer")
if [ -n "${CI:-}" ]; then
    flags+=(-DTIVREL_WERROR=ON)
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" --target "${targets[@]/#/tivrel_fuzz_}"

mkdir -p "$build/logs" "$build/findings"
pids=()
for t in "${targets[@]}"; do
    # New inputs go to the first folder, which outlives the run; the seeds stay as they are.
    mkdir -p "$build/corpus/$t"
    "$build/fuzz/tivrel_fuzz_$t" "$build/corpus/$t" "fuzz/corpus/$t" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
total=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -n 1)
        echo "$t: ${runs:-?} executions in ${seconds} s, no finding"
        total=$((total + ${runs:-0}))
    else
        failed=$((failed + 1))
        echo "$t: FOUND A FAULT (input kept in $build/findings/); the end of its log:"
        tail -n 40 "$build/logs/$t.log"
    fi
done
echo "Total fuzz executions: $total"
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
