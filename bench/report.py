#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns one run of tivrel_bench into a Markdown table and a PNG plot.

    bench/report.py RESULTS.json --markdown TABLE.md --plot PLOT.png
    bench/report.py RESULTS.json --run build/bench-release/bench/tivrel_bench -- --benchmark_repetitions=5
    bench/report.py RESULTS.json --plot bench/results/bench.png --readme docs/performance.md \
        --front-page README.md

With --run the benchmark is run first and writes RESULTS.json (the arguments after -- go to it);
without it RESULTS.json is read as it is. Every figure is the median over the run's repetitions,
and every ratio compares two benchmarks of the same run, which is what stays meaningful on a
shared, noisy machine. The plot needs matplotlib (Debian: python3-matplotlib).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
from collections import defaultdict

BASELINE_ENCODE = "openssl-encode"
BASELINE_DECODE = "openssl-decode"
MEMCPY = "memcpy"
SUMMARY_SIZE = 1 << 20
README_BEGIN = "<!-- benchmark results: begin -->"
README_END = "<!-- benchmark results: end -->"
# The order of the rows: the kernels best first, as Tivrel::KernelNames() lists them (the run
# records that list in its context as tivrel_kernels), and the keys from the most structured on.
# The run interleaves its benchmarks, so the order they come in says nothing. Keys not listed
# follow in alphabetical order.
KEY_ORDER = ("builtin", "rfc4648", "high-bytes", "random",
             "shuffled-rfc4648", "random-high-bytes")
# Short inputs: a kernel counts as slower than another at a size only beyond this fraction, which
# is about the spread of repeated runs on a shared machine.
SLOWER_MARGIN = 0.05


def size_label(size):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if size >= scale and size % scale == 0:
            return f"{size // scale} {unit}"
    return f"{size} B"


def run_benchmark(binary, json_path, extra):
    command = [binary, f"--benchmark_out={json_path}", "--benchmark_out_format=json", *extra]
    print("+", " ".join(command), file=sys.stderr)
    # The benchmark's own console table goes to stderr, so that stdout holds only the Markdown.
    subprocess.run(command, check=True, stdout=sys.stderr)


def read_medians(json_path):
    """Returns the run's context, {run_name: median bytes per second} and {run_name: median
    items per second} (the benchmarks that count calls instead of bytes), and the errors.

    A run with repetitions and --benchmark_report_aggregates_only holds only aggregates; one
    without holds the single measurements. Both are read: a median aggregate is taken as it
    stands, otherwise the median of the measurements is formed here.
    """
    with open(json_path, encoding="utf-8") as f:
        run = json.load(f)
    medians = {"bytes_per_second": {}, "items_per_second": {}}
    samples = {field: defaultdict(list) for field in medians}
    errors = {}
    context = run.get("context", {})
    # The short inputs run more repetitions of their own (each one is brief, so a burst of load
    # from another program would move a median of few), and are reported with their count.
    for b in run["benchmarks"]:
        name = b.get("run_name", b["name"])
        key = "small_repetitions" if name.startswith("small/") else "repetitions"
        context[key] = max(context.get(key, 1), b.get("repetitions", 1))
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        for field in medians:
            if field not in b:
                continue
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[field][name] = b[field]
            else:
                samples[field][name].append(b[field])
    for field, by_name in samples.items():
        for name, values in by_name.items():
            medians[field].setdefault(name, statistics.median(values))
    return context, medians["bytes_per_second"], medians["items_per_second"], errors


# The parts of a benchmark's name that Google Benchmark adds for settings of its own.
OWN_SETTINGS = ("min_time:", "repeats:")


def ordered(order, name):
    """A sort key that puts the names of order first, in that order, then the rest by name."""
    return (order.index(name), "") if name in order else (len(order), name)


def kernel_names(context):
    """The kernels of the build that ran, best first, as the run's context lists them."""
    return tuple(name for name in context.get("tivrel_kernels", "").split(",") if name)


