#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the running tivrel-demo back over AT-SPI, as a screen reader does, and checks that the
window is a frame named by its title and that every box and button has a name of its own.

    accessible_names.py [SECONDS]

Waits up to SECONDS (default 10) for the program to appear on the accessibility bus. Runs with
Debian's python3, which has pyatspi."""
import sys

from atspi_window import find_frame

EXPECTED = {
    "text": ["Encode text", "Decode text", "Encode result", "Decode result", "Key"],
    "push button": ["Encode", "Decode", "Set Key"],
}


def main():
    frame = find_frame(float(sys.argv[1]) if len(sys.argv) > 1 else 10.0)
    if frame is None:
        sys.exit("FAIL: tivrel-demo did not appear on the accessibility bus")
    if frame.getRoleName() != "frame" or frame.name != "Tivrel Demo":
        sys.exit(f"FAIL: the window is a {frame.getRoleName()} named {frame.name!r}")

    seen = {role: [] for role in EXPECTED}
    for child in frame:
        role = child.getRoleName()
        if role in seen:
            seen[role].append(child.name)
    for role, names in EXPECTED.items():
        if sorted(seen[role]) != sorted(names):
            sys.exit(f"FAIL: the {role} controls are named {seen[role]}, not {names}")
    every = [name for names in seen.values() for name in names]
    if len(set(every)) != len(every):
        sys.exit(f"FAIL: two controls share a name: {every}")
    print("accessible names:", ", ".join(every))


main()
