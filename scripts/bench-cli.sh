#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the tivrel command beside cat and GNU base64 on the same file, in the same run, every
# way: encoding the file, decoding its encoding, and decoding GNU base64's 76-column text. Every
# program reads the file from the page cache; each way is timed three times: the file as an
# operand into /dev/null (the programs' own cost; cat's is what reading a file costs at all),
# the file into a pipe that is drained (as in a pipeline), and a pipe that cat fills from the
# file into /dev/null (standard input that is no file). The runs of the three programs take
# turns, round after round, so that the load of a shared machine falls on all of them alike; the
# table gives the median of the rounds and the ratios of the medians. Not a test: quote medians
# and ratios only. For two cores, run it under taskset -c 0,1.
#
# BASELINE, another build directory (of an earlier version, say): its tivrel joins the turns on
# the ways that it can read, with a column of its own and the ratio of the two tivrel medians.
#
#   scripts/bench-cli.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS] [BASELINE_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
size_mib=${2:-256}
rounds=${3:-21}
baseline=${4:+$(realpath "$4/cli/tivrel")}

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
base64 < "$work/data" > "$work/data.wrapped"

python3 - "$tivrel" "$work" "$size_mib" "$rounds" "$baseline" <<'PY'
import os, statistics, subprocess, sys, time

tivrel, work, size_mib, rounds = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
baseline = sys.argv[5]
# Each way: each program's command, whose last argument is the file it reads.
ways = {
    "encode": {"cat": ["cat", f"{work}/data"], "tivrel": [tivrel, f"{work}/data"],
               "base64": ["base64", "-w0", f"{work}/data"]},
    "decode": {"cat": ["cat", f"{work}/data.tiv"], "tivrel": [tivrel, "-d", f"{work}/data.tiv"],
               "base64": ["base64", "-d", f"{work}/data.b64"]},
    # GNU base64's own 76-column text, which both decode.
    "decode 76-col": {"cat": ["cat", f"{work}/data.wrapped"],
                      "tivrel": [tivrel, "-d", "-k", "base64", f"{work}/data.wrapped"],
                      "base64": ["base64", "-d", f"{work}/data.wrapped"]},
}
if baseline:
    # The 76-column text is left out: a tivrel that reads line breaks as digits decodes it to
    # other bytes, and in other time.
    ways["encode"]["baseline"] = [baseline, f"{work}/data"]
    ways["decode"]["baseline"] = [baseline, "-d", f"{work}/data.tiv"]
chunk = bytearray(1 << 20)

def seconds(command, source, output):
    """One run: the file as an operand, or (source "pipe") standard input a pipe that cat fills
    from the file; the output /dev/null, or a pipe that this script drains."""
    start = time.perf_counter()
    feeder = None
    stdin = subprocess.DEVNULL
    if source == "pipe":
        feeder = subprocess.Popen(["cat", command[-1]], stdout=subprocess.PIPE)
        stdin = feeder.stdout
        command = command[:-1]
    if output == "null":
        with open(os.devnull, "wb") as null:
            subprocess.run(command, stdin=stdin, stdout=null, check=True)
    else:
        with subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, bufsize=0) as p:
            while p.stdout.readinto(chunk):
                pass
        if p.returncode != 0:
            raise SystemExit(f"{command} failed")
    if feeder:
        feeder.stdout.close()
        feeder.wait()
    return time.perf_counter() - start

print(f"{size_mib:.0f} MiB of random bytes, {rounds} rounds, on {len(os.sched_getaffinity(0))} CPUs; "
      "MiB/s counts the unencoded bytes every way.\n")
extra = " baseline tivrel | tivrel ÷ baseline |" if baseline else ""
print("| way | input | output | cat | tivrel | GNU base64 | tivrel ÷ cat | tivrel ÷ base64 |" + extra)
print("|---|---|---|---|---|---|---|---|" + ("---|---|" if baseline else ""))
for way, commands in ways.items():
    for source, output in (("file", "null"), ("file", "pipe"), ("pipe", "null")):
        times = {name: [] for name in commands}
        names = list(commands)
        for r in range(3 + rounds):
            # The first three rounds warm the page cache and are not counted; the order turns
            # each round so that no program always follows the same one.
            turn = r % len(names)
            for name in names[turn:] + names[:turn]:
                t = seconds(commands[name], source, output)
                if r >= 3:
                    times[name].append(t)
        m = {name: statistics.median(t) for name, t in times.items()}
        cell = {n: f"{m[n] * 1000:.0f} ms, {size_mib / m[n]:.0f} MiB/s" for n in m}
        where = "/dev/null" if output == "null" else "a pipe"
        print(f"| {way} | {'the file' if source == 'file' else 'a pipe'} | {where} | {cell['cat']} | "
              f"{cell['tivrel']} | {cell['base64']} | {m['cat'] / m['tivrel']:.2f}× | "
              f"{m['base64'] / m['tivrel']:.2f}× |" +
              (f" {cell['baseline']} | {m['baseline'] / m['tivrel']:.2f}× |" if "baseline" in m
               else " | |" if baseline else ""), flush=True)
PY
