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

# -N runs each command without a shell, so no shell start-up is in the figures.
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/encode.json" \
    -n cat "cat $work/data" \
    -n tivrel "$tivrel $work/data" \
    -n base64 "base64 -w0 $work/data"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/decode.json" \
    -n cat "cat $work/data.tiv" \
    -n tivrel "$tivrel -d $work/data.tiv" \
    -n base64 "base64 -d $work/data.b64"

python3 - "$size_mib" "$work/encode.json" "$work/decode.json" <<'PY'
import json, sys

size_mib = float(sys.argv[1])
print(f"\n{size_mib:.0f} MiB of random bytes; throughput counts the source bytes, so each way "
      "moves the same data.")
print(f"{'way':<7} {'program':<7} {'median s':>9} {'MiB/s':>8}   {'x cat':>6} {'x base64':>9}")
for way, path in (("encode", sys.argv[2]), ("decode", sys.argv[3])):
    medians = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
    for program in ("cat", "tivrel", "base64"):
        m = medians[program]
        print(f"{way:<7} {program:<7} {m:>9.4f} {size_mib / m:>8.0f}   "
              f"{medians['cat'] / m:>6.2f} {medians['base64'] / m:>9.2f}")
PY
