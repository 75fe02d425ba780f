#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages tivrel, libtivrel-dev and python3-tivrel in build/package/packages,
# from a fresh Debian 12 machine on, and checks them as the tests do: unpacked and run, and with
# lintian.
#   scripts/package.sh
#   sudo apt install ./build/package/packages/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/package
check=(bash tests/deb/check_packages.sh --source=. "--build=$build" "--work=$build/check"
       "--packages=$build/packages" --python=ON "--consumer=$PWD/tests/deb/consumer" --generator=Ninja)
"${check[@]}" build
"${check[@]}" packages
"${check[@]}" contents
"${check[@]}" lintian
ls -1 "$build"/packages/*.deb
