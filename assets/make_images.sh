#!/usr/bin/env bash
# Redraws the banner and the window icon from their SVG sources in assets/src. Only needed when a
# source changes; the results are committed. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Banner: 1632 x 66, one frame, 256-colour palette. No dithering: the sky is a smooth gradient
# and dither noise shows at natural size.
rsvg-convert --width 1632 --height 66 "$here/src/banner.svg" -o "$work/banner.png"
convert "$work/banner.png" -alpha off +dither -colors 256 -strip "$here/banner.gif"

# Icon: 32 x 32, 256-colour palette PNG with its rounded corners see-through (a palette keeps one
# bit of transparency, so the edge is cut at half coverage), and the same picture as a Windows .ico.
rsvg-convert --width 32 --height 32 "$here/src/icon.svg" -o "$work/icon.png"
convert "$work/icon.png" -channel A -threshold 50% +channel +dither -colors 255 -strip \
    "PNG8:$here/icon.png"
convert "$here/icon.png" -strip "$here/icon.ico"

check() {
    local file=$1 want=$2 got
    got=$(identify -format '%wx%h %[type] %n\n' "$file" | head -n1)
    case "$got" in
    "$want "Palette*" 1" | "$want "PaletteAlpha*" 1") echo "$file: $got" ;;
    *) echo "$file: expected $want, one frame, palette; got $got" >&2; exit 1 ;;
    esac
}
check "$here/banner.gif" 1632x66
check "$here/icon.png" 32x32