class Results:
    """The medians sorted into baselines and codec rows, each a {size: bytes per second}."""

    def __init__(self, medians, calls, kernel_order=()):
        self.baselines = defaultdict(dict)  # name -> size -> value
        self.codec = defaultdict(dict)  # (operation, kernel, key) -> size -> value
        self.kernels, self.keys, sizes = [], [], set()
        # construct/KERNEL/KEYS -> ns per Codec; small/OPERATION/KERNEL/SIZE -> ns per call.
        self.construct = defaultdict(dict)  # keys -> kernel -> ns
        self.small = defaultdict(dict)  # (operation, kernel) -> size -> ns
        for name, value in calls.items():
            # A benchmark with a minimum time or repetitions of its own carries them in its name.
            parts = [p for p in name.split("/") if not p.startswith(OWN_SETTINGS)]
            if parts[0] == "construct" and len(parts) == 3:
                self.construct[parts[2]][parts[1]] = 1e9 / value
            elif parts[0] == "small" and len(parts) == 4:
                self.small[(parts[1], parts[2])][int(parts[3])] = 1e9 / value
        for name, value in medians.items():
            parts = [p for p in name.split("/") if not p.startswith(OWN_SETTINGS)]
            if parts[0] in ("construct", "small"):
                continue
            size = int(parts[-1])
            sizes.add(size)
            if len(parts) == 2:
                self.baselines[parts[0]][size] = value
            elif len(parts) == 4:
                operation, kernel, key = parts[:3]
                self.codec[(operation, kernel, key)][size] = value
                if kernel not in self.kernels:
                    self.kernels.append(kernel)
                if key not in self.keys:
                    self.keys.append(key)
        self.sizes = sorted(sizes)
        # A run from before the context listed the kernels: the plain kernel last.
        self.kernels.sort(key=lambda k: ordered(kernel_order, k) if kernel_order else (k == "plain", k))
        self.keys.sort(key=lambda k: ordered(KEY_ORDER, k))
        self.construct = dict(sorted(self.construct.items(), key=lambda item: ordered(KEY_ORDER, item[0])))

    def rows(self, operation):
        return [(k, key) for k in self.kernels for key in self.keys if (operation, k, key) in self.codec]

    def openssl(self, operation):
        return self.baselines[BASELINE_ENCODE if operation == "encode" else BASELINE_DECODE]


def gbps(value):
    return f"{value / 1e9:.2f}" if value is not None else "–"


def ratio(value, base):
    return f"{value / base:.2f}×" if value is not None and base else "–"


def heading(context, results):
    repetitions = context.get("repetitions", 1)
    cpu = (f"{context.get('cpu_model', 'a CPU')}, {context.get('num_cpus', '?')} CPUs at "
           f"{context.get('mhz_per_cpu', '?')} MHz, vector sets: {context.get('cpu_vector_sets', '?')}; "
           f"best kernel: {context.get('tivrel_best_kernel', '?')}")
    out = [f"One run of `tivrel_bench` on {context.get('host_name', 'this machine')} ({cpu}), "
           f"{context.get('date', '')}; {f'medians of {repetitions} repetitions' if repetitions > 1 else 'one repetition'}. Throughput is in GB/s "
           "(10⁹ bytes per second): encoding counts source bytes, decoding counts the encoded "
           "characters it reads. Each ratio divides two medians of the same run at the same "
           "size: memcpy, and OpenSSL's `EVP_EncodeBlock`/`EVP_DecodeBlock` with its fixed "
           "Base64 alphabet."]
    if repetitions == 1:
        out.append("")
        out.append("(This run had one repetition only, so each figure is a single measurement.)")
    return out


def summary_table(results):
    sizes = results.sizes
    memcpy = results.baselines[MEMCPY]
    if SUMMARY_SIZE not in sizes:
        return []
    out = ["", f"**At {size_label(SUMMARY_SIZE)} (in cache)**", ""]
    rows = []
    for kernel in results.kernels:
        for key in results.keys:
            enc = results.codec.get(("encode", kernel, key), {}).get(SUMMARY_SIZE)
            dec = results.codec.get(("decode", kernel, key), {}).get(SUMMARY_SIZE)
            rows.append([kernel, key, gbps(enc), gbps(dec),
                         ratio(enc, memcpy.get(SUMMARY_SIZE)), ratio(dec, memcpy.get(SUMMARY_SIZE)),
                         ratio(enc, results.openssl("encode").get(SUMMARY_SIZE)),
                         ratio(dec, results.openssl("decode").get(SUMMARY_SIZE))])
    out.append(simple_table(["kernel", "key", "encode GB/s", "decode GB/s", "encode / memcpy",
                             "decode / memcpy", "encode / OpenSSL", "decode / OpenSSL"], rows, 2))
    return out


def key_setup_table(results):
    if not results.construct:
        return []
    out = ["", "**Making a Codec for a new key** (ns per `Codec(key)`: with the best kernel, and "
           "with the plain kernel, which builds no kernel tables)", ""]
    rows = [[keys, f"{kernels.get('best', float('nan')):.0f}", f"{kernels.get('plain', float('nan')):.0f}"]
            for keys, kernels in results.construct.items()]
    out.append(simple_table(["keys", "best kernel, ns", "plain kernel, ns"], rows, 1))
    return out


