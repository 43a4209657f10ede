#!/usr/bin/env bash
# Start-up of the zip's doodahrix.exe under Wine against the Linux build, interleaved by
# bench/app/startup.py: exec to the first pixels of the window at the X server, and memory. Wine's
# server and desktop process are running already, as they are once any Windows program ran.
# Usage (after scripts/windows.sh and the benchmark build):
#   unshare -n bash -c 'ip link set lo up && bench/windows/wine_startup.sh [RUNS] [LINUX-PROGRAM]'
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-20}
linux=${2:-$root/build-bench/src/doodahrix}
work=$(mktemp -d)
export WINEPREFIX=$work/wine-prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    bash "$root/tests/windows/wine_session.sh" stop "$WINEPREFIX"
    rm -rf "$work"
}
trap cleanup EXIT
python3 -m zipfile -e "$(ls "$root"/dist/*-windows-x64.zip | tail -1)" "$work"
bash "$root/tests/windows/wine_session.sh" start "$WINEPREFIX"
# Wine's desktop process takes the display of the program that starts it: it is left to the
# benchmark's first, discarded round, on the benchmark's own X server, with the server kept alive.
wineserver -k
wineserver -w
wineserver -p
# The benchmark starts a program by its path; the Windows one needs no Linux platform plugin.
cat >"$work/doodahrix-under-wine" <<SCRIPT
#!/bin/sh
unset QT_QPA_PLATFORM
exec wine "$work/Multiplayer Doodahrix/doodahrix.exe"
SCRIPT
chmod +x "$work/doodahrix-under-wine"
"$root/bench/app/startup.py" --runs "$runs" linux="$linux" wine="$work/doodahrix-under-wine"
