# SPDX-License-Identifier: MIT
"""Finds the running tivrel-demo's window on the accessibility bus (AT-SPI), as a screen reader
does, and its controls by their accessible names. Used by the end-to-end test's AT-SPI checks;
runs with Debian's python3, which has pyatspi."""
import time

import pyatspi


def find_frame(seconds):
    """The program's top-level accessible, or None if it does not appear within seconds."""
    deadline = time.monotonic() + seconds
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "tivrel-demo" and app.childCount > 0:
                return app[0]
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def child_named(frame, name):
    for child in frame:
        if child.name == name:
            return child
    return None
