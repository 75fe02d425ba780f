#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Remakes docs/screenshot.png, the README's picture of the window: runs the window's end-to-end
# test, which drives the installed program in a real X server and photographs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja
cmake --build build/release
mkdir -p docs
bash tests/app/end_to_end.sh build/release build/screenshot docs/screenshot.png
