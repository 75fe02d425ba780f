#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end test of the installed tivrel-demo in a real X server (Xvfb) under a window manager
# (openbox): installs the build into a scratch prefix, starts the program from there, reads the
# window's title, size and hints back from the X server, drives it with real key presses and
# clicks (xdotool) and a switch to another window and back, reads the boxes back through the
# clipboard and the accessibility bus (AT-SPI), and saves screenshots. It runs on D-Bus session
# and accessibility buses of its own.
#
#   end_to_end.sh BUILD_DIR WORK_DIR [SCREENSHOT.png]
#
# WORK_DIR receives the install, the X server's log and the screenshots window.png and
# error-box.png; SCREENSHOT.png, when given, gets a copy of window.png.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$2
screenshot=${3:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ -z "${TIVREL_END_TO_END_BUS:-}" ]; then
    rm -rf "$work"
    mkdir -p "$work/home"
    work=$(cd "$work" && pwd)
    cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
fi
work=$(cd "$work" && pwd)
prefix="$work/prefix"

# Everything below talks to our own X server and buses only, with a home of its own. The session
# bus, and the accessibility bus that it starts, get that home too, so that no other run's
# accessibility bus, in the real home, is met or replaced.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
# xdotool reads the text it types in the locale's encoding, and the texts here are UTF-8.
export LC_ALL=C.UTF-8

if [ -z "${TIVREL_END_TO_END_BUS:-}" ]; then
    export TIVREL_END_TO_END_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
fi

# The desktop integration is installed beside the program.
for f in bin/tivrel-demo share/applications/tivrel-demo.desktop \
         share/icons/hicolor/scalable/apps/tivrel-demo.svg \
         share/icons/hicolor/{32x32,64x64,256x256}/apps/tivrel-demo.png; do
    [ -e "$prefix/$f" ] || fail "cmake --install did not install $f"
done
desktop-file-validate "$prefix/share/applications/tivrel-demo.desktop" ||
    fail "the desktop entry is not valid"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

screen_width=1280
screen_height=800
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp \
    3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

# The accessibility bus is started first (a query starts it), so that the program finds it; Qt
# then exposes the window over AT-SPI whether or not a screen reader runs.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' > "$work/atspi.log" 2>&1 ||
    fail "the accessibility bus did not start: $(cat "$work/atspi.log")"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$prefix/bin/tivrel-demo" > "$work/tivrel-demo.log" 2>&1 &
app=$!
pids+=("$app")

