#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages and checks them, one step at a time:
#   build     configures and builds SOURCE in BUILD as a package is built: for the prefix /usr,
#             which gives Debian's layout (the library in lib/<multiarch>, the Python module in
#             lib/python3/dist-packages), with Debian's own compiler and linker flags, every
#             hardening feature on, and without tests or benchmarks
#   packages  makes them from BUILD with cpack into WORK/packages
#   contents  unpacks each into a scratch root of its own and runs what it holds from there: the
#             tool and the window from tivrel, a find_package and a pkg-config consumer against
#             libtivrel-dev, the Python module from python3-tivrel
#   lintian   runs lintian on each: no error, and no warning but the accepted ones
#
#   check_packages.sh --source=DIR --build=DIR --work=DIR [--packages=DIR] --python=ON|OFF
#                     --consumer=DIR --generator=G --cxx=CXX --cxx-flags=FLAGS STEP
# --cxx and --cxx-flags are the compiler of the packages and of the consumers; the consumers are
# built with --cxx-flags, the packages with Debian's flags.
set -euo pipefail

source="" build="" work="" python=OFF consumer="" generator=Ninja cxx=c++ cxx_flags="" packages=""
while [ $# -gt 1 ]; do
    case "$1" in
        --source=*) source=${1#*=} ;;
        --build=*) build=${1#*=} ;;
        --work=*) work=${1#*=} ;;
        --python=*) python=${1#*=} ;;
        --consumer=*) consumer=${1#*=} ;;
        --generator=*) generator=${1#*=} ;;
        --cxx=*) cxx=${1#*=} ;;
        --cxx-flags=*) cxx_flags=${1#*=} ;;
        --packages=*) packages=${1#*=} ;;
        *) echo "check_packages.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
step=${1:?a step: build, packages, contents or lintian}
mkdir -p "$work"
work=$(realpath "$work")
packages=$(realpath -m "${packages:-$work/packages}")

# Warnings that are accepted, each with its reason in the README's install section.
accepted_warnings=()

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The one .deb of a package in the packages folder.
deb_of() {
    local found=("$packages/$1"_*.deb)
    [ -f "${found[0]}" ] || fail "no package $1 in $packages"
    echo "${found[0]}"
}

package_names() {
    echo tivrel libtivrel-dev
    if [ "$python" = ON ]; then
        echo python3-tivrel
    fi
}

build_for_packages() {
    [ -n "$source" ] && [ -n "$build" ] || fail "the build step needs --source and --build"
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    local cxxflags ldflags
    cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
    cmake -S "$source" -B "$build" -G "$generator" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_CXX_COMPILER="$cxx" \
        "-DCMAKE_CXX_FLAGS=$cxxflags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
        "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
        "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" \
        -DBUILD_SHARED_LIBS=OFF \
        -DTIVREL_BUILD_TESTS=OFF \
        -DTIVREL_BUILD_BENCH=OFF \
        "-DTIVREL_BUILD_PYTHON=$python" \
        > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "configuring the packages' build"; }
    cmake --build "$build" >> "$work/build.log" 2>&1 \
        || { cat "$work/build.log"; fail "building the packages' build"; }
    echo "built for the packages in $build"
}

make_packages() {
    rm -rf "$packages"
    mkdir -p "$packages"
    if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$packages" > "$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        fail "cpack -G DEB"
    fi
    for name in $(package_names); do
        echo "$(basename "$(deb_of "$name")"):"
        dpkg-deb --field "$(deb_of "$name")" Package Version Depends
    done
}

unpack() {
    local root="$work/roots/$1"
    rm -rf "$root"
    mkdir -p "$root"
    dpkg-deb -x "$(deb_of "$1")" "$root"
    echo "$root"
}

