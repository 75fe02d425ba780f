#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test, from a fresh Debian 12 machine on.
#   scripts/test.sh             Release build in build/release
#   scripts/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer build in build/sanitize,
#                               with the C++ loops in place of those written out in assembly
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
flags=()
if [ "${1:-}" = "--sanitize" ]; then
    build=build/sanitize
    # The sanitizers do not see into the loops written out in assembly: this build runs the C++
    # loops in their place, which the release build then leaves to the assembly.
    flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
            "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
            -DTIVREL_HANDWRITTEN_LOOPS=OFF)
fi
# Warnings fail the build in CI; elsewhere a newer compiler's new warning should not stop a user.
if [ -n "${CI:-}" ]; then
    flags+=(-DTIVREL_WERROR=ON)
fi

cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
