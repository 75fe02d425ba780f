#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks over AT-SPI that each named box of the running tivrel-demo shows the start of its text:
the character at the box's left edge, as the screen reader's pointer review finds it, is the
text's first, and the caret stands before it.

    shows_start.py NAME...

Each NAME is a box's accessible name, such as "Encode result"."""
import sys

import pyatspi

from atspi_window import child_named, find_frame


def main():
    frame = find_frame(10.0)
    if frame is None:
        sys.exit("FAIL: tivrel-demo did not appear on the accessibility bus")
    for name in sys.argv[1:]:
        box = child_named(frame, name)
        if box is None:
            sys.exit(f"FAIL: no control named {name!r}")
        text = box.queryText()
        extents = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # A few pixels in from the left edge: inside the frame and the margin, on the first glyph.
        left = text.getOffsetAtPoint(extents.x + 5, extents.y + extents.height // 2,
                                     pyatspi.DESKTOP_COORDS)
        if text.characterCount < 100:
            sys.exit(f"FAIL: {name!r} holds {text.characterCount} characters, too few to scroll")
        if left != 0 or text.caretOffset != 0:
            sys.exit(f"FAIL: {name!r} shows its text from character {left} on, "
                     f"caret at {text.caretOffset}, of {text.characterCount}")
    print("shows the start:", ", ".join(sys.argv[1:]))


main()
