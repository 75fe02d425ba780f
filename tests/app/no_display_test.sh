#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without any display to reach, tivrel-demo ends with status 1 and one sentence on stderr, not
# with Qt's abort.
set -uo pipefail
program=$1

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1 >/dev/null)
status=$?
expected='tivrel-demo: no display could be reached to open the window on.'
if [ "$status" != 1 ] || [ "$err" != "$expected" ]; then
    echo "FAIL: status $status, stderr:" >&2
    printf '%s\n' "$err" >&2
    exit 1
fi
# A display that is named but not there is no better.
err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:999 "$program" 2>&1 >/dev/null)
status=$?
if [ "$status" != 1 ] || [ "$err" != "$expected" ]; then
    echo "FAIL: with DISPLAY=:999, status $status, stderr:" >&2
    printf '%s\n' "$err" >&2
    exit 1
fi
# Any other failure at start is not taken for a missing display: Qt's own words come through.
err=$(env QT_QPA_PLATFORM=no-such-platform "$program" 2>&1 >/dev/null)
status=$?
if [ "$status" = 0 ] || [ "$err" = "$expected" ] || ! grep -q 'no-such-platform' <<< "$err"; then
    echo "FAIL: with an unknown platform, status $status, stderr:" >&2
    printf '%s\n' "$err" >&2
    exit 1
fi
echo "no display: one sentence and status 1; other start-up failures in Qt's words"
