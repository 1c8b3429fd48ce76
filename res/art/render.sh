#!/bin/sh
# Draws the program's pictures from their SVG sources. The PNGs are committed, so building the
# program needs no drawing tool; run this after editing an SVG (needs rsvg-convert from
# librsvg2-bin, and python3).
set -eu
cd "$(dirname "$0")"
out=..
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

draw() {  # svg out.png rgba|rgb width height
  rsvg-convert -w "$4" -h "$5" "$1" -o "$tmp/drawn.png"
  python3 pngtool.py "$tmp/drawn.png" "$2" "$3" "$4" "$5"
}

draw background.svg "$out/background.png" rgba 797 571
draw analyze-strip.svg "$out/analyze-strip.png" rgba 530 120
draw web-strip.svg "$out/web-strip.png" rgb 1000 35
draw logo-strip.svg "$out/logo-strip.png" rgba 540 48
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "$out/icon-$size.png"
done
