#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the shell blocks of README.md and docs/*.md as written, or checks what the line before a
block says instead:

    <!-- docs-test: covered-by NAME... -->   each NAME is a test that ctest lists, or `ci`: every
                                            command of the block is a command of .ci/run
    <!-- docs-test: needs display -->        not run here; read by bash -n
    <!-- docs-test: needs root -->
    <!-- docs-test: manual: REASON -->

A `sh` block runs as one bash script; a `console` block runs its `$ ` lines one by one, and the
lines after each are what it must print (with or without a final line break). Each block runs in a scratch folder of its own that holds
photo.jpg and data.bin, with the built tool first on PATH.

    shell_blocks.py SOURCE BUILD TOOL_DIR WORK
"""

import os
import random
import re
import shutil
import subprocess
import sys

SHELL_INFO = {"sh", "shell", "bash", "console"}
MARKER = re.compile(r"^<!-- docs-test: (.*) -->$")
FENCE = re.compile(r"^```\s*([A-Za-z0-9_+-]*)\s*$")


def blocks(path):
    """(line number, info, marker or None, lines) for each fenced block of a Markdown file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            if re.match(r"^    (\$ |scripts/|cmake |sudo |apt )", lines[i]):
                found.append((i + 1, "indented", None, [lines[i]]))
            i += 1
            continue
        start = i
        body = []
        i += 1
        while i < len(lines) and not re.match(r"^```\s*$", lines[i]):
            body.append(lines[i])
            i += 1
        before = start - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        marker = MARKER.match(lines[before]) if before >= 0 else None
        found.append((start + 1, opening.group(1), marker.group(1) if marker else None, body))
        i += 1
    return found


def commands(info, body):
    """The commands of a block, without comments and prompts."""
    out = []
    for line in body:
        if info == "console":
            if not line.startswith("$ "):
                continue
            line = line[2:]
        line = re.sub(r"\s+#.*$", "", line).strip()
        if line and not line.startswith("#"):
            out.append(line)
    return out


def scratch(work, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    rng = random.Random(name)
    for file, size in (("photo.jpg", 100_000), ("data.bin", 10_000)):
        with open(os.path.join(folder, file), "wb") as f:
            f.write(bytes(rng.getrandbits(8) for _ in range(size)))
    return folder


def run_sh(body, folder, env):
    script = os.path.join(folder, "block.sh")
    with open(script, "w", encoding="utf-8") as f:
        f.write("set -euo pipefail\n" + "\n".join(body) + "\n")
    result = subprocess.run(["bash", script], cwd=folder, env=env, capture_output=True, text=True,
                            timeout=300)
    if result.returncode != 0:
        return f"exit status {result.returncode}: {result.stderr.strip()}"
    return None


def run_console(body, folder, env):
    steps = []
    for line in body:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
        elif line.strip():
            return f"output before the first command: {line}"
    for command, expected in steps:
        result = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=folder, env=env,
                                capture_output=True, timeout=300)
        if result.returncode != 0:
            return f"`{command}`: exit status {result.returncode}: {result.stderr.decode(errors='replace').strip()}"
        # A transcript cannot show whether the last line ended in a line break.
        want = "\n".join(expected)
        if result.stdout.decode(errors="replace").removesuffix("\n") != want:
            return f"`{command}` printed {result.stdout!r}, the document shows {want!r}"
    return None


def syntax(body, info):
    text = "\n".join(commands(info, body) if info == "console" else body) + "\n"
    result = subprocess.run(["bash", "-n"], input=text, capture_output=True, text=True)
    return None if result.returncode == 0 else f"bash -n: {result.stderr.strip()}"


def main(argv):
    source, build, tool_dir, work = argv[1:5]
    documents = [os.path.join(source, "README.md")]
    docs = os.path.join(source, "docs")
    documents += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    listed = subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True, text=True,
                            check=True).stdout
    tests = set(re.findall(r"Test +#\d+: (\S+)", listed))
    with open(os.path.join(source, ".ci", "run"), encoding="utf-8") as f:
        ci = [line.strip() for line in f if line.strip() and not line.lstrip().startswith("#")]
    env = dict(os.environ, PATH=tool_dir + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")

    passed = failed = 0
    counts = {"run": 0, "covered": 0, "not run": 0}
    for document in documents:
        name = os.path.relpath(document, source)
        for number, info, marker, body in blocks(document):
            where = f"{name}:{number}"
            if info == "indented":
                problem = "a shell command in an indented block: fence it as ```sh or ```console"
            elif info not in SHELL_INFO:
                continue
            elif marker is None:
                folder = scratch(work, where.replace("/", "_").replace(":", "_"))
                env["HOME"] = folder
                problem = (run_console if info == "console" else run_sh)(body, folder, env)
                counts["run"] += 1
            elif marker.startswith("covered-by "):
                problem = None
                for test in marker.split()[1:]:
                    if test == "ci":
                        missing = [c for c in commands(info, body) if not any(c in line for line in ci)]
                        if missing:
                            problem = f"covered-by ci, but .ci/run does not run: {missing}"
                    elif test not in tests:
                        problem = f"covered-by {test}, which ctest does not list"
                counts["covered"] += 1
            elif marker in ("needs display", "needs root") or re.match(r"manual: \S", marker):
                problem = syntax(body, info)
                counts["not run"] += 1
            else:
                problem = f"an unknown marker: {marker}"
            if problem:
                failed += 1
                print(f"FAIL {where}: {problem}")
            else:
                passed += 1
                print(f"ok   {where} ({marker or 'run'})")
    print(f"shell blocks: {counts['run']} run, {counts['covered']} covered by tests, "
          f"{counts['not run']} not run here")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