def small_sizes_table(results, context):
    """Per kernel and operation: the time at the smallest and the largest size, and the largest
    drop in time from one size to a larger one (a step), which should be none."""
    if not results.small:
        return []
    sizes = sorted({s for values in results.small.values() for s in values})
    out = ["", f"**Short inputs, {size_label(sizes[0])} to {size_label(sizes[-1])} in steps of "
           f"{sizes[1] - sizes[0]} bytes** (built-in key; ns per call, medians of "
           f"{context.get('small_repetitions', 1)} repetitions; a step is the most the time "
           "falls from one size to any larger one)", ""]
    rows = []
    for (operation, kernel), values in sorted(results.small.items(), key=lambda item: (
            item[0][0] != "encode", results.kernels.index(item[0][1]) if item[0][1] in results.kernels else 0)):
        ordered = [values[s] for s in sizes if s in values]
        step = max((ordered[i] - min(ordered[i + 1:]) for i in range(len(ordered) - 1)), default=0.0)
        rows.append([operation, kernel, f"{ordered[0]:.1f}", f"{ordered[-1]:.1f}", f"{max(step, 0.0):.1f}"])
    out.append(simple_table(["operation", "kernel", f"{size_label(sizes[0])}, ns",
                             f"{size_label(sizes[-1])}, ns", "largest step, ns"], rows, 2))
    best = results.kernels[0] if results.kernels else None
    for operation in ("encode", "decode"):
        if (operation, best) not in results.small:
            continue
        slower = [s for s in sizes if any(results.small[(operation, best)].get(s, 0)
                                          > values.get(s, float("inf")) * (1 + SLOWER_MARGIN)
                                          for (op, kernel), values in results.small.items()
                                          if op == operation and kernel != best)]
        out.append("")
        out.append(f"{operation.capitalize()}, the best kernel ({best}) was more than "
                   f"{SLOWER_MARGIN:.0%} slower than another kernel at "
                   + (", ".join(size_label(s) for s in slower) if slower else "no size") + ".")
    return out


def full_tables(results):
    sizes = results.sizes
    size_columns = [size_label(s) for s in sizes]
    memcpy = results.baselines[MEMCPY]
    out = ["", "**Throughput, GB/s**", ""]
    rows = [["memcpy", "", ""] + [gbps(memcpy.get(s)) for s in sizes]]
    for operation in ("encode", "decode"):
        rows.append([operation, "OpenSSL", "RFC 4648"] + [gbps(results.openssl(operation).get(s)) for s in sizes])
        for kernel, key in results.rows(operation):
            rows.append([operation, kernel, key] + [gbps(results.codec[(operation, kernel, key)].get(s)) for s in sizes])
    out.append(simple_table(["operation", "kernel", "key"] + size_columns, rows, 3))

    for title, base_of in (("memcpy", lambda op: memcpy), ("OpenSSL", results.openssl)):
        out += ["", f"**Ratio to {title} of the same size**", ""]
        rows = []
        for operation in ("encode", "decode"):
            base = base_of(operation)
            for kernel, key in results.rows(operation):
                values = results.codec[(operation, kernel, key)]
                rows.append([operation, kernel, key] + [ratio(values.get(s), base.get(s)) for s in sizes])
        out.append(simple_table(["operation", "kernel", "key"] + size_columns, rows, 3))
    return out


def error_list(errors):
    if not errors:
        return []
    return ["", "**Benchmarks that reported an error**", ""] + [
        f"- `{name}`: {message}" for name, message in sorted(errors.items())]


def markdown(context, results, errors, full_tables_link=None):
    """The whole report; with full_tables_link, the short one for the README, which points there
    for the tables by size."""
    out = heading(context, results) + summary_table(results) + key_setup_table(results)
    out += small_sizes_table(results, context)
    if full_tables_link:
        out += ["", f"Every size from 16 B to 64 MiB, and the ratios at each, are in "
                f"[{full_tables_link}]({full_tables_link}), from the same run."]
    else:
        out += full_tables(results)
    out += error_list(errors)
    return "\n".join(out) + "\n"


def front_page(context, results, details_link):
    """The README's one table: the in-cache size, with where the rest of the run is."""
    repetitions = context.get("repetitions", 1)
    out = [f"One run of `tivrel_bench` on {context.get('cpu_model', 'a CPU')} "
           f"(best kernel: {context.get('tivrel_best_kernel', '?')}), {context.get('date', '')}, "
           f"medians of {repetitions} repetitions; GB/s, and ratios to `memcpy` and to OpenSSL's "
           "Base64 in the same run."]
    out += summary_table(results)
    out += ["", f"The other sizes, making a key's tables and short inputs: [{details_link}]({details_link})."]
    return "\n".join(out) + "\n"


