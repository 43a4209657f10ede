#!/usr/bin/env bash
# Started where there is no display, or where the display named cannot be opened, the program says
# so in one line and ends with status 1.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for platform in "" xcb "wayland;xcb"; do
    if [ -z "$platform" ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$work/out" 2>"$work/err"
    else
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" "$program" >"$work/out" 2>"$work/err"
    fi
    status=$?
    [ "$status" -eq 1 ] || { echo "platform '$platform': exit status $status"; cat "$work/err"; exit 1; }
    [ ! -s "$work/out" ] || { echo "platform '$platform': printed on stdout"; exit 1; }
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "needs a desktop session" "$work/err" ||
        { echo "platform '$platform': stderr was:"; cat "$work/err"; exit 1; }
done
echo "no display: $(cat "$work/err")"

# A display named that no X server answers (no socket of that number), alone or after Wayland.
for platform in "" xcb "wayland;xcb"; do
    if [ -z "$platform" ]; then
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 "$program" >"$work/out" 2>"$work/err"
    else
        env WAYLAND_DISPLAY=nowhere-4242 DISPLAY=:4242 QT_QPA_PLATFORM="$platform" "$program" \
            >"$work/out" 2>"$work/err"
    fi
    status=$?
    [ "$status" -eq 1 ] || { echo "display :4242, platform '$platform': exit status $status"; cat "$work/err"; exit 1; }
    [ ! -s "$work/out" ] || { echo "display :4242, platform '$platform': printed on stdout"; exit 1; }
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "needs a desktop session" "$work/err" &&
        grep -q "DISPLAY=:4242" "$work/err" ||
        { echo "display :4242, platform '$platform': stderr was:"; cat "$work/err"; exit 1; }
done
echo "unreachable display: $(cat "$work/err")"
