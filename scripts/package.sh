#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages tivrel, tivrel-demo, libtivrel-dev and python3-tivrel in
# build/package/packages, from a fresh Debian 12 machine on, and checks them as the tests do:
# unpacked and run, installed with dpkg into a scratch root, and with lintian.
#   scripts/package.sh
#   apt install ./build/package/packages/tivrel_*.deb      (as root; or with sudo)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/package
check=(bash tests/deb/check_packages.sh --source=. "--build=$build" "--work=$build/check"
       "--packages=$build/packages" --python=ON "--consumer=$PWD/tests/deb/consumer" --generator=Ninja)
"${check[@]}" build
"${check[@]}" packages
"${check[@]}" contents
"${check[@]}" install
"${check[@]}" lintian
ls -1 "$build"/packages/*.deb
