#!/bin/sh
# More pictures for bench/compare.sh: 100-megapixel JPEG, PNG and TIFF, progressive JPEGs near the
# scale limits, and hostile headers that claim huge pictures; measured by compare.sh (interleaved
# rounds, medians, peers and floor).
#
#   sh bench/compare_loaders.sh [QUENMOOR_INFO] [WORK_DIR]
#   FILES="jpeg_100mp.jpg jpeg_100mp_progressive.jpg" sh bench/compare_loaders.sh   # some only
#
# The pictures (several hundred MB) are made once in WORK_DIR (default /tmp/quenmoor-bench) and
# kept for the next run.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
INFO=${1:-build/release/app/quenmoor-info}
WORK=${2:-/tmp/quenmoor-bench}
mkdir -p "$WORK"

. "$HERE/bench_lib.sh"

make_pictures() {
  make_source 6000 4000 "$WORK/src24.v"
  make_source 12240 8160 "$WORK/src100.v"
  [ -f "$WORK/jpeg_24mp.jpg" ] || vips jpegsave "$WORK/src24.v" "$WORK/jpeg_24mp.jpg" --Q 90
  [ -f "$WORK/jpeg_100mp.jpg" ] || vips jpegsave "$WORK/src100.v" "$WORK/jpeg_100mp.jpg" --Q 90
  # Progressive (libjpeg's own scan script; at Q 90 vips keeps chroma at full resolution).
  [ -f "$WORK/jpeg_24mp_progressive.jpg" ] ||
    vips jpegsave "$WORK/src24.v" "$WORK/jpeg_24mp_progressive.jpg" --Q 90 --interlace
  [ -f "$WORK/jpeg_100mp_progressive.jpg" ] ||
    vips jpegsave "$WORK/src100.v" "$WORK/jpeg_100mp_progressive.jpg" --Q 90 --interlace
  [ -f "$WORK/jpeg_100mp_progressive_420.jpg" ] ||
    vips jpegsave "$WORK/src100.v" "$WORK/jpeg_100mp_progressive_420.jpg" --Q 85 --interlace --subsample-mode on
  # Just under 5600 pixels: 1/8 scale is too small for the preview, 1/4 is read instead.
  if [ ! -f "$WORK/jpeg_5592x5592_progressive.jpg" ]; then
    vips extract_area "$WORK/src100.v" "$WORK/e.v" 0 0 5592 5592
    vips jpegsave "$WORK/e.v" "$WORK/jpeg_5592x5592_progressive.jpg" --Q 90 --interlace
    rm -f "$WORK/e.v"
  fi
  # The same at 4:2:0, 23 megapixels: libjpeg would need 70 MB of coefficients.
  if [ ! -f "$WORK/jpeg_5592x4200_progressive_420.jpg" ]; then
    vips extract_area "$WORK/src100.v" "$WORK/e.v" 0 0 5592 4200
    vips jpegsave "$WORK/e.v" "$WORK/jpeg_5592x4200_progressive_420.jpg" --Q 85 --interlace --subsample-mode on
    rm -f "$WORK/e.v"
  fi
  [ -f "$WORK/png_24mp.png" ] || vips pngsave "$WORK/src24.v" "$WORK/png_24mp.png" --compression 6
  [ -f "$WORK/png_100mp.png" ] || vips pngsave "$WORK/src100.v" "$WORK/png_100mp.png" --compression 6
  [ -f "$WORK/tiff_24mp.tif" ] || vips tiffsave "$WORK/src24.v" "$WORK/tiff_24mp.tif"
  [ -f "$WORK/tiff_100mp_deflate.tif" ] ||
    vips tiffsave "$WORK/src100.v" "$WORK/tiff_100mp_deflate.tif" --compression deflate
  if [ ! -f "$WORK/png_20000x20000.png" ]; then
    make_source 20000 20000 "$WORK/src400.v"
    vips pngsave "$WORK/src400.v" "$WORK/png_20000x20000.png" --compression 6
    rm -f "$WORK/src400.v"
  fi
  # Headers that claim huge pictures with almost no data behind them.
  python3 - "$WORK" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
ihdr = struct.pack(">IIBBBBB", 1000000, 1000000, 8, 2, 0, 0, 0)
idat = zlib.compress(b"\0" * 3000)
with open(work + "/hostile_png_1000000x1000000.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
ihdr = struct.pack(">IIBBBBB", 60000, 60000, 8, 2, 0, 0, 0)
idat = zlib.compress(b"\0" * 3000000, 9)  # 3 MB of pixels in a few kB: 16 rows of 180000 bytes
with open(work + "/hostile_png_60000x60000.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
PY
  if [ ! -f "$WORK/hostile_jpeg_65000x65000.jpg" ]; then
    # A real JPEG's frame header patched to 65000 x 65000, cut after 4 kB.
    python3 - "$WORK" <<'PY'
import sys
work = sys.argv[1]
data = bytearray(open(work + "/jpeg_24mp.jpg", "rb").read()[:4096])
i = data.find(b"\xff\xc0")
data[i + 5:i + 9] = bytes([0xFD, 0xE8, 0xFD, 0xE8])
open(work + "/hostile_jpeg_65000x65000.jpg", "wb").write(data)
PY
  fi
}

make_pictures
# Measured as every picture is: interleaved rounds, medians, against the peers and the floor.
list=""
for f in ${FILES:-jpeg_24mp.jpg jpeg_100mp.jpg jpeg_24mp_progressive.jpg jpeg_100mp_progressive.jpg jpeg_100mp_progressive_420.jpg jpeg_5592x5592_progressive.jpg jpeg_5592x4200_progressive_420.jpg png_24mp.png png_100mp.png tiff_24mp.tif tiff_100mp_deflate.tif png_20000x20000.png hostile_png_1000000x1000000.png hostile_png_60000x60000.png hostile_jpeg_65000x65000.jpg}; do
  list="$list $WORK/$f"
done
FILES=$list exec sh "$HERE/compare.sh" "$INFO"
