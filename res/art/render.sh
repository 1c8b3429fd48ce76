#!/bin/sh
# Draws the program's pictures from their SVG sources, each at its size and at twice its size
# (NAME@2x.png, for screens with a scale of 2). The PNGs are committed, so building the program
# needs no drawing tool; run this after editing an SVG (needs rsvg-convert from librsvg2-bin, and
# python3).
set -eu
cd "$(dirname "$0")"
out=${1:-..}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

draw() {  # svg out.png rgba|rgb width height
  rsvg-convert -w "$4" -h "$5" "$1" -o "$tmp/drawn.png"
  python3 pngtool.py "$tmp/drawn.png" "$2" "$3" "$4" "$5"
}

both() {  # name rgba|rgb width height
  draw "$1.svg" "$out/$1.png" "$2" "$3" "$4"
  draw "$1.svg" "$out/$1@2x.png" "$2" $(($3 * 2)) $(($4 * 2))
}

both background rgba 797 571
both analyze-strip rgba 530 120
both web-strip rgb 1000 35
both logo-strip rgba 540 48
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "$out/icon-$size.png"
done
