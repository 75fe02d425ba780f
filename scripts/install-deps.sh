#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building and testing Tivrel need. Asks apt only for what is
# missing, so a second run changes nothing.
set -euo pipefail

packages=(
    # Build
    cmake ninja-build g++ pkg-config
    # Tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # Benchmark baseline, and the report: table and plot
    libssl-dev python3 python3-matplotlib
    # Fuzzing: clang with libFuzzer and the sanitizer runtimes; the check of the code's format
    clang libclang-rt-14-dev clang-format
    # The command-line tool's tests and benchmark; its manual page, made from --help, and the
    # tests that render the manual pages and drive the bash completion
    python3 openssl help2man man-db groff-base bash time
    # ... and bash-completion, whose loader the install test lets find the installed completion
    bash-completion
    # Desktop window, and a font for it where no desktop brings one
    qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
    # The window's end-to-end test in a real X server, and its screenshot
    xvfb openbox xdotool x11-utils xclip imagemagick desktop-file-utils
    # ... and its reading of the window over the accessibility bus, as a screen reader does
    dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    # The Python module, for Debian's python3, and its tests; pip's install of it into a virtual
    # environment, and the check of its type stubs
    pybind11-dev python3-dev python3-pytest python3-venv mypy
    # The Debian packages: dependencies computed by dpkg-shlibdeps, their check, and their build
    # from the source package with dpkg-buildpackage
    dpkg-dev lintian debhelper dh-python git
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