check_tool_package() {
    local root
    root=$(unpack tivrel)
    local tool="$root/usr/bin/tivrel"
    [ -x "$tool" ] || fail "tivrel has no usr/bin/tivrel"
    "$tool" --version | grep -q '^tivrel (Tivrel) ' || fail "usr/bin/tivrel --version"
    local text
    text=$(printf 'a very secret string.' | "$tool")
    [ "$text" = "oi1Spn9V87dBoT9Bt21Pt79FrCsK" ] || fail "usr/bin/tivrel encoded as '$text'"
    [ "$(printf '%s\n' "$text" | "$tool" -d)" = "a very secret string." ] || fail "usr/bin/tivrel -d"
    echo "tivrel: usr/bin/tivrel encodes and decodes"

    local window="$root/usr/bin/tivrel-demo"
    [ -x "$window" ] || fail "tivrel has no usr/bin/tivrel-demo"
    # Without a display the window says so in one line and exits with status 1: it starts, with
    # every library it needs found.
    local status=0 said
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" 2>&1 >/dev/null) || status=$?
    [ "$status" = 1 ] && [ "$(printf '%s\n' "$said" | wc -l)" = 1 ] \
        || fail "usr/bin/tivrel-demo without a display: status $status, said: $said"
    echo "tivrel: usr/bin/tivrel-demo starts and says: $said"
    local entry="$root/usr/share/applications/tivrel-demo.desktop"
    [ -f "$entry" ] || fail "tivrel has no desktop entry for the window"
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/tivrel-demo.svg" ] || fail "tivrel has no icon"
    echo "tivrel: desktop entry and icon"

    local page warnings
    for page in tivrel tivrel-demo; do
        [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "tivrel has no manual page $page(1)"
        # The page must read as a manual page: man renders it without a warning.
        warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) \
            || fail "man -l $page.1.gz"
        [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
        echo "tivrel: manual page $page(1)"
    done
    local completion="$root/usr/share/bash-completion/completions/tivrel"
    [ -f "$completion" ] || fail "tivrel has no bash completion"
    # The completion must load and complete: the options that start with --k.
    local offered
    offered=$(bash -c 'source "$1"; COMP_WORDS=(tivrel --k); COMP_CWORD=1; COMP_LINE="tivrel --k"
                       COMP_POINT=${#COMP_LINE}; "$(complete -p tivrel | sed -n "s/.*-F \([^ ]*\).*/\1/p")" tivrel --k tivrel
                       printf "%s\n" "${COMPREPLY[@]}"' completion "$completion") \
        || fail "the bash completion does not load"
    printf '%s\n' "$offered" | grep -q -- '^--key' || fail "the bash completion offers no --key for --k: $offered"
    echo "tivrel: bash completion"
}

check_dev_package() {
    local root
    root=$(unpack libtivrel-dev)
    local part
    for part in usr/include/tivrel/tivrel.h usr/include/tivrel/stream.h; do
        [ -f "$root/$part" ] || fail "libtivrel-dev has no $part"
    done
    local library
    library=$(find "$root/usr/lib" -name 'libtivrel*.a' | head -n 1)
    [ -n "$library" ] || fail "libtivrel-dev has no static library in usr/lib"
    echo "libtivrel-dev: the headers and ${library#"$root"}"

    local config
    config=$(find "$root/usr/lib" -name TivrelConfig.cmake | head -n 1)
    [ -n "$config" ] || fail "libtivrel-dev has no TivrelConfig.cmake"
    rm -rf "$work/consumer"
    cmake -S "$consumer" -B "$work/consumer" -G "$generator" -DCMAKE_PREFIX_PATH="$root/usr" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_BUILD_TYPE=Release \
        > "$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "configuring the consumer"; }
    # The package must be the one found, not a Tivrel installed on this machine.
    local found
    found=$(sed -n 's/^Tivrel_DIR:PATH=//p' "$work/consumer/CMakeCache.txt")
    [ "$found" = "$(dirname "$config")" ] || fail "the consumer found Tivrel in $found, not in the package"
    cmake --build "$work/consumer" >> "$work/consumer.log" 2>&1 \
        || { cat "$work/consumer.log"; fail "building the consumer"; }
    "$work/consumer/consumer" > /dev/null || fail "the find_package consumer"
    echo "libtivrel-dev: a find_package consumer builds and runs (${config#"$root"})"

    local pc
    pc=$(find "$root/usr/lib" "$root/usr/share" -name tivrel.pc 2>/dev/null | head -n 1)
    [ -n "$pc" ] || fail "libtivrel-dev has no tivrel.pc"
    local flags
    flags=$(PKG_CONFIG_PATH=$(dirname "$pc") PKG_CONFIG_LIBDIR=/nonexistent \
            pkg-config --cflags --libs tivrel) || fail "pkg-config tivrel"
    # tivrel.pc finds its prefix from its own folder, so the unpacked root is where it points.
    local include=""
    local word
    for word in $flags; do
        case "$word" in -I*) include=$(realpath -m "${word#-I}"); break ;; esac
    done
    [ "$include" = "$root/usr/include" ] \
        || fail "pkg-config tivrel does not point into the package: $flags"
    # shellcheck disable=SC2086 # the flags are words
    "$cxx" $cxx_flags -std=c++20 "$consumer/main.cpp" -o "$work/pkg-config-consumer" $flags \
        || fail "building against pkg-config tivrel: $flags"
    "$work/pkg-config-consumer" > /dev/null || fail "the pkg-config consumer"
    echo "libtivrel-dev: a pkg-config consumer builds and runs (${pc#"$root"})"
}

check_python_package() {
    local root
    root=$(unpack python3-tivrel)
    local site="$root/usr/lib/python3/dist-packages"
    [ -f "$site/tivrel.pyi" ] || fail "python3-tivrel has no tivrel.pyi beside the module"
    PYTHONPATH=$site PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import os, sys, tivrel
assert os.path.dirname(tivrel.__file__) == sys.argv[1], tivrel.__file__
assert tivrel.encode(b"a very secret string.") == b"oi1Spn9V87dBoT9Bt21Pt79FrCsK"
assert tivrel.decode("oi1Spn9V87dBoT9Bt21Pt79FrCsK") == b"a very secret string."
' "$site" || fail "the Python module from python3-tivrel"
    echo "python3-tivrel: /usr/bin/python3 imports the module from usr/lib/python3/dist-packages"
}

run_lintian() {
    command -v lintian > /dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
    local debs=() name
    for name in $(package_names); do
        debs+=("$(deb_of "$name")")
    done
    local output status=0
    output=$(lintian --display-info --fail-on error "${debs[@]}" 2>&1) || status=$?
    printf '%s\n' "$output" | grep -v '^running with root privileges is not recommended!$' || true
    [ "$status" = 0 ] || fail "lintian reports errors"
    local line tag unexpected=0
    while IFS= read -r line; do
        tag=$(printf '%s\n' "$line" | sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p')
        [ -n "$tag" ] || continue
        if [[ " ${accepted_warnings[*]} " != *" $tag "* ]]; then
            echo "unexpected lintian warning: $line" >&2
            unexpected=1
        fi
    done <<< "$output"
    [ "$unexpected" = 0 ] || fail "lintian warns of something not accepted in the README"
    echo "lintian: no errors, no warnings but the accepted ones (${accepted_warnings[*]:-none})"
}

case "$step" in
    build) build_for_packages ;;
    packages) make_packages ;;
    contents)
        check_tool_package
        check_dev_package
        if [ "$python" = ON ]; then
            check_python_package
        fi
        ;;
    lintian) run_lintian ;;
    *) fail "unknown step $step" ;;
esac
