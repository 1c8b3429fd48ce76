#!/bin/sh
# Writes the committed fixtures of the newer formats with the distribution's encoders
# (webp, libheif-examples, libavif-bin, libjxl-tools). Run from this folder:
#   sh make_fixtures.sh
# The HEIF turned by its container (heif/rotated.heic) comes from make_rotated_heif.cpp, since
# heif-enc cannot write a rotation.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# An Adobe RGB profile for the colour fixtures (ghostscript's copy).
PROFILE=${PROFILE:-/usr/share/color/icc/ghostscript/a98.icc}
python3 "$HERE/make_sources.py" "$TMP" "$PROFILE"
mkdir -p "$HERE/../webp" "$HERE/../heif" "$HERE/../avif" "$HERE/../jxl"

# A TIFF-structured EXIF block holding only the orientation 6 (turn 90 degrees clockwise).
python3 - "$TMP/exif6.bin" <<'PY'
import struct, sys
block = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
block += struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0)
open(sys.argv[1], "wb").write(block)
PY

W=$HERE/../webp
cwebp -quiet -q 95 "$TMP/quadrants.png" -o "$W/lossy.webp"
cwebp -quiet -lossless "$TMP/quadrants.png" -o "$W/lossless.webp"
cwebp -quiet -lossless -exact "$TMP/alpha.png" -o "$W/alpha.webp"
cwebp -quiet -q 95 -alpha_q 100 "$TMP/alpha.png" -o "$W/alpha_lossy.webp"
cwebp -quiet -q 90 "$TMP/large.png" -o "$W/large.webp"
webpmux -set exif "$TMP/exif6.bin" "$W/lossy.webp" -o "$W/orientation6.webp" > /dev/null
img2webp -lossless "$TMP/quadrants.png" -d 100 "$TMP/black.png" -o "$W/animated.webp"
webpmux -set icc "$PROFILE" "$W/lossy.webp" -o "$W/profile.webp" > /dev/null

heif-enc -q 95 "$TMP/quadrants.png" -o "$HERE/../heif/plain.heic" > /dev/null
heif-enc -q 95 "$TMP/alpha.png" -o "$HERE/../heif/alpha.heif" > /dev/null
heif-enc -q 95 -p chroma=444 "$TMP/quadrants.png" -o "$HERE/../heif/chroma444.heic" > /dev/null

avifenc -s 8 --min 0 --max 10 "$TMP/quadrants.png" "$HERE/../avif/plain.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 --icc "$PROFILE" "$TMP/quadrants.png" "$HERE/../avif/profile.avif" \
  > /dev/null
# An animated AVIF: the quadrants, then black.
avifenc -s 8 --min 0 --max 10 "$TMP/quadrants.png" "$TMP/black.png" "$HERE/../avif/animated.avifs" \
  > /dev/null
avifenc -s 8 --min 0 --max 10 "$TMP/alpha.png" "$HERE/../avif/alpha.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 -d 10 "$TMP/quadrants.png" "$HERE/../avif/deep10.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 -y 444 -r limited "$TMP/quadrants.png" "$HERE/../avif/limited444.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 -y 400 "$TMP/quadrants.png" "$HERE/../avif/gray.avif" > /dev/null
# The container's transforms: a turn (orientation 6), a mirror (2), both (5), a crop then a turn.
avifenc -s 8 --min 0 --max 10 --irot 3 "$TMP/quadrants.png" "$HERE/../avif/rotated.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 --imir 1 "$TMP/quadrants.png" "$HERE/../avif/mirrored.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 --irot 1 --imir 0 "$TMP/quadrants.png" "$HERE/../avif/transposed.avif" > /dev/null
avifenc -s 8 --min 0 --max 10 --crop 16,12,32,24 --irot 3 "$TMP/quadrants.png" \
  "$HERE/../avif/cropped_rotated.avif" > /dev/null

cjxl -q 95 "$TMP/quadrants.png" "$HERE/../jxl/lossy.jxl" > /dev/null 2>&1
cjxl -d 0 "$TMP/quadrants.png" "$HERE/../jxl/lossless.jxl" > /dev/null 2>&1
cjxl -d 0 "$TMP/alpha.png" "$HERE/../jxl/alpha.jxl" > /dev/null 2>&1
cjxl -q 90 "$TMP/large.png" "$HERE/../jxl/large.jxl" > /dev/null 2>&1
cjxl -d 0 "$TMP/orientation5.png" "$HERE/../jxl/orientation5.jxl" > /dev/null 2>&1
cjxl -d 0 "$TMP/orientation7.png" "$HERE/../jxl/orientation7.jxl" > /dev/null 2>&1
# Lossy (XYB) with a profile: libjxl hands back linear light unless asked for sRGB.
cjxl -q 90 "$TMP/grey_profile.png" "$HERE/../jxl/grey_profile.jxl" > /dev/null 2>&1
