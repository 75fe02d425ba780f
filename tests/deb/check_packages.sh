#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages and checks them, one step at a time:
#   build        configures and builds SOURCE in BUILD as a package is built: for the prefix /usr,
#                which gives Debian's layout (the library in lib/<multiarch>, the Python module in
#                lib/python3/dist-packages), with Debian's own compiler and linker flags, every
#                hardening feature on, and without tests or benchmarks
#   packages     makes them from BUILD with cpack into WORK/packages
#   contents     unpacks each into a scratch root of its own and runs what it holds from there: the
#                tool from tivrel, the window from tivrel-demo, a find_package and a pkg-config
#                consumer against libtivrel-dev, the Python module from python3-tivrel
#   install      installs all four with dpkg -i into one scratch root whose package database holds
#                only the C and C++ runtimes, and runs the tool there with no Qt present
#   lintian      runs lintian on each: no error, and no warning but the accepted ones
#   reproducible builds the same sources again, copied to another folder, later, and compares the
#                packages with those of the first build byte for byte
#   source       builds the packages from a copy of the sources with dpkg-buildpackage -us -uc -b
#                (debian/) and checks that they are the same four packages with the same files,
#                and that lintian finds nothing in them or in the source package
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

# Warnings that are accepted, each with its reason in docs/packaging.md.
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
    echo tivrel tivrel-demo libtivrel-dev
    if [ "$python" = ON ]; then
        echo python3-tivrel
    fi
}