# Waits up to ten seconds for a visible window whose title is exactly $1, and prints its id.
find_window() {
    for _ in $(seq 100); do
        if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Runs xdotool and gives the program time to handle what it sent.
act() {
    timeout 20 xdotool "$@"
    sleep 0.3
}

# Clicks at a point of the window's client area.
click() {
    act mousemove --window "$window" "$1" "$2" click 1
}

# Runs xdotool with the given arguments, which copy something, and prints what the clipboard then
# holds. The clipboard first holds a marker, so that the copy is waited for rather than raced; the
# xclip that serves the marker ends by itself when the program takes the clipboard over, or with
# the X server, and holds no pipe of ours open meanwhile, so an empty copy fails the test instead
# of hanging it.
copied() {
    local marker="(nothing copied yet)" text
    printf '%s' "$marker" | xclip -selection clipboard >/dev/null 2>&1
    act "$@"
    for _ in $(seq 50); do
        text=$(xclip -o -selection clipboard 2>/dev/null) || text=$marker
        [ "$text" != "$marker" ] && break
        sleep 0.1
    done
    printf '%s' "$text"
}

# Copies the whole text of the box under the given point and prints it.
read_box() {
    click "$1" "$2"
    copied key ctrl+a ctrl+c
}

# Puts text on the clipboard, for ctrl+v.
to_clipboard() {
    printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1
}

window=$(find_window "Tivrel Demo") || fail "the window did not appear"
act windowactivate --sync "$window"

# Title, size and hints, as the X server holds them.
props=$(xprop -id "$window")
grep -qx 'WM_NAME(STRING) = "Tivrel Demo"' <<< "$props" || fail "title: $(grep WM_NAME <<< "$props")"
grep -q 'program specified minimum size: 554 by 190' <<< "$props" || fail "no fixed minimum size"
grep -q 'program specified maximum size: 554 by 190' <<< "$props" || fail "no fixed maximum size"
# _MOTIF_WM_HINTS: flags, functions, decorations. Functions and decorations are both given, and
# neither allows minimising or maximising (functions: 8 and 16; decorations: 32 and 64).
read -r flags functions decorations < <(xprop -id "$window" _MOTIF_WM_HINTS |
    sed -n 's/.*= \(0x[0-9a-f]*\), \(0x[0-9a-f]*\), \(0x[0-9a-f]*\).*/\1 \2 \3/p')
[ -n "${flags:-}" ] || fail "no _MOTIF_WM_HINTS"
(( (flags & 3) == 3 )) || fail "_MOTIF_WM_HINTS flags $flags"
(( (functions & 1) == 0 && (functions & 24) == 0 && (functions & 32) != 0 )) ||
    fail "_MOTIF_WM_HINTS functions $functions allow more than moving and closing"
(( (decorations & 1) == 0 && (decorations & 96) == 0 && (decorations & 16) != 0 )) ||
    fail "_MOTIF_WM_HINTS decorations $decorations"
# What the window manager made of them: the window can be closed but not resized or maximised.
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
grep -q '_NET_WM_ACTION_CLOSE' <<< "$actions" || fail "cannot be closed: $actions"
! grep -qE '_NET_WM_ACTION_(RESIZE|MAXIMIZE)' <<< "$actions" || fail "can be resized: $actions"

# The window carries the program's own icon, in each size it comes in, for the window manager and
# task bars to draw. xprop reads no more than 64 KiB of a property unless told to.
icons=$(xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
[ "$icons" = "Icon (32 x 32) Icon (64 x 64) Icon (256 x 256) " ] ||
    fail "_NET_WM_ICON holds '$icons'"

# A screen reader finds a frame with the window's title and tells every box and button apart.
/usr/bin/python3 -B "$here/accessible_names.py" 10 || fail "accessible names"

info=$(xwininfo -id "$window")
value() { sed -n "s/^ *$1: *//p" <<< "$info"; }
[ "$(value Width)" = 554 ] && [ "$(value Height)" = 190 ] ||
    fail "client area is $(value Width)x$(value Height)"
# The client area stands in the middle of the screen.
x=$(value 'Absolute upper-left X')
y=$(value 'Absolute upper-left Y')
(( x == (screen_width - 554) / 2 && y == (screen_height - 190) / 2 )) ||
    fail "window at $x,$y, not centred"

# At start Edit1 has the focus with its text selected, so typing replaces it. xdotool types
# ASCII only: for other characters it remaps a key on the fly, which races with the program's
# reading of the new keyboard map. Accents and an emoji come in through the clipboard instead.
plain='Tivrel! Grüße 😀 123'
act type --delay 30 'Tivrel! '
to_clipboard 'Grüße 😀'
act key ctrl+v
act type --delay 30 ' 123'
click 501 43 # Encode
encoded=$(read_box 348 42) # Edit3
decode_input=$(read_box 124 90) # Edit2
[ -n "$encoded" ] || fail "Encode showed nothing"
[ "$encoded" = "$decode_input" ] || fail "Edit2 holds '$decode_input', not Edit3's '$encoded'"
bytes=$(printf '%s' "$plain" | wc -c)
(( ${#encoded} == (bytes + 2) / 3 * 4 )) || fail "encoded length ${#encoded} for $bytes bytes"
[[ "$encoded" =~ ^[0-9a-zA-Z_-]+\.*$ ]] || fail "'$encoded' is not written in the key"
click 501 91 # Decode
decoded=$(read_box 348 90) # Edit4
[ "$decoded" = "$plain" ] || fail "Decode gave '$decoded' for '$plain'"
[ "$(read_box 124 42)" = "$plain" ] || fail "Edit1 changed"
click 124 42
import -window "$window" "$work/window.png"

# Off to another window and back: the caret is where it was, so what comes next goes in behind
# what was typed, and nothing is replaced.
click 228 42 # Edit1, right of its text: the caret goes to the end
act type --delay 30 ' more'
xmessage -geometry +0+0 'another window' > /dev/null 2>&1 &
other_pid=$!
pids+=("$other_pid")
other=$(find_window xmessage) || fail "the other window did not appear"
act windowactivate --sync "$other"
act windowactivate --sync "$window"
kill "$other_pid"
to_clipboard ' pasted'
act key ctrl+v
act type --delay 30 '!'
[ "$(read_box 124 42)" = "$plain more pasted!" ] ||
    fail "coming back to the window changed Edit1 to '$(read_box 124 42)'"

# Enter and keypad Enter press the focused button; Tab goes from Edit1 to Encode, then to Decode.
# A double-click takes the whole encoded text, its '-' and '.' included.
click 124 42
act key ctrl+a
act type --delay 30 'a~b~c~d'
act key Tab Return # Encode
act key Tab KP_Enter # Decode
short_encoded=$(copied mousemove --window "$window" 260 42 click --repeat 2 --delay 80 1 key ctrl+c)
[ "$short_encoded" = 'onVyvCd-p0..' ] ||
    fail "after Enter on Encode, a double-click in Edit3 copied '$short_encoded', not 'onVyvCd-p0..'"
[ "$(read_box 348 90)" = 'a~b~c~d' ] || fail "keypad Enter on Decode did not decode 'a~b~c~d'"

# Enter and keypad Enter in a box, and Escape, run nothing.
click 124 42
act key ctrl+a
act type --delay 30 'other text'
act key Return KP_Enter Escape
[ "$(read_box 348 42)" = 'onVyvCd-p0..' ] || fail "Enter in Edit1 ran Encode"

# A long result shows its start, as a screen reader reviewing the box finds it, in each box it
# goes into; so does the decoded text.
long="Start$(printf '%0500d' 0)End"
click 124 42
act key ctrl+a
to_clipboard "$long"
act key ctrl+v
act key Tab Return Tab Return
/usr/bin/python3 -B "$here/shows_start.py" "Encode result" "Decode text" "Decode result" ||
    fail "a long result does not show its start"
[ "$(read_box 348 90)" = "$long" ] || fail "the long text did not come back whole"
click 124 42
act key ctrl+a
to_clipboard "$plain"
act key ctrl+v

# A rejected key: the error box comes up over the window, says why, and Escape closes it.
read_box 236 154 > /dev/null # Edit5, its text selected
act type "abc"
click 501 155 # Set Key
box=$(find_window "Error") || fail "no error box for the key 'abc'"
box_props=$(xprop -id "$box")
grep -q "WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$window")" <<< "$box_props" ||
    fail "the error box does not belong to the window"
grep -q '_NET_WM_STATE_MODAL' <<< "$box_props" || fail "the error box is not modal"
box_info=$(xwininfo -id "$box")
bx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<< "$box_info")
by=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<< "$box_info")
bw=$(sed -n 's/^ *Width: *//p' <<< "$box_info")
bh=$(sed -n 's/^ *Height: *//p' <<< "$box_info")
abs() { echo $(( $1 < 0 ? -$1 : $1 )); }
# The box's client area is off the screen's centre by no more than the frame around it.
(( $(abs $((bx + bw / 2 - screen_width / 2))) <= 4 && $(abs $((by + bh / 2 - screen_height / 2))) <= 12 )) ||
    fail "the error box at $bx,$by (${bw}x$bh) is not centred"
import -window "$box" "$work/error-box.png"
act key Escape
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Error$' > /dev/null 2>&1 || break
    sleep 0.1
done
! xdotool search --onlyvisible --name '^Error$' > /dev/null 2>&1 || fail "Escape left the box open"

# Nothing changed: the key box shows the rejected text and Encode still uses the old key.
[ "$(read_box 236 154)" = "abc" ] || fail "Edit5 lost the rejected text"
click 501 43
[ "$(read_box 348 42)" = "$encoded" ] || fail "the rejected key changed the encoding"

# The window manager's close keystroke ends the program at once, asking nothing.
act windowactivate --sync "$window"
act key alt+F4
for _ in $(seq 50); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
    fail "the program is still running after Alt+F4"
fi
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status: $(cat "$work/tivrel-demo.log")"

if [ -n "$screenshot" ]; then
    cp "$work/window.png" "$screenshot"
fi
echo "end-to-end: window, round trip, coming back, words, Enter, long texts, rejected key and close all as expected"
