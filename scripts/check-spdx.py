#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the project's files whose first lines carry no SPDX licence identifier.

    scripts/check-spdx.py          lists them and fails when there are any
    scripts/check-spdx.py --add    writes the identifier into each, in its own comment syntax

The files are those git tracks, with those not yet added but not ignored, so that a new file is
caught before it is committed; outside a git checkout, every file below the source folder but the
build folders. Documents, pictures and data carry no comment of their own and are left out: the
licence of the whole is in LICENSE and debian/copyright.
"""

import fnmatch
import os
import subprocess
import sys

IDENTIFIER = "SPDX-License-Identifier: MIT"
# How many of a file's first lines may stand before the identifier.
HEAD_LINES = 5

# Files that hold no comment of their own: documents, pictures, data and the Debian files whose
# formats carry the licence themselves.
EXEMPT = [
    "LICENSE",
    "*.md",
    "*.png",
    "*.json",
    "*.bin",
    "bench/results/*",
    "fuzz/corpus/*",
    "debian/changelog",
    "debian/copyright",
    "debian/source/*",
    "debian/*.docs",
]

# Comment syntax by file name, first match wins: a prefix and a suffix.
SLASH = ("// ", "")
HASH = ("# ", "")
SYNTAX = [
    ("*.cpp", SLASH),
    ("*.h", SLASH),
    ("*.map", ("/* ", " */")),
    ("*.svg", ("<!-- ", " -->")),
    ("*.1", ('.\\" ', "")),
    ("*", HASH),
]


def source_folder():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def listed_files(root):
    try:
        output = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout
        names = sorted({name for name in output.decode().split("\0") if name})
        return [name for name in names if os.path.isfile(os.path.join(root, name))]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = [s for s in subfolders
                             if s not in (".git", "build", "obj-x86_64-linux-gnu") and
                             not (folder == root and s.startswith("obj-"))]
            names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        return sorted(names)


def exempt(name):
    return any(fnmatch.fnmatch(name, pattern) for pattern in EXEMPT)


def comment_for(name):
    base = os.path.basename(name)
    for pattern, syntax in SYNTAX:
        if fnmatch.fnmatch(base, pattern):
            return syntax
    return HASH


def has_identifier(path):
    with open(path, "rb") as f:
        head = [f.readline() for _ in range(HEAD_LINES)]
    return any(IDENTIFIER.encode() in line for line in head)


def add_identifier(path, name):
    prefix, suffix = comment_for(name)
    with open(path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    # A shebang and an XML declaration must stay first.
    at = 1 if lines and (lines[0].startswith(b"#!") or lines[0].startswith(b"<?xml")) else 0
    lines.insert(at, f"{prefix}{IDENTIFIER}{suffix}\n".encode())
    with open(path, "wb") as f:
        f.write(b"".join(lines))


def main(argv):
    add = argv[1:] == ["--add"]
    if argv[1:] and not add:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = source_folder()
    missing = []
    for name in listed_files(root):
        path = os.path.join(root, name)
        if exempt(name) or has_identifier(path):
            continue
        if add:
            add_identifier(path, name)
            print(f"added: {name}")
        else:
            missing.append(name)
    for name in missing:
        print(f"no '{IDENTIFIER}' in the first {HEAD_LINES} lines: {name}")
    if missing:
        print(f"{len(missing)} files without a licence identifier "
              "(scripts/check-spdx.py --add writes it)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
