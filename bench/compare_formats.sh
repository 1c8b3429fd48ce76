#!/bin/sh
# More pictures for bench/compare.sh: JPEG 2000 (tiled and not), camera raw files of 24 to 100
# megapixels (with and without preview, lossless), and hostile JPEG 2000 and MNG headers;
# measured by compare.sh (interleaved rounds, medians, peers).
#
#   sh bench/compare_formats.sh [QUENMOOR_INFO] [WORK_DIR]
#
# The pictures are made once in WORK_DIR and kept.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
INFO=${1:-build/release/app/quenmoor-info}
WORK=${2:-/tmp/quenmoor-bench-formats}
mkdir -p "$WORK"

. "$HERE/bench_lib.sh"

make_pictures() {
  make_source 6000 4000 "$WORK/src24.v"
  make_source 12240 8160 "$WORK/src100.v"
  [ -f "$WORK/jp2_24mp.jp2" ] || vips jp2ksave "$WORK/src24.v" "$WORK/jp2_24mp.jp2" --Q 40
  [ -f "$WORK/j2k_100mp_tiled.j2k" ] ||
    vips jp2ksave "$WORK/src100.v" "$WORK/j2k_100mp_tiled.j2k" --Q 40 --tile-width 1024 --tile-height 1024
  [ -f "$WORK/preview_1600.jpg" ] || vips thumbnail "$WORK/src24.v" "$WORK/preview_1600.jpg" 1600
  make_dngs raw_24mp_preview.dng:preview:6000x4000 raw_24mp_no_preview.dng:plain:6000x4000 \
    raw_50mp_no_preview.dng:plain:8688x5792 raw_61mp_no_preview.dng:plain:9504x6336 \
    raw_100mp_no_preview.dng:plain:12240x8160 raw_61mp_lossless.dng:lossless:9504x6336
  # Headers that claim huge pictures with little data behind them.
  python3 - "$WORK" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
data = bytearray(open(work + "/jp2_24mp.jp2", "rb").read())
at = data.find(b"\xff\x4f\xff\x51")
for offset, value in ((8, 60000), (12, 60000), (24, 60000), (28, 60000)):
    data[at + offset:at + offset + 4] = struct.pack(">I", value)
open(work + "/hostile_jp2_60000x60000.jp2", "wb").write(bytes(data[:at + 4096]))
def chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))
open(work + "/hostile_mng_30000x30000.mng", "wb").write(
    b"\x8aMNG\r\n\x1a\n" + chunk(b"MHDR", struct.pack(">7I", 30000, 30000, 100, 0, 0, 0, 0)) + chunk(b"MEND", b""))
PY
}

make_pictures
# Measured as every picture is: interleaved rounds, medians, against the peers and the floor.
list=""
for f in ${FILES:-jp2_24mp.jp2 j2k_100mp_tiled.j2k raw_24mp_preview.dng raw_24mp_no_preview.dng raw_50mp_no_preview.dng raw_61mp_no_preview.dng raw_100mp_no_preview.dng raw_61mp_lossless.dng hostile_jp2_60000x60000.jp2 hostile_mng_30000x30000.mng}; do
  list="$list $WORK/$f"
done
FILES=$list exec sh "$HERE/compare.sh" "$INFO"
