#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `scripts/bench.sh --readme` does, on a short run at the in-cache size: bench/report.py puts
# the run into copies of docs/performance.md and README.md, between their markers, and the README
# gets the one table, with a link to the rest.
#   bench_report_test.sh SOURCE TIVREL_BENCH WORK
set -euo pipefail
source=$1 bench=$2 work=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/docs" "$work/results"
cp "$source/README.md" "$work/README.md"
cp "$source/docs/performance.md" "$work/docs/performance.md"
# Debian's python3, which has matplotlib, wherever PATH puts another one first.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$source/bench/report.py" "$work/results/bench.json" --run "$bench" \
    --markdown "$work/results/bench.md" --plot "$work/results/bench.png" \
    --readme "$work/docs/performance.md" --front-page "$work/README.md" -- \
    '--benchmark_filter=/1048576$' --benchmark_min_time=0.01 --benchmark_repetitions=2 \
    --benchmark_report_aggregates_only=true > "$work/report.log" 2>&1 \
    || { cat "$work/report.log"; fail "bench/report.py"; }

block() {
    sed -n '/<!-- benchmark results: begin -->/,/<!-- benchmark results: end -->/p' "$1"
}
readme=$(block "$work/README.md")
grep -q '^\*\*At 1 MiB (in cache)\*\*$' <<< "$readme" || fail "the README has no table of 1 MiB"
rows=$(grep -c '^| [a-z0-9]* | [a-z0-9-]* | [0-9.]* | [0-9.]* |' <<< "$readme" || true)
kernels=$("$bench" --benchmark_list_tests | sed -n 's|^encode/\([^/]*\)/builtin/1048576$|\1|p' | wc -l)
[ "$rows" = $((kernels * 4)) ] || fail "the README's table has $rows rows, not four keys by $kernels kernels"
grep -q '(docs/performance.md)' <<< "$readme" || fail "the README's table does not link to docs/performance.md"
[ "$(grep -c '^| ' <<< "$readme")" -le $((rows + 2)) ] || fail "the README holds more than the one table"
# Everything outside the markers stays as it was.
diff <(sed '/<!-- benchmark results: begin -->/,/<!-- benchmark results: end -->/d' "$source/README.md") \
     <(sed '/<!-- benchmark results: begin -->/,/<!-- benchmark results: end -->/d' "$work/README.md") \
    || fail "bench/report.py changed the README outside its markers"
performance=$(block "$work/docs/performance.md")
grep -q 'bench.png)$' <<< "$performance" || fail "docs/performance.md shows no plot"
grep -q '^\*\*At 1 MiB (in cache)\*\*$' <<< "$performance" || fail "docs/performance.md has no table of 1 MiB"
grep -q 'results/bench.md)' <<< "$performance" || fail "docs/performance.md does not link to the full tables"
[ -s "$work/results/bench.png" ] || fail "no plot was written"
echo "bench/report.py wrote the README's one table ($rows rows) and docs/performance.md"
