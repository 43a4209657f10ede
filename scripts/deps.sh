#!/usr/bin/env bash
# Installs the Debian packages one of the commands needs, only those that are missing.
# Usage: scripts/deps.sh run|test|bench|windows
set -euo pipefail

run_packages=(cmake ninja-build g++ qt6-base-dev libgl-dev fonts-dejavu-core fonts-liberation)
# gnutls-bin: certtool, which makes the certificates of the chat's TLS tests; desktop-file-utils:
# the validator the install test runs on the desktop entry.
test_packages=("${run_packages[@]}" libgtest-dev libbenchmark-dev inspircd xvfb xauth
    xdotool imagemagick python3 python3-xlib procps clang libclang-rt-14-dev dbus-daemon dbus-bin
    at-spi2-core python3-pyatspi ircd-hybrid gnutls-bin desktop-file-utils)
# The benchmarks (bench/): the test packages, HexChat to compare the chat lobby with side by
# side, and irssi in tmux as a terminal reference.
bench_packages=("${test_packages[@]}" hexchat irssi tmux)
# The Windows build (scripts/windows.sh): the cross compiler, Qt's source (dpkg-dev unpacks it)
# with Debian's own Qt as the host Qt, Wine to run the tests, NSIS for the installer, and the
# Linux-side servers and desktop of the tests under Wine. Wine's fonts and TLS come from packages
# it only recommends.
windows_packages=(cmake ninja-build g++ qt6-base-dev libgl-dev g++-mingw-w64-x86-64-posix
    mingw-w64-tools dpkg-dev wine wine64 fonts-wine libgnutls30 nsis zip inspircd python3
    python3-xlib xvfb xauth xdotool imagemagick googletest)

case "${1:-}" in
run) wanted=("${run_packages[@]}") ;;
test) wanted=("${test_packages[@]}") ;;
bench) wanted=("${bench_packages[@]}") ;;
windows) wanted=("${windows_packages[@]}") ;;
*) echo "usage: $0 run|test|bench|windows" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# The chat servers are packaged as services; the tests start their own on loopback addresses, so
# no daemon of the packages may start (and take port 6667) while they install.
policy=/usr/sbin/policy-rc.d
made_policy=""
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod +x "$policy"
    made_policy=1
fi
status=0
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
[ -z "$made_policy" ] || $sudo rm -f "$policy"
exit $status
