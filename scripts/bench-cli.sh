#!/usr/bin/env bash
# Measures the tivrel command beside cat and GNU base64 on the same file, in the same run, both
# ways: encoding the file, and decoding its encoding. Every program reads the file from the page
# cache and writes to /dev/null, so the figures are the programs' own cost; cat's is the floor
# that reading a file costs at all. Prints hyperfine's timings, then a table of median
# throughputs and ratios. Not a test: the machine is shared, so quote medians and ratios only.
#
#   scripts/bench-cli.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
size_mib=${2:-256}
runs=${3:-15}

bash scripts/install-deps.sh
if [ ! -x "$build/cli/tivrel" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" --target tivrel
fi
tivrel=$(realpath "$build/cli/tivrel")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "${size_mib}M" /dev/urandom > "$work/data"
"$tivrel" < "$work/data" > "$work/data.tiv"
base64 -w0 < "$work/data" > "$work/data.b64"

# -N runs each command without a shell, so no shell start-up is in the figures. Each way is
# measured twice: into /dev/null, which shows the programs' own cost, and into a pipe that
# hyperfine drains, as in a pipeline.
for output in null pipe; do
    hyperfine -N --output="$output" --warmup 3 --runs "$runs" --export-json "$work/encode-$output.json" \
        -n cat "cat $work/data" \
        -n tivrel "$tivrel $work/data" \
        -n base64 "base64 -w0 $work/data"
    hyperfine -N --output="$output" --warmup 3 --runs "$runs" --export-json "$work/decode-$output.json" \
        -n cat "cat $work/data.tiv" \
        -n tivrel "$tivrel -d $work/data.tiv" \
        -n base64 "base64 -d $work/data.b64"
done

python3 - "$size_mib" "$work" <<'PY'
import json, sys

size_mib, work = float(sys.argv[1]), sys.argv[2]
print(f"\n{size_mib:.0f} MiB of random bytes; MiB/s counts the unencoded bytes both ways.\n")
print("| way | output | cat | tivrel | base64 | tivrel ÷ cat | tivrel ÷ base64 |")
print("|---|---|---|---|---|---|---|")
for way in ("encode", "decode"):
    for output in ("null", "pipe"):
        results = json.load(open(f"{work}/{way}-{output}.json"))["results"]
        m = {r["command"]: r["median"] for r in results}
        speed = {p: f"{m[p] * 1000:.0f} ms, {size_mib / m[p]:.0f} MiB/s" for p in m}
        where = "/dev/null" if output == "null" else "a pipe"
        print(f"| {way} | {where} | {speed['cat']} | {speed['tivrel']} | {speed['base64']} | "
              f"{m['cat'] / m['tivrel']:.2f}× | {m['base64'] / m['tivrel']:.2f}× |")
PY
