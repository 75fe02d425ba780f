#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Tivrel on a fresh Debian 12 machine (installing the packages it needs) and opens the
# window. Run it again at any time: it installs only what is missing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja
cmake --build build/release --target tivrel-demo
exec build/release/app/tivrel-demo
