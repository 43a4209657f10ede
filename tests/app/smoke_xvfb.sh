#!/usr/bin/env bash
# Starts the real program in a real X window under Xvfb, checks its title, takes a screenshot,
# closes it the way a window manager does and checks that it ends with status 0.
set -euo pipefail
program=$1
shots=$2
mkdir -p "$shots"
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM

# A copy of the program in a folder of its own, so the build tree's settings stay untouched.
cp "$program" "$work/doodahrix"
"$work/doodahrix" &
app_pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name "^Velmora Falqueron - Multiplayer Doodahrix$" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
title=$(xdotool getwindowname "$window")
[ "$title" = "Velmora Falqueron - Multiplayer Doodahrix" ] || { echo "title: $title"; exit 1; }
sleep 0.5
import -window root "$shots/smoke.png"

/usr/bin/python3 "$(dirname "$0")/../support/x11_close.py" "$window"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then echo "still running 10 s after the close"; exit 1; fi
set +e
wait "$app_pid"
status=$?
set -e
app_pid=""
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
echo "window shown, screenshot in $shots/smoke.png, closed with status 0"
