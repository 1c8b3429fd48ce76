#!/bin/sh
# The newer formats (HEIC, WebP, AVIF, JPEG XL): time and peak memory of the program's loader
# (quenmoor-info, which loads a file as the window's preview does) next to the distribution's own
# decoder of each format (heif-convert, dwebp, avifdec, djxl) on the same 12-megapixel picture.
# Rounds are interleaved (every tool once per round, in turn) and the figures are medians.
#
#   sh bench/compare_newer_formats.sh [QUENMOOR_INFO] [WORK_DIR]
#
# Needs libvips-tools, GNU time, the encoders and decoders of libheif-examples, webp,
# libavif-bin and libjxl-tools, and a C++ compiler with libheif-dev (for the HEIC's rotation,
# which heif-enc cannot write). The pictures are made once in WORK_DIR and kept.
# Kept apart from the other bench scripts on purpose: its functions move as a whole.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
INFO=${1:-build/release/app/quenmoor-info}
WORK=${2:-/tmp/quenmoor-bench-newer}
ROUNDS=${ROUNDS:-7}
LIMIT=${LIMIT:-120}
mkdir -p "$WORK"

. "$HERE/bench_lib.sh"

# A camera-like 4000 x 3000 picture in each format, turned by orientation 6 where the encoder can
# write one (HEIC: irot/imir from libheif's encoder; AVIF: avifenc --irot; WebP: an EXIF chunk;
# cjxl 0.7 writes no orientation).
newer_make_pictures() {
  make_source 4000 3000 "$WORK/src12.v"
  [ -f "$WORK/src12.ppm" ] || vips copy "$WORK/src12.v" "$WORK/src12.ppm"
  [ -f "$WORK/src12.png" ] || vips pngsave "$WORK/src12.v" "$WORK/src12.png" --compression 1
  if [ ! -f "$WORK/phone_12mp_o6.heic" ]; then
    c++ -std=c++20 -O2 "$HERE/../tests/data/newformats/make_rotated_heif.cpp" \
      $(pkg-config --cflags --libs libheif) -o "$WORK/make_rotated_heif"
    "$WORK/make_rotated_heif" 6 "$WORK/phone_12mp_o6.heic" "$WORK/src12.ppm"
  fi
  if [ ! -f "$WORK/web_12mp_o6.webp" ]; then
    cwebp -quiet -q 85 "$WORK/src12.png" -o "$WORK/web_12mp.webp"
    python3 - "$WORK/exif6.bin" <<'PY'
import struct, sys
block = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
block += struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0)
open(sys.argv[1], "wb").write(block)
PY
    webpmux -set exif "$WORK/exif6.bin" "$WORK/web_12mp.webp" -o "$WORK/web_12mp_o6.webp" > /dev/null 2>&1
  fi
  [ -f "$WORK/photo_12mp_o6.avif" ] ||
    avifenc -s 6 -j 2 --min 20 --max 30 --irot 3 "$WORK/src12.png" "$WORK/photo_12mp_o6.avif" > /dev/null
  [ -f "$WORK/photo_12mp.jxl" ] || cjxl -q 85 "$WORK/src12.png" "$WORK/photo_12mp.jxl" > /dev/null 2>&1
}

# The peer decoder's command for a file, writing raw pixels (no compression) to WORK.
newer_peer() {
  case $1 in
    *.heic) echo "heif-convert --quiet $WORK/$1 $WORK/peer_out.y4m" ;;
    *.webp) echo "dwebp $WORK/$1 -ppm -o $WORK/peer_out.ppm" ;;
    *.avif) echo "avifdec $WORK/$1 $WORK/peer_out.y4m" ;;
    *.jxl) echo "djxl $WORK/$1 $WORK/peer_out.ppm --quiet" ;;
  esac
}

newer_compare() {
  files=${FILES:-"phone_12mp_o6.heic web_12mp_o6.webp photo_12mp_o6.avif photo_12mp.jxl"}
  rm -f "$WORK/runs.txt"
  round=1
  while [ "$round" -le "$ROUNDS" ]; do
    timed_run empty "$INFO" "$HERE/../tests/data/jp2/gradient.jp2"
    for f in $files; do
      timed_run "quenmoor:$f" "$INFO" "$WORK/$f"
      # shellcheck disable=SC2046
      timed_run "peer:$f" $(newer_peer "$f")
    done
    round=$((round + 1))
  done
  empty=$(run_median empty 3)
  printf 'medians of %s interleaved rounds; the empty process (quenmoor-info on a tiny file): %.1f MiB\n' \
    "$ROUNDS" "$(echo "$empty" | awk '{ print $1 / 1024 }')"
  printf '%-22s %-14s %9s %10s %14s %6s\n' file decoder seconds "peak MiB" "above empty" status
  for f in $files; do
    for who in quenmoor peer; do
      name=quenmoor-info
      [ "$who" = peer ] && name=$(newer_peer "$f" | cut -d' ' -f1)
      secs=$(run_median "$who:$f" 2)
      rss=$(run_median "$who:$f" 3)
      st=$(run_median "$who:$f" 4)
      printf '%-22s %-14s %9s %10.1f %14.1f %6s\n' "$f" "$name" "$secs" \
        "$(echo "$rss" | awk '{ print $1 / 1024 }')" "$(echo "$rss $empty" | awk '{ print ($1 - $2) / 1024 }')" "$st"
    done
  done
}

newer_make_pictures
newer_compare
