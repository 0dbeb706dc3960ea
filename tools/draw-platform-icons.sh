#!/usr/bin/env bash
# Draws the search launcher's platform tiles (interface/public/platform-icons/): a rounded square in a
# colour per platform with the platform's initials, made for this project. Needs rsvg-convert and a C
# compiler with gdk-pixbuf (for the .ico and .jpg files).
set -euo pipefail
here="$(dirname "$0")"
out="$here/../interface/public/platform-icons"
mkdir -p "$out"
convert_tool="$(mktemp)"
trap 'rm -f "$convert_tool" "$out/.tmp.png"' EXIT
cc -O2 -o "$convert_tool" "$here/pixbuf-convert.c" $(pkg-config --cflags --libs gdk-pixbuf-2.0)
draw() { # file colour initials
  local file=$1 colour=$2 text=$3 svg
  svg="<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>
<rect x='2' y='2' width='60' height='60' rx='14' fill='$colour'/>
<text x='32' y='41' font-family='DejaVu Sans, sans-serif' font-size='22' font-weight='bold' fill='#fff' text-anchor='middle'>$text</text></svg>"
  case "$file" in
    *.svg) printf '%s\n' "$svg" >"$out/$file" ;;
    *.png) printf '%s' "$svg" | rsvg-convert -w 64 -h 64 -o "$out/$file" ;;
    *.ico) printf '%s' "$svg" | rsvg-convert -w 32 -h 32 -o "$out/.tmp.png" && "$convert_tool" "$out/.tmp.png" "$out/$file" ico ;;
    *.jpg) printf '%s' "$svg" | rsvg-convert -w 64 -h 64 -b white -o "$out/.tmp.png" && "$convert_tool" "$out/.tmp.png" "$out/$file" jpeg ;;
  esac
}
draw cnki.ico '#1f5fa8' 'CN'
draw wanfang.png '#c0392b' 'WF'
draw cqvip.ico '#2e8b57' 'VIP'
draw scholar.png '#4a77d4' 'GS'
draw scholar-mirror.png '#6c8fd9' 'GM'
draw wos.png '#5e33bf' 'WoS'
draw sciencedirect.png '#e9711c' 'SD'
draw scopus.svg '#e06b1b' 'Sc'
draw pubmed.png '#20558a' 'PM'
draw ieee.jpg '#00629b' 'IEEE'
draw springer.png '#d1492e' 'SL'
draw wiley.png '#1c1d1e' 'W'
draw nature.png '#a8271f' 'N'
draw acs.png '#1e4a82' 'ACS'
draw arxiv.png '#b31b1b' 'aX'
draw semantic.png '#1857b6' 'S2'