def simple_table(header, rows, text_columns):
    """A Markdown table whose first text_columns columns are left-aligned and the rest right."""
    align = ["---"] * text_columns + ["---:"] * (len(header) - text_columns)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def plot(results, png_path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter

    sizes = results.sizes
    styles = ["-", "--", ":", "-."]
    markers = ["o", "s", "^", "D", "v", "P"]
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    figure, axes = plt.subplots(1, 2, figsize=(12, 5), sharey=True)
    for axis, operation in zip(axes, ("encode", "decode")):
        memcpy = results.baselines[MEMCPY]
        axis.plot(sizes, [memcpy.get(s, float("nan")) / 1e9 for s in sizes],
                  color="black", linestyle="--", linewidth=1, label="memcpy")
        openssl = results.openssl(operation)
        axis.plot(sizes, [openssl.get(s, float("nan")) / 1e9 for s in sizes],
                  color="grey", linestyle=":", linewidth=2, marker="x", label="OpenSSL (RFC 4648)")
        for kernel, key in results.rows(operation):
            values = results.codec[(operation, kernel, key)]
            k = results.kernels.index(kernel)
            j = results.keys.index(key)
            axis.plot(sizes, [values.get(s, float("nan")) / 1e9 for s in sizes],
                      color=colours[k % len(colours)], linestyle=styles[j % len(styles)],
                      marker=markers[j % len(markers)], label=f"{kernel}, {key}")
        axis.set_xscale("log", base=2)
        axis.set_yscale("log")
        # Plain numbers read better than powers of ten over this range.
        axis.yaxis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:g}"))
        axis.yaxis.set_minor_formatter(FuncFormatter(lambda v, _: f"{v:g}" if f"{v:g}"[0] in "25" else ""))
        axis.set_xticks(sizes, [size_label(s) for s in sizes])
        axis.set_title(f"{operation} ({'source bytes' if operation == 'encode' else 'encoded characters'})")
        axis.set_xlabel("input size")
        axis.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("GB/s (median)")
    axes[1].legend(loc="center left", bbox_to_anchor=(1.02, 0.5), fontsize="small")
    figure.suptitle("Tivrel throughput beside memcpy and OpenSSL, one run")
    figure.tight_layout()
    figure.savefig(png_path, dpi=100)


def update_readme(readme_path, text, plot_path=None):
    """Replaces what stands between the two markers in a Markdown file by this run's text and,
    given one, its plot."""
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    begin, end = readme.find(README_BEGIN), readme.find(README_END)
    if begin < 0 or end < begin:
        sys.exit(f"{readme_path}: no {README_BEGIN} ... {README_END} block to replace")
    block = text
    if plot_path:
        link = os.path.relpath(plot_path, os.path.dirname(os.path.abspath(readme_path)))
        block += f"\n![Throughput by input size, encoding and decoding]({link})\n"
    readme = readme[:begin + len(README_BEGIN)] + "\n" + block + readme[end:]
    with open(readme_path, "w", encoding="utf-8") as f:
        f.write(readme)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     epilog="Arguments after -- go to the benchmark run by --run.")
    parser.add_argument("json", help="the benchmark's JSON output (written first with --run)")
    parser.add_argument("--run", metavar="BINARY", help="run this tivrel_bench first")
    parser.add_argument("--markdown", metavar="FILE", help="write the table here (default: stdout)")
    parser.add_argument("--plot", metavar="FILE", help="write the PNG plot here")
    parser.add_argument("--readme", metavar="FILE",
                        help=f"also put the tables and the plot between {README_BEGIN} and {README_END} in FILE")
    parser.add_argument("--front-page", metavar="FILE",
                        help="also put the table of the in-cache size between the same markers in "
                             "FILE, with a link to the file of --readme")
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        split = argv.index("--")
        argv, extra = argv[:split], argv[split + 1:]
    args = parser.parse_args(argv)

    if args.run:
        run_benchmark(args.run, args.json, extra)
    context, medians, calls, errors = read_medians(args.json)
    if not medians:
        sys.exit(f"{args.json}: no benchmark results")
    results = Results(medians, calls, kernel_names(context))
    text = markdown(context, results, errors)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    if args.plot:
        plot(results, args.plot)
    if args.readme:
        link = None
        if args.markdown:
            link = os.path.relpath(args.markdown, os.path.dirname(os.path.abspath(args.readme)))
        update_readme(args.readme, markdown(context, results, errors, link), args.plot)
    if args.front_page:
        if not args.readme:
            sys.exit("--front-page needs --readme, the file that it links to")
        link = os.path.relpath(args.readme, os.path.dirname(os.path.abspath(args.front_page)))
        update_readme(args.front_page, front_page(context, results, link))
    if errors:
        sys.exit(f"{len(errors)} benchmark(s) reported an error")


if __name__ == "__main__":
    main()
