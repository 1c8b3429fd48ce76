#!/bin/sh
# AVIF: time and peak memory of the program's loader (quenmoor-info, which loads a file as the
# window's preview does) next to avifdec on the same 12- and 24-megapixel pictures, and next to a
# second quenmoor-info (OLD_INFO, e.g. one built from an earlier commit) when one is given.
# Rounds are interleaved (every tool once per round, in turn); the figures are medians, and
# "above empty" subtracts each program's own run on a tiny file.
#
#   OLD_INFO=/path/to/old/quenmoor-info sh bench/compare_avif.sh [QUENMOOR_INFO] [WORK_DIR]
#
# Needs libvips-tools, GNU time and libavif-bin. The pictures are made once in WORK_DIR and kept.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
INFO=${1:-build/release/app/quenmoor-info}
WORK=${2:-/tmp/quenmoor-bench-avif}
OLD_INFO=${OLD_INFO:-}
ROUNDS=${ROUNDS:-7}
LIMIT=${LIMIT:-120}
mkdir -p "$WORK"

. "$HERE/bench_lib.sh"

# Camera-like 4:2:0 pictures: 4000 x 3000 turned by irot (orientation 6), and 6000 x 4000.
avif_make_pictures() {
  make_source 4000 3000 "$WORK/src12.v"
  make_source 6000 4000 "$WORK/src24.v"
  [ -f "$WORK/src12.png" ] || vips pngsave "$WORK/src12.v" "$WORK/src12.png" --compression 1
  [ -f "$WORK/src24.png" ] || vips pngsave "$WORK/src24.v" "$WORK/src24.png" --compression 1
  [ -f "$WORK/photo_12mp_o6.avif" ] ||
    avifenc -s 6 -j 2 -y 420 --min 20 --max 30 --irot 3 "$WORK/src12.png" "$WORK/photo_12mp_o6.avif" > /dev/null
  [ -f "$WORK/photo_24mp.avif" ] ||
    avifenc -s 6 -j 2 -y 420 --min 20 --max 30 "$WORK/src24.png" "$WORK/photo_24mp.avif" > /dev/null
  # Each tool's empty run reads a 64 x 48 picture.
  cp "$HERE/../tests/data/avif/plain.avif" "$WORK/tiny.avif"
}

avif_compare() {
  files=${FILES:-"photo_12mp_o6.avif photo_24mp.avif"}
  tools="quenmoor avifdec avifdec-j2"
  [ -n "$OLD_INFO" ] && tools="quenmoor old avifdec avifdec-j2"
  rm -f "$WORK/runs.txt"
  round=1
  while [ "$round" -le "$ROUNDS" ]; do
    for tool in $tools; do
      for f in tiny.avif $files; do
        case $tool in
          quenmoor) timed_run "$tool:$f" "$INFO" "$WORK/$f" ;;
          old) timed_run "$tool:$f" "$OLD_INFO" "$WORK/$f" ;;
          avifdec) timed_run "$tool:$f" avifdec "$WORK/$f" "$WORK/peer_out.y4m" ;;
          avifdec-j2) timed_run "$tool:$f" avifdec -j 2 "$WORK/$f" "$WORK/peer_out.y4m" ;;
        esac
      done
    done
    round=$((round + 1))
  done
  printf 'medians of %s interleaved rounds\n' "$ROUNDS"
  printf '%-22s %-12s %9s %10s %12s %6s\n' file tool seconds "peak MiB" "above empty" status
  for f in $files; do
    for tool in $tools; do
      empty=$(run_median "$tool:tiny.avif" 3)
      secs=$(run_median "$tool:$f" 2)
      rss=$(run_median "$tool:$f" 3)
      st=$(run_median "$tool:$f" 4)
      printf '%-22s %-12s %9s %10.1f %12.1f %6s\n' "$f" "$tool" "$secs" \
        "$(echo "$rss" | awk '{ print $1 / 1024 }')" "$(echo "$rss $empty" | awk '{ print ($1 - $2) / 1024 }')" "$st"
    done
  done
}

avif_make_pictures
avif_compare
