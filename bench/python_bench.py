#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Measures the Python module tivrel beside the standard library's Base64 in the same run.

    /usr/bin/python3 bench/python_bench.py [--module-dir build/release/python] [--rounds 21]

What a script writes today for an alphabet of its own is base64.b64encode(data).translate(table)
to encode and text.translate(back) then base64.b64decode to decode; with the RFC 4648 alphabet it
calls base64.b64encode and base64.b64decode (binascii) directly. Each case is timed at 1 MiB and
at 16 B. The candidates of one size take turns round after round, so that the load of a shared
machine falls on all of them alike; each figure is the median over the rounds of the time of one
call, and each ratio divides two medians of this run: above 1 means tivrel is faster. At 16 B
the cost of one call is also given as tivrel's time over base64's (below 2 is the aim).
"""
import argparse
import base64
import os
import random
import statistics
import sys
import threading
import time

RFC4648 = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="


def per_call(function, budget):
    """Seconds per call of function, timed over enough calls to fill about budget seconds."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            function()
        elapsed = time.perf_counter() - start
        if elapsed >= budget:
            return elapsed / calls
        calls *= 2 if elapsed < budget / 8 else max(2, int(budget / max(elapsed, 1e-9)) + 1)


def measure(candidates, rounds, budget):
    """Median seconds per call of each candidate, the candidates taking turns each round."""
    times = {name: [] for name in candidates}
    for _ in range(rounds):
        for name, function in candidates.items():
            times[name].append(per_call(function, budget))
    return {name: statistics.median(values) for name, values in times.items()}


def per_call_each(function, calls, progress=None):
    """Median seconds of one call of function, each of calls calls timed on its own, so that a
    call that waited for the GIL shows as one slow call and not as a share of a total; and, where
    progress reads a busy thread's count, whether that thread ran during most calls, as it can
    only while the call has let the GIL go."""
    times = []
    ran = 0
    for _ in range(calls):
        before = progress() if progress else 0
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
        if progress and progress() != before:
            ran += 1
    return statistics.median(times), ran > calls // 2


def beside_busy_thread(function, calls):
    """per_call_each(function, calls) while another Python thread keeps the interpreter busy."""
    stop = threading.Event()
    started = threading.Event()
    count = [0]

    def busy():
        started.set()
        while not stop.is_set():
            count[0] += 1

    thread = threading.Thread(target=busy)
    thread.start()
    started.wait()
    try:
        return per_call_each(function, calls, lambda: count[0])
    finally:
        stop.set()
        thread.join()


