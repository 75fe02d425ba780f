#!/usr/bin/env bash
# Builds the Debian packages tivrel, libtivrel-dev and python3-tivrel in build/package/packages,
# from a fresh Debian 12 machine on, and checks them as the tests do: unpacked and run, and with
# lintian.
#   scripts/package.sh
#   sudo apt install ./build/package/packages/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/package
# Debian's own compiler and linker flags for packages, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# The prefix /usr gives Debian's layout: the library in lib/<multiarch>, the Python module in
# lib/python3/dist-packages. The packages hold no tests or benchmarks.
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr \
    "-DCMAKE_CXX_FLAGS=$cxxflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" \
    -DTIVREL_BUILD_TESTS=OFF \
    -DTIVREL_BUILD_BENCH=OFF \
    -DTIVREL_BUILD_PYTHON=ON
cmake --build "$build"

pkg_config=OFF
[ -f "$build/tivrel.pc" ] && pkg_config=ON
check=(bash tests/deb/check_packages.sh "--build=$build" "--work=$build/check"
       "--packages=$build/packages" --python=ON "--pkg-config=$pkg_config"
       "--consumer=$PWD/tests/deb/consumer" --generator=Ninja)
"${check[@]}" packages
"${check[@]}" contents
"${check[@]}" lintian
ls -1 "$build"/packages/*.deb
