#!/usr/bin/env bash
# Measures the tivrel command beside cat and GNU base64 on the same file, in the same run, both
# ways: encoding the file, and decoding its encoding. Every program reads the file from the page
# cache; each way is timed twice, writing into /dev/null (the programs' own cost; cat's is what
# reading a file costs at all) and into a pipe that is drained (as in a pipeline). The runs of
# the three programs take turns, round after round, so that the load of a shared machine falls
# on all of them alike; the table gives the median of the rounds and the ratios of the medians.
# Not a test: quote medians and ratios only.
#
#   scripts/bench-cli.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
size_mib=${2:-256}
rounds=${3:-21}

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

python3 - "$tivrel" "$work" "$size_mib" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time

tivrel, work, size_mib, rounds = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
ways = {
    "encode": {"cat": ["cat", f"{work}/data"], "tivrel": [tivrel, f"{work}/data"],
               "base64": ["base64", "-w0", f"{work}/data"]},
    "decode": {"cat": ["cat", f"{work}/data.tiv"], "tivrel": [tivrel, "-d", f"{work}/data.tiv"],
               "base64": ["base64", "-d", f"{work}/data.b64"]},
}
chunk = bytearray(1 << 20)

def seconds(command, output):
    start = time.perf_counter()
    if output == "null":
        with open(os.devnull, "wb") as null:
            subprocess.run(command, stdout=null, check=True)
    else:
        with subprocess.Popen(command, stdout=subprocess.PIPE, bufsize=0) as p:
            while p.stdout.readinto(chunk):
                pass
        if p.returncode != 0:
            raise SystemExit(f"{command} failed")
    return time.perf_counter() - start

print(f"{size_mib:.0f} MiB of random bytes, {rounds} rounds; MiB/s counts the unencoded bytes "
      "both ways.\n")
print("| way | output | cat | tivrel | GNU base64 | tivrel ÷ cat | tivrel ÷ base64 |")
print("|---|---|---|---|---|---|---|")
for way, commands in ways.items():
    for output in ("null", "pipe"):
        times = {name: [] for name in commands}
        names = list(commands)
        for r in range(3 + rounds):
            # The first three rounds warm the page cache and are not counted; the order turns
            # each round so that no program always follows the same one.
            for name in names[r % 3:] + names[:r % 3]:
                t = seconds(commands[name], output)
                if r >= 3:
                    times[name].append(t)
        m = {name: statistics.median(t) for name, t in times.items()}
        cell = {n: f"{m[n] * 1000:.0f} ms, {size_mib / m[n]:.0f} MiB/s" for n in m}
        where = "/dev/null" if output == "null" else "a pipe"
        print(f"| {way} | {where} | {cell['cat']} | {cell['tivrel']} | {cell['base64']} | "
              f"{m['cat'] / m['tivrel']:.2f}× | {m['base64'] / m['tivrel']:.2f}× |", flush=True)
PY
