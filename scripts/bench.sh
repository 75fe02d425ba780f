#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Release, runs every benchmark with repetitions and turns the run into Markdown tables and
# a plot:
#   scripts/bench.sh            writes build/bench-report/bench.{json,md,png}
#   scripts/bench.sh --readme   writes bench/results/bench.{md,png} (the full tables and the plot)
#                               and puts the run into docs/performance.md and its table of the
#                               in-cache size into README.md; the raw results stay in
#                               build/bench-report/bench.json, out of git
# The repetitions of all benchmarks run in a random order, so that a burst of load from another
# program on the machine spreads over many benchmarks instead of falling on a few neighbouring
# ones. BENCH_REPETITIONS (default 5) and BENCH_MIN_TIME (seconds per repetition, default 0.2)
# trade time for steadier medians; more arguments for the benchmark go in BENCH_ARGS, for example
# BENCH_ARGS=--benchmark_filter=/1048576 for the in-cache size only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

out=build/bench-report
json=build/bench-report/bench.json
readme=()
if [ "${1:-}" = "--readme" ]; then
    out=bench/results
    readme=(--readme docs/performance.md --front-page README.md)
fi
build=build/bench-release
mkdir -p "$out" "$(dirname "$json")"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIVREL_BUILD_TESTS=OFF -DTIVREL_BUILD_BENCH=ON
cmake --build "$build" --target tivrel_bench

# Debian's python3, which python3-matplotlib serves, even where another python3 comes first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# shellcheck disable=SC2086 # BENCH_ARGS is a list of arguments.
"$python" bench/report.py "$json" --run "$build/bench/tivrel_bench" \
    --markdown "$out/bench.md" --plot "$out/bench.png" "${readme[@]}" -- \
    --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
    --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    ${BENCH_ARGS:-}

echo "Wrote $json, $out/bench.md and $out/bench.png"
