#!/usr/bin/env bash
# Installs the build into a fresh prefix twice and checks the one-folder layout, the desktop entry,
# and that a second install keeps the player's settings.ini and ips.txt.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
dir="$prefix/lib/multiplayer-doodahrix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in doodahrix settings.ini ips.txt; do [ -f "$dir/$f" ] || { echo "missing $f"; exit 1; }; done
[ -x "$dir/doodahrix" ] || { echo "not executable"; exit 1; }
desktop="$prefix/share/applications/multiplayer-doodahrix.desktop"
grep -qx "Exec=\"$dir/doodahrix\"" "$desktop" || { echo "bad Exec line"; cat "$desktop"; exit 1; }
# Errors, and hints such as two main categories (the entry would show in two menus).
complaints=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$complaints" ] || { echo "desktop entry: $complaints"; exit 1; }
[ -f "$prefix/share/icons/hicolor/32x32/apps/multiplayer-doodahrix.png" ] || { echo "no icon"; exit 1; }

printf 'Falqueron.exe=/games/Falqueron.exe\r\nuser.ini=\r\n' >"$dir/settings.ini"
echo 127.0.0.5 >"$dir/ips.txt"
cmake --install "$build" --prefix "$prefix" >/dev/null
grep -q '/games/Falqueron.exe' "$dir/settings.ini" || { echo "settings.ini replaced"; exit 1; }
grep -q '127.0.0.5' "$dir/ips.txt" || { echo "ips.txt replaced"; exit 1; }
echo "installed into one folder; a reinstall kept the player's files"
