# SPDX-License-Identifier: MIT
"""A literal reading of the format, written from the README's description and nothing else, slow
on purpose: the tests compare the module with it, and it with the C++ tests' own reading."""
import os
import subprocess


def encode(key, data):
    """Every three bytes become four digits; a short last group is completed with pads."""
    out = bytearray()
    for at in range(0, len(data), 3):
        group = data[at:at + 3]
        x = group[0]
        y = group[1] if len(group) > 1 else 0
        z = group[2] if len(group) > 2 else 0
        values = [x >> 2, (x & 3) << 4 | y >> 4, (y & 15) << 2 | z >> 6, z & 63]
        if len(group) < 3:
            values[3] = 64
        if len(group) < 2:
            values[2] = 64
        out += bytes(key[v] for v in values)
    return bytes(out)


def decode(key, text):
    """A character not in the key reads as 0; a pad in a group's first two slots counts as zero
    bits, in its third or fourth slot it ends the group; groups go on after a pad; a tail of two
    or three characters gives one or two bytes, a tail of one character is ignored."""
    pad = key[64]

    def value(c):
        return key.index(c) if c in key else 0

    out = bytearray()
    for at in range(0, len(text), 4):
        group = text[at:at + 4]
        if len(group) < 2:
            break
        # Slots past the end of a tail read as pads.
        slots = list(group) + [pad] * (4 - len(group))
        d0 = value(slots[0]) & 63
        d1 = value(slots[1]) & 63
        out.append((d0 << 2 | d1 >> 4) & 0xFF)
        if slots[2] == pad:
            continue
        d2 = value(slots[2])
        out.append((d1 << 4 | d2 >> 2) & 0xFF)
        if slots[3] == pad:
            continue
        d3 = value(slots[3])
        out.append((d2 << 6 | d3) & 0xFF)
    return bytes(out)


def oracle_decodings(cases):
    """The C++ tests' literal reading's answers for (key, text) pairs, in one run of its program."""
    lines = "".join(f"{key.hex()} {text.hex()}\n" for key, text in cases)
    result = subprocess.run([os.environ["TIVREL_ORACLE"]], input=lines.encode("ascii"),
                            stdout=subprocess.PIPE, check=True)
    return [bytes.fromhex(line) for line in result.stdout.decode("ascii").splitlines()]
