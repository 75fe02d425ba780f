#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the byte model of text that key recovery scores its candidate keys with.

    python3 scripts/train-text-model.py [--output FILE] [--list]

The training text is what a Debian 12 machine with Tivrel's build packages installed holds:
prose (GNU info manuals, package documentation, manual pages with their markup stripped), source
code (C and C++ headers, Perl modules, npm's JavaScript) and data (JSON and configuration files),
a budget of bytes from each (see sources()); the files are drawn in an order fixed by a seed.
Three kinds of text are kept out on purpose, because key recovery is measured on them: Debian's
common licence texts (and every copyright file, and every line of a licence that another file
quotes), the Python standard library and CMake's data files; so are the JSON files of iso-codes
and Vulkan, the evaluation's JSON.

The model file holds, little-endian:
    "TVLM", u32 version
    u32 bits of the 5-gram filter
    256 x i8   log P(value at slot s) for the four slots of a group, in 1/8 nat
    768 x u8   the 256 most frequent byte trigrams, most frequent first
    65536 x i8 log P(byte | previous byte), in 1/6 nat
    500000 x u8 two 4-bit levels of log P(class | two classes before), 0 for an unseen context
    filter    one bit per hash slot of the 5-grams seen at least twice (two hashes each)
Only the Python standard library is used, so that anyone can retrain the model.
"""

import argparse
import collections
import gzip
import html
import math
import os
import random
import re
import struct
import sys

SHARE = "/usr/share"

# Bytes of training text to take from each source, and from one file at most, so that no single
# package or large file sets the model's habits.
PER_FILE = 64 << 10

EXCLUDED = (
    "/usr/share/common-licenses",
    "/usr/share/doc/base-files",
    "/usr/lib/python3",
    "/usr/share/cmake-",
    "/usr/share/doc/cmake",
    "/usr/share/iso-codes",
    "/usr/share/vulkan",
    # Not from the packages that Tivrel builds with, where a machine holds them at all.
    "/usr/include/boost",
)
LICENCE_NAME = re.compile(r"(copyright|copying|licen[cs]e|gpl|lgpl|notice)", re.IGNORECASE)
# CMake's manual pages are made from the same documents as its Help folder.
CMAKE_MANUAL = re.compile(r"^(cmake|ccmake|ctest|cpack)([-.]|$)")

CLASSES = 100
FILTER_BITS = 22
LEVEL_STEP = 0.8


def excluded(path):
    if any(path.startswith(prefix) for prefix in EXCLUDED):
        return True
    if "/man/" in path and CMAKE_MANUAL.match(os.path.basename(path)):
        return True
    return LICENCE_NAME.search(os.path.basename(path)) is not None


def walk(root, accept):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not os.path.islink(path) and accept(path) and not excluded(path):
                found.append(path)
    return found


def read(path):
    try:
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            return f.read(PER_FILE * 4)
    except (OSError, EOFError):
        return b""


TAG = re.compile(rb"<[^>]*>")
ROFF_REQUEST = re.compile(rb"^[.'].*$", re.MULTILINE)
ROFF_ESCAPE = re.compile(rb"\\(f[BIRP]|f\(..|\(..|s[-+]?\d|[-&|^e])")


def prose_of(path, data):
    if "/man/" in path:
        data = ROFF_ESCAPE.sub(b"", ROFF_REQUEST.sub(b"", data))
        return re.sub(rb"\n{3,}", b"\n\n", data)
    if path.endswith((".html", ".html.gz", ".htm")):
        text = TAG.sub(b"", data).decode("utf-8", "replace")
        return html.unescape(text).encode("utf-8")
    if "/info/" in path:
        return data.replace(b"\x1f", b"")
    return data


def is_text(data):
    if not data or b"\0" in data[:4096]:
        return False
    try:
        data[:65536].decode("utf-8")
    except UnicodeDecodeError as error:
        return error.start > 65536 - 4
    return True


def sources():
    """The training files: kind, source name, byte budget and files, in a fixed order."""
    doc_prose = (".txt", ".md", ".rst", ".html", "README", "NEWS", "changelog", "FAQ", "TODO", "AUTHORS")

    def doc(path):
        base = os.path.basename(path[:-3] if path.endswith(".gz") else path)
        return base.endswith(doc_prose) or base.startswith(doc_prose[4:])

    def manual(path):
        return path.endswith(".gz") and "/man/man" in path and "/man/man3" not in path

    headers = (".h", ".hpp", ".hxx", ".tcc")
    configuration = (".conf", ".cfg", ".ini", ".rules", ".list", ".yml", ".yaml", ".toml")
    return [
        ("prose", "GNU info manuals", 3 << 20, walk(SHARE + "/info", lambda p: ".info" in p)),
        ("prose", "package documentation", 6 << 20, walk(SHARE + "/doc", doc)),
        ("prose", "manual pages", 3 << 20, walk(SHARE + "/man", manual)),
        ("code", "C and C++ headers", 5 << 20,
         walk("/usr/include", lambda p: p.endswith(headers) or "/c++/" in p)),
        ("code", "Perl modules", 2 << 20, walk(SHARE + "/perl5", lambda p: p.endswith((".pm", ".pl")))
         + walk(SHARE + "/perl", lambda p: p.endswith(".pm"))),
        ("code", "npm's JavaScript", 2 << 20, walk("/usr/lib/node_modules", lambda p: p.endswith(".js"))),
        ("data", "JSON", 3 << 20, walk(SHARE, lambda p: p.endswith(".json"))
         + walk("/usr/lib/node_modules", lambda p: p.endswith(".json"))),
        ("data", "configuration", 2 << 20, walk("/etc", lambda p: p.endswith(configuration))
         + walk(SHARE, lambda p: p.endswith(configuration))),
    ]


def licence_lines():
    """The lines of Debian's common licences, as other files quote them: manuals append the GNU
    Free Documentation License, programs' documents the notices of the GPL."""
    lines = set()
    root = SHARE + "/common-licenses"
    for name in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        with open(os.path.join(root, name), "rb") as f:
            lines.update(line.strip() for line in f.read().split(b"\n") if len(line.strip()) >= QUOTED_LINE)
    return lines


# Lines at least this long that a licence holds are taken out of the training text.
QUOTED_LINE = 24


def without_licence_lines(data, licence):
    return b"\n".join(line for line in data.split(b"\n") if line.strip() not in licence)


def training_text(listing):
    """The training text, spread over as many files of each source as its budget allows."""
    texts = {}
    licence = licence_lines()
    for kind, name, budget, paths in sources():
        pieces, total = [], 0
        order = list(paths)
        random.Random(name).shuffle(order)
        for path in order:
            if total >= budget:
                break
            data = read(path)
            if kind == "prose":
                data = prose_of(path, data)
            if not is_text(data):
                continue
            data = without_licence_lines(data[:PER_FILE], licence)
            pieces.append(data)
            total += len(data)
            if listing:
                print(f"{kind}\t{len(data)}\t{path}")
        texts[name] = pieces
        print(f"{kind}, {name}: {total} bytes from {len(pieces)} of {len(paths)} files", file=sys.stderr)
    return texts


def byte_class(b):
    if 0x20 <= b <= 0x7E:
        return b - 0x20
    return {9: 95, 10: 96, 13: 97}.get(b, 98 if b < 0x80 else 99)


def filter_slots(gram, bits):
    h = int.from_bytes(gram, "little")
    a = (h * 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    b = (h * 0xC2B2AE3D27D4EB4F) & 0xFFFFFFFFFFFFFFFF
    return a >> (64 - bits), b >> (64 - bits)


def build(texts):
    fives = collections.Counter()
    for pieces in texts.values():
        for piece in pieces:
            # Each piece starts after a line break, as the scorer's text does.
            data = b"\n\n\n\n" + piece
            fives.update(data[i:i + 5] for i in range(len(data) - 4))

    bigrams = collections.Counter()
    trigrams = collections.Counter()
    for gram, n in fives.items():
        bigrams[gram[3:5]] += n
        trigrams[gram[2:5]] += n
    unigram = [1.0] * 256
    for pair, n in bigrams.items():
        unigram[pair[1]] += n
    total = sum(unigram)

    # Slot values of a group: each trigram stands at every alignment equally often.
    slots = [[0.5] * 64 for _ in range(4)]
    for (x, y, z), n in trigrams.items():
        slots[0][x >> 2] += n
        slots[1][((x & 3) << 4) | (y >> 4)] += n
        slots[2][((y & 15) << 2) | (z >> 6)] += n
        slots[3][z & 63] += n
    slot_table = bytearray()
    for s in range(4):
        all_ = sum(slots[s])
        for v in range(64):
            slot_table.append(max(-127, round(math.log(slots[s][v] / all_) * 8)) & 0xFF)

    common = bytearray()
    for gram, _ in sorted(trigrams.items(), key=lambda item: (-item[1], item[0]))[:256]:
        common += gram

    # Byte pairs, smoothed toward the byte's own frequency.
    follow = collections.defaultdict(dict)
    for pair, n in bigrams.items():
        follow[pair[0]][pair[1]] = n
    pair_table = bytearray(65536)
    for a in range(256):
        row = follow.get(a, {})
        seen = sum(row.values())
        for b in range(256):
            p = (row.get(b, 0) + 4.0 * unigram[b] / total) / (seen + 4.0)
            pair_table[a * 256 + b] = max(-127, round(math.log(p) * 6)) & 0xFF

    # Class trigrams, smoothed toward class pairs.
    c2 = collections.Counter()
    c3 = collections.Counter()
    for (x, y, z), n in trigrams.items():
        c3[(byte_class(x), byte_class(y), byte_class(z))] += n
    for (a, b, c), n in c3.items():
        c2[(b, c)] += n
    c1 = collections.Counter()
    for (b, c), n in c2.items():
        c1[c] += n
    ctotal = sum(c1.values())
    ctx2 = collections.Counter()
    for (b, c), n in c2.items():
        ctx2[b] += n
    ctx3 = collections.Counter()
    for (a, b, c), n in c3.items():
        ctx3[(a, b)] += n
    levels = bytearray(CLASSES ** 3)
    for (a, b), seen in ctx3.items():
        for c in range(CLASSES):
            p2 = (c2.get((b, c), 0) + 2.0 * (c1.get(c, 0) + 0.5) / ctotal) / (ctx2[b] + 2.0)
            p3 = (c3.get((a, b, c), 0) + 2.0 * p2) / (seen + 2.0)
            level = 15 + round(math.log(p3) / LEVEL_STEP)
            levels[(a * CLASSES + b) * CLASSES + c] = min(15, max(1, level))
    packed = bytearray(len(levels) // 2)
    for i in range(0, len(levels), 2):
        packed[i // 2] = levels[i] | (levels[i + 1] << 4)

    bloom = bytearray(1 << (FILTER_BITS - 3))
    kept = 0
    for gram, n in fives.items():
        if n >= 2:
            kept += 1
            for slot in filter_slots(gram, FILTER_BITS):
                bloom[slot >> 3] |= 1 << (slot & 7)
    filled = sum(bin(b).count("1") for b in bloom) / (len(bloom) * 8)
    print(f"5-grams: {len(fives)} seen, {kept} kept, filter {filled:.0%} full", file=sys.stderr)

    return (b"TVLM" + struct.pack("<II", 1, FILTER_BITS) + bytes(slot_table) + bytes(common) + bytes(pair_table)
            + bytes(packed) + bytes(bloom))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--output", default=os.path.join(here, "..", "codec", "src", "recover", "text_model.bin"))
    parser.add_argument("--list", action="store_true", help="print every training file and its bytes")
    args = parser.parse_args()
    model = build(training_text(args.list))
    with open(args.output, "wb") as f:
        f.write(model)
    print(f"{args.output}: {len(model)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
