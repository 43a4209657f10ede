#!/usr/bin/env bash
# A diagnostic, not the start-up figure (that is bench/app/startup.py, which times the program
# itself from outside): a copy of main.cpp built for the benchmark, timed to its first paint pass in
# process, against a minimal Qt Widgets window; prints the medians and their ratios.
# Usage: bench/app/startup.sh [BUILD_FOLDER] [RUNS]    (defaults: build-bench, 20)
# Runs under its own Xvfb when there is one, else (or with QT_QPA_PLATFORM=offscreen set) on Qt's
# offscreen platform.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-20}
mkdir -p "$build"
build=$(cd "$build" && pwd)

cmake -S "$root" -B "$build" -G Ninja -DDOODAHRIX_BENCH=ON >/dev/null
cmake --build "$build" --target bench_startup_runner bench_minimal_widgets \
    bench_startup_doodahrix >/dev/null

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ "${QT_QPA_PLATFORM:-}" != offscreen ] && command -v Xvfb >/dev/null; then
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    unset QT_QPA_PLATFORM
    echo "platform: xcb on Xvfb $DISPLAY"
else
    export QT_QPA_PLATFORM=offscreen
    echo "platform: offscreen"
fi
export XDG_RUNTIME_DIR="$work"

bin="$build/bench/app"
cd "$work"
"$bin/bench_startup_runner" "$runs" "$bin/bench_minimal_widgets" "$bin/bench_startup_doodahrix" \
    2>"$work/stderr.log" || { cat "$work/stderr.log" >&2; exit 1; }
