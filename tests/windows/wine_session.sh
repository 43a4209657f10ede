#!/usr/bin/env bash
# Starts or ends the Wine session the Windows tests run in: a prefix of the build's own, its
# server kept alive and its background processes (services, the desktop) started with their output
# closed, so that none of them holds the output pipe of the first test that ctest runs.
# Usage: wine_session.sh start|stop PREFIX
set -euo pipefail
export WINEPREFIX=$2 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case $1 in
start)
    mkdir -p "$WINEPREFIX"
    # A server left from an earlier run would refuse to be made persistent.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