build_for_packages() {
    [ -n "$source" ] && [ -n "$build" ] || fail "the build step needs --source and --build"
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    local cxxflags ldflags
    # The folders of the sources and of the build stand for themselves nowhere in what is built.
    cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    cxxflags+=" -ffile-prefix-map=$(realpath "$source")=. -ffile-prefix-map=$(realpath -m "$build")=."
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

# The names in a package's Depends field, without versions and alternatives.
depends_of() {
    dpkg-deb --field "$(deb_of "$1")" Depends | tr ',' '\n' | sed 's/[|(].*//; s/ //g' | sed '/^$/d'
}

# A manual page must read as one: man renders it without a warning.
check_man_page() {
    local root=$1 package=$2 page=$3 warnings
    [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "$package has no manual page $page(1)"
    warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) \
        || fail "man -l $page.1.gz"
    [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
    echo "$package: manual page $page(1)"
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
    # A server takes the tool without a desktop: the C and C++ runtimes are all it needs.
    local name
    for name in $(depends_of tivrel); do
        case "$name" in
            libc6 | libgcc-s1 | libstdc++6) ;;
            *) fail "tivrel depends on $name, beyond the C and C++ runtimes" ;;
        esac
    done
    if find "$root" -name 'tivrel-demo*' | grep -q .; then
        fail "tivrel holds the window's files: $(find "$root" -name 'tivrel-demo*')"
    fi
    echo "tivrel: depends on $(depends_of tivrel | tr '\n' ' ')and holds nothing of the window"
    check_man_page "$root" tivrel tivrel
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

check_demo_package() {
    local root
    root=$(unpack tivrel-demo)
    local window="$root/usr/bin/tivrel-demo"
    [ -x "$window" ] || fail "tivrel-demo has no usr/bin/tivrel-demo"
    # Without a display the window says so in one line and exits with status 1: it starts, with
    # every library it needs found.
    local status=0 said
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" 2>&1 >/dev/null) || status=$?
    [ "$status" = 1 ] && [ "$(printf '%s\n' "$said" | wc -l)" = 1 ] \
        || fail "usr/bin/tivrel-demo without a display: status $status, said: $said"
    echo "tivrel-demo: usr/bin/tivrel-demo starts and says: $said"
    local entry="$root/usr/share/applications/tivrel-demo.desktop"
    [ -f "$entry" ] || fail "tivrel-demo has no desktop entry for the window"
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/tivrel-demo.svg" ] || fail "tivrel-demo has no icon"
    echo "tivrel-demo: desktop entry and icon"

    depends_of tivrel-demo | grep -q '^libqt6widgets6' || fail "tivrel-demo does not depend on Qt 6's widgets"
    [ ! -e "$root/usr/bin/tivrel" ] || fail "tivrel-demo holds the tool"
    check_man_page "$root" tivrel-demo tivrel-demo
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
    [ -f "$site/tivrel-stubs/__init__.pyi" ] || fail "python3-tivrel has no stub package tivrel-stubs"
    PYTHONPATH=$site PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import os, sys, tivrel
assert os.path.dirname(tivrel.__file__) == sys.argv[1], tivrel.__file__
assert tivrel.encode(b"a very secret string.") == b"oi1Spn9V87dBoT9Bt21Pt79FrCsK"
assert tivrel.decode("oi1Spn9V87dBoT9Bt21Pt79FrCsK") == b"a very secret string."
' "$site" || fail "the Python module from python3-tivrel"
    echo "python3-tivrel: /usr/bin/python3 imports the module from usr/lib/python3/dist-packages"
}

# The names of the packages that a package depends on, and theirs, as this machine has them.
dependency_closure() {
    local queue=("$@") seen=" " name next
    while [ ${#queue[@]} -gt 0 ]; do
        name=${queue[0]}
        queue=("${queue[@]:1}")
        [[ "$seen" == *" $name "* ]] && continue
        seen+="$name "
        echo "$name"
        for next in $(dpkg-query -W -f='${Pre-Depends},${Depends}' "$name" | tr ',' '\n' \
                      | sed 's/[|(].*//; s/:any//; s/ //g' | sed '/^$/d'); do
            queue+=("$next")
        done
    done
}

install_packages() {
    local root="$work/install-root"
    rm -rf "$root"
    mkdir -p "$root"
    # Debian 12's merged /usr, and an empty package database.
    local folder
    for folder in bin sbin lib lib64; do
        mkdir -p "$root/usr/$folder"
        ln -s "usr/$folder" "$root/$folder"
    done
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc" "$root/tmp"
    : > "$root/var/lib/dpkg/available"
    # The C and C++ runtimes, with all that they depend on, as this machine has them: their files
    # but documentation (which this machine may have left out) and their entries in the package
    # database, as if they had been installed there.
    local status="$root/var/lib/dpkg/status" runtime path
    : > "$status"
    : > "$work/runtime-files"
    for runtime in $(dependency_closure libc6 libstdc++6 libgcc-s1 | sort); do
        dpkg-query -s "$runtime" >> "$status"
        echo >> "$status"
        while IFS= read -r path; do
            if [[ "$path" != /usr/share/* ]] && { [ -L "$path" ] || [ -f "$path" ]; }; then
                printf '%s\n' "${path#/}" >> "$work/runtime-files"
            fi
        done < <(dpkg-query -L "$runtime")
    done
    tar -C / --no-recursion -T "$work/runtime-files" -cf - | tar -C "$root" --keep-directory-symlink -xf -
    local runtimes
    runtimes=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package} ' | tr -s ' ')
    local dpkg=(dpkg "--root=$root" --log=/dev/null --no-triggers)
    [ "$(id -u)" = 0 ] || dpkg+=(--force-not-root)

    # The tool installs with nothing but the runtimes there: dpkg checks its dependencies.
    "${dpkg[@]}" -i "$(deb_of tivrel)" > "$work/dpkg.log" 2>&1 \
        || { cat "$work/dpkg.log"; fail "dpkg -i tivrel into a root that holds only: $runtimes"; }
    echo "tivrel: dpkg -i installs it into a root that holds only $runtimes"
    # The others need what the root lacks (Qt, Python), which dpkg is told to let pass.
    local rest=() name
    for name in $(package_names); do
        [ "$name" = tivrel ] || rest+=("$(deb_of "$name")")
    done
    "${dpkg[@]}" --force-depends -i "${rest[@]}" > "$work/dpkg.log" 2>&1 \
        || { cat "$work/dpkg.log"; fail "dpkg -i of the other packages"; }
    for name in $(package_names); do
        [ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$name")" = "ii " ] \
            || fail "$name is not installed in the scratch root"
    done
    echo "dpkg -i installed every package: $(package_names | tr '\n' ' ')"

    local qt
    qt=$(find "$root" -name 'libQt6*' | head -n 3)
    [ -z "$qt" ] || fail "the scratch root holds Qt: $qt"
    if [ "$(id -u)" != 0 ]; then
        echo "not root: the tool is not run inside the scratch root"
        return
    fi
    local text
    text=$(printf 'a very secret string.' | chroot "$root" /usr/bin/tivrel) || fail "tivrel in the scratch root"
    [ "$text" = "oi1Spn9V87dBoT9Bt21Pt79FrCsK" ] || fail "tivrel in the scratch root encoded as '$text'"
    [ "$(printf '%s\n' "$text" | chroot "$root" /usr/bin/tivrel -d)" = "a very secret string." ] \
        || fail "tivrel -d in the scratch root"
    # The window cannot start there: the root really is without Qt.
    if chroot "$root" /usr/bin/tivrel-demo > /dev/null 2>&1; then
        fail "tivrel-demo started in a root without Qt"
    fi
    echo "tivrel: runs in the scratch root, which has no Qt (tivrel-demo cannot start there)"
}

# Copies the sources that a clone would hold (what git tracks, and what it does not ignore) to a
# new folder, with the files' times of now, as a checkout has them.
copy_sources() {
    local to=$1
    mkdir -p "$to"
    if git -C "$source" rev-parse --git-dir > /dev/null 2>&1; then
        git -C "$source" ls-files -z --cached --others --exclude-standard \
            | (cd "$source" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) \
            | tar -C "$source" --null -T - -cf - | tar -C "$to" -m -xf -
    else
        tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$to" -m -xf -
    fi
}

build_again() {
    local epoch
    epoch=$(sed -n 's/^TIVREL_SOURCE_DATE_EPOCH:INTERNAL=//p' "$build/CMakeCache.txt")
    [ -n "$epoch" ] || fail "the first build in $build has no TIVREL_SOURCE_DATE_EPOCH"
    local again="$work/again" first="$packages"
    rm -rf "$again"
    copy_sources "$again/sources-elsewhere"
    (
        source="$again/sources-elsewhere" build="$again/build-elsewhere" work="$again"
        packages="$again/packages"
        export SOURCE_DATE_EPOCH=$epoch
        build_for_packages
        make_packages > /dev/null
    )
    local name differ=0 deb other
    for name in $(package_names); do
        deb=$(deb_of "$name")
        other="$again/packages/$(basename "$deb")"
        [ -f "$other" ] || fail "the second build made no $(basename "$deb")"
        if cmp "$deb" "$other"; then
            echo "$(basename "$deb"): the same bytes from both builds"
        else
            differ=1
            diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$other") | head -n 20 || true
            diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$other") | head -n 20 || true
        fi
    done
    [ "$differ" = 0 ] || fail "two builds of the same sources gave different packages"
    # And the one date is the build's: every file in every package bears it.
    local date dates
    date=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    for name in $(package_names); do
        dates=$(dpkg-deb --fsys-tarfile "$(deb_of "$name")" | tar -tv --full-time --utc -f - \
                | awk '{ print $4, $5 }' | sort -u)
        [ "$dates" = "$date" ] || fail "$name holds files dated other than $date: $dates"
    done
    echo "every file in every package is dated $date, the SOURCE_DATE_EPOCH of the build"
}

# The files of a package, without its folders.
files_of() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort
}

build_source_package() {
    local version
    version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
    local top="$work/source-package" tree
    tree="$top/tivrel-$version"
    rm -rf "$top"
    copy_sources "$tree"
    (cd "$top" && dpkg-source -b "tivrel-$version") > "$work/dpkg-source.log" 2>&1 \
        || { cat "$work/dpkg-source.log"; fail "dpkg-source -b"; }
    (cd "$tree" && dpkg-buildpackage -us -uc -b) > "$work/dpkg-buildpackage.log" 2>&1 \
        || { grep -v '^\[[0-9]*/[0-9]*\] ' "$work/dpkg-buildpackage.log" | tail -n 40
             fail "dpkg-buildpackage -us -uc -b"; }
    echo "dpkg-buildpackage -us -uc -b built: $(cd "$top" && ls -1 -- *.deb | tr '\n' ' ')"
    local made expected
    made=$(cd "$top" && ls -1 -- *.deb | sed 's/_.*//' | sort)
    expected=$(package_names | tr ' ' '\n' | sort)
    [ "$made" = "$expected" ] || fail "dpkg-buildpackage made $(echo $made), not $(echo $expected)"
    local name deb
    for name in $(package_names); do
        deb=("$top/${name}_"*.deb)
        if ! diff <(files_of "$(deb_of "$name")") <(files_of "${deb[0]}"); then
            fail "$name from dpkg-buildpackage holds other files than from cpack (above: < cpack, > dpkg)"
        fi
    done
    echo "the same four packages as cpack makes, with the same files"
    local output status=0
    output=$(lintian --display-info --fail-on error "$top"/*.dsc "$top"/*.changes 2>&1) || status=$?
    printf '%s\n' "$output" | grep -v '^running with root privileges is not recommended!$' || true
    [ "$status" = 0 ] || fail "lintian reports errors in the source package or its binary packages"
    if printf '%s\n' "$output" | grep -q '^[WE]: '; then
        fail "lintian warns of the source package or its binary packages"
    fi
    echo "lintian: the source package and the binary packages from dpkg-buildpackage are clean"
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
    [ "$unexpected" = 0 ] || fail "lintian warns of something not accepted in docs/packaging.md"
    echo "lintian: no errors, no warnings but the accepted ones (${accepted_warnings[*]:-none})"
}

case "$step" in
    build) build_for_packages ;;
    packages) make_packages ;;
    contents)
        check_tool_package
        check_demo_package
        check_dev_package
        if [ "$python" = ON ]; then
            check_python_package
        fi
        ;;
    install) install_packages ;;
    lintian) run_lintian ;;
    reproducible) build_again ;;
    source) build_source_package ;;
    *) fail "unknown step $step" ;;
esac