def show(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module-dir", help="where the built module is (default: found on the path)")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--budget", type=float, default=0.02, help="seconds per timing")
    args = parser.parse_args()
    if args.module_dir:
        sys.path.insert(0, os.path.abspath(args.module_dir))
    import tivrel

    custom_key = tivrel.DEFAULT_KEY.encode("ascii")
    to_custom = bytes.maketrans(RFC4648, custom_key)
    from_custom = bytes.maketrans(custom_key, RFC4648)
    custom = tivrel.Codec(custom_key)
    rfc = tivrel.Codec(RFC4648)

    rows = []
    for size_name, size in (("1 MiB", 1 << 20), ("16 B", 16)):
        data = random.Random(size).randbytes(size)
        custom_text = custom.encode(data)
        rfc_text = rfc.encode(data)
        assert base64.b64encode(data).translate(to_custom) == custom_text
        assert base64.b64decode(custom_text.translate(from_custom)) == data
        candidates = {
            "custom encode: b64encode + translate": lambda: base64.b64encode(data).translate(to_custom),
            "custom encode: Codec.encode": lambda: custom.encode(data),
            "custom encode: tivrel.encode": lambda: tivrel.encode(data),
            "custom decode: translate + b64decode": lambda: base64.b64decode(custom_text.translate(from_custom)),
            "custom decode: Codec.decode": lambda: custom.decode(custom_text),
            "custom decode: tivrel.decode": lambda: tivrel.decode(custom_text),
            "RFC encode: base64.b64encode": lambda: base64.b64encode(data),
            "RFC encode: Codec.encode": lambda: rfc.encode(data),
            "RFC decode: base64.b64decode": lambda: base64.b64decode(rfc_text),
            "RFC decode: Codec.decode": lambda: rfc.decode(rfc_text),
        }
        medians = measure(candidates, args.rounds, args.budget)

        def ratio(baseline, candidate):
            return medians[baseline] / medians[candidate]

        comparisons = [
            ("custom key, encode", "custom encode: b64encode + translate", "custom encode: Codec.encode"),
            ("custom key, encode", "custom encode: b64encode + translate", "custom encode: tivrel.encode"),
            ("custom key, decode", "custom decode: translate + b64decode", "custom decode: Codec.decode"),
            ("custom key, decode", "custom decode: translate + b64decode", "custom decode: tivrel.decode"),
            ("RFC key, encode", "RFC encode: base64.b64encode", "RFC encode: Codec.encode"),
            ("RFC key, decode", "RFC decode: base64.b64decode", "RFC decode: Codec.decode"),
        ]
        for case, baseline, candidate in comparisons:
            rows.append((size_name, case, baseline.split(": ")[1], show(medians[baseline]),
                         candidate.split(": ")[1], show(medians[candidate]),
                         f"{ratio(baseline, candidate):.2f}×"))
        if size == 16:
            # The cost of one small call against one call of base64's function for the same way.
            for candidate, baseline in (("custom encode: Codec.encode", "RFC encode: base64.b64encode"),
                                        ("custom encode: tivrel.encode", "RFC encode: base64.b64encode"),
                                        ("custom decode: Codec.decode", "RFC decode: base64.b64decode"),
                                        ("custom decode: tivrel.decode", "RFC decode: base64.b64decode")):
                cost = medians[candidate] / medians[baseline]
                rows.append((size_name, "cost of one call", baseline.split(": ")[1], show(medians[baseline]),
                             candidate.split(": ")[1], show(medians[candidate]), f"cost {cost:.2f}×"))

    # Beside a busy Python thread: a call that lets the GIL go waits, to take it back, for the
    # busy thread to give it up, which it does after the switch interval. Alone and beside are
    # measured in turns, round after round. The bound is 1.5 times the time alone, plus, where
    # the call lets the GIL go (the busy thread runs meanwhile), the one switch interval that the
    # busy thread may then run for.
    gil_rows = []
    interval = sys.getswitchinterval()
    for size_name, size, calls in (("16 KiB", 16 << 10, 400), ("1 MiB", 1 << 20, 100),
                                   ("16 MiB", 16 << 20, 15), ("64 MiB", 64 << 20, 5)):
        data = random.Random(size).randbytes(size)
        text = custom.encode(data)
        for way, function in (("encode", lambda: custom.encode(data)), ("decode", lambda: custom.decode(text))):
            alone, beside, released = [], [], []
            for _ in range(max(3, args.rounds // 4)):
                alone.append(per_call_each(function, calls)[0])
                median, ran = beside_busy_thread(function, calls)
                beside.append(median)
                released.append(ran)
            alone, beside = statistics.median(alone), statistics.median(beside)
            releases = sum(released) > len(released) // 2
            bound = 1.5 * alone + (interval if releases else 0)
            gil_rows.append((size_name, f"Codec.{way}", show(alone), show(beside), f"{beside / alone:.2f}×",
                             "yes" if releases else "no", show(bound), "yes" if beside <= bound else "NO"))
        del data, text

    # The module-level functions with a key of the caller's against a Codec kept by the caller.
    key_rows = []
    data = random.Random(1024).randbytes(1024)
    text = custom.encode(data)
    key_bytes, key_str = bytes(custom_key), custom_key.decode("ascii")
    candidates = {
        "Codec.encode": lambda: custom.encode(data),
        "tivrel.encode(data, key bytes)": lambda: tivrel.encode(data, key_bytes),
        "tivrel.encode(data, key str)": lambda: tivrel.encode(data, key_str),
        "Codec.decode": lambda: custom.decode(text),
        "tivrel.decode(text, key bytes)": lambda: tivrel.decode(text, key_bytes),
        "tivrel.decode(text, key str)": lambda: tivrel.decode(text, key_str),
    }
    medians = measure(candidates, args.rounds, args.budget)
    for name in candidates:
        baseline = "Codec.encode" if "encode" in name else "Codec.decode"
        key_rows.append(("1 KiB", name, show(medians[name]), f"{medians[name] / medians[baseline]:.2f}×"))

    print(f"tivrel {tivrel.__file__}, Python {sys.version.split()[0]}, "
          f"medians of {args.rounds} rounds; ratios are baseline time ÷ tivrel time")
    print()
    print("| size | case | baseline | time | tivrel | time | ratio |")
    print("|---|---|---|---:|---|---:|---:|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print(f"Beside a busy Python thread (switch interval {show(interval)}); medians of single calls")
    print()
    print("| size | call | alone | beside a busy thread | ratio | lets the GIL go | bound | within |")
    print("|---|---|---:|---:|---:|---|---:|---|")
    for row in gil_rows:
        print("| " + " | ".join(row) + " |")
    print()
    print("A key of the caller's on every call; cost against the Codec kept by the caller")
    print()
    print("| size | call | time | cost |")
    print("|---|---|---:|---:|")
    for row in key_rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
