#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the C and C++ files against .clang-format with clang-format, and names each that differs.
#   scripts/check-format.sh BASE     the files changed since the commit BASE (committed or not)
#   scripts/check-format.sh --all    every C and C++ file git tracks
#   scripts/check-format.sh --ci     what CI checks: the files the last commit changed (against its
#                                    first parent), each new one and each that was already in
#                                    the style before the change, so that a file once in the
#                                    style stays in it
# To put files into the style: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '3,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
[ $# = 1 ] || usage
command -v clang-format > /dev/null \
    || { echo "check-format.sh: clang-format is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

sources=('*.cpp' '*.h')
# Whether clang-format would leave the text on standard input as it is, for the file name $1.
in_style() {
    clang-format --style=file --assume-filename="$1" | cmp -s - "$2"
}

files=()
case "$1" in
    --all)
        mapfile -t files < <(git ls-files -- "${sources[@]}")
        ;;
    --ci)
        if ! base=$(git rev-parse --verify -q 'HEAD^1'); then
            echo "check-format.sh: HEAD has no parent to compare with; nothing to check"
            exit 0
        fi
        while IFS= read -r file; do
            if ! git cat-file -e "$base:$file" 2> /dev/null; then
                files+=("$file")
            elif git show "$base:$file" | in_style "$file" <(git show "$base:$file"); then
                files+=("$file")
            fi
        done < <(git diff --name-only --diff-filter=AMR "$base" HEAD -- "${sources[@]}")
        ;;
    -*) usage ;;
    *)
        base=$(git rev-parse --verify "$1^{commit}") || { echo "check-format.sh: no commit $1" >&2; exit 2; }
        mapfile -t files < <(git diff --name-only --diff-filter=AMR "$base" -- "${sources[@]}")
        ;;
esac

bad=0
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    if ! in_style "$file" "$file" < "$file"; then
        echo "not in the style of .clang-format: $file"
        bad=$((bad + 1))
    fi
done
if [ "$bad" -gt 0 ]; then
    echo "$bad of ${#files[@]} files are not in the style (clang-format -i FILE puts them in it)" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} files checked, all in the style of .clang-format"
