#!/usr/bin/env bash
# The installer under Wine, as a player without administrator rights runs it: it installs into
# the player's own programs folder with a Start-menu entry and an uninstall entry; a reinstall
# replaces the program but keeps the player's settings.ini and ips.txt; the uninstaller removes
# the program, its entries and its folders, and leaves those two files.
# Usage: installer_test.sh SETUP.EXE (WINEPREFIX and the rest from the test's environment)
set -euo pipefail
setup=$1
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
wine_quiet() { wine "$@" </dev/null 2>/dev/null; }
unix_path() { winepath -u "$1" 2>/dev/null; }
windows_variable() { wine_quiet cmd /c echo "%$1%" | tr -d '\r'; }

# A per-user installer asks Windows for no elevation.
grep -aq 'level="asInvoker"' "$setup" || fail "the installer's manifest asks for elevation"

name="Multiplayer Doodahrix"
folder=$(unix_path "$(windows_variable LOCALAPPDATA)\\Programs\\$name")
shortcut=$(unix_path "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\$name.lnk")
key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name"
[ -n "$folder" ] && [ -n "$shortcut" ] || fail "no user folders in the Wine prefix"
rm -rf "$folder" "$shortcut"

wine_quiet "$setup" /S || fail "the installer ended with status $?"
for file in doodahrix.exe Qt6Core.dll Qt6Network.dll libstdc++-6.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll imageformats/qgif.dll tls/qschannelbackend.dll settings.ini \
    ips.txt uninstall.exe; do
    [ -f "$folder/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
wine_quiet reg query "$key" /v UninstallString | grep -q 'uninstall.exe' ||
    fail "no uninstall entry under $key"

# The player's own files, and a program file damaged since.
printf 'Falqueron.exe=C:\\Games\\Velmora\\Falqueron.exe\r\nuser.ini=\r\n' >"$folder/settings.ini"
printf '192.0.2.7   # my own server\r\n' >"$folder/ips.txt"
: >"$folder/doodahrix.exe"
wine_quiet "$setup" /S || fail "the reinstall ended with status $?"
grep -q 'Velmora' "$folder/settings.ini" || fail "the reinstall replaced settings.ini"
grep -q '192.0.2.7' "$folder/ips.txt" || fail "the reinstall replaced ips.txt"
[ -s "$folder/doodahrix.exe" ] || fail "the reinstall did not replace doodahrix.exe"

# The uninstaller runs from a copy of itself and returns at once: wait for its work.
wine_quiet "$folder/uninstall.exe" /S || fail "the uninstaller ended with status $?"
for _ in $(seq 100); do
    [ -e "$folder/uninstall.exe" ] || break
    sleep 0.1
done
leftover=$(cd "$folder" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$leftover" = "./ips.txt ./settings.ini " ] || fail "after uninstalling, the folder holds: $leftover"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
if wine_quiet reg query "$key" >/dev/null; then fail "the uninstall entry is still there"; fi
echo "installed per user with its Start-menu and uninstall entries; a reinstall kept the" \
    "player's settings.ini and ips.txt; the uninstaller left only those two"
