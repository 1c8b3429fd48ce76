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

# One run: appends "label seconds peak_kib status" to WORK/runs.txt.
avif_run_once() { # label command...
  label=$1
  shift
  status=0
  rm -f "$WORK/time.txt"
  timeout "$LIMIT" /usr/bin/time -v -o "$WORK/time.txt" "$@" > /dev/null 2>&1 || status=$?
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time.txt" |
         awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
  echo "$label ${wall:-$LIMIT} ${rss:-0} $status" >> "$WORK/runs.txt"
}

avif_median() { # label column -> the median of that column over the label's runs
  awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$WORK/runs.txt" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
          else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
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
          quenmoor) avif_run_once "$tool:$f" "$INFO" "$WORK/$f" ;;
          old) avif_run_once "$tool:$f" "$OLD_INFO" "$WORK/$f" ;;
          avifdec) avif_run_once "$tool:$f" avifdec "$WORK/$f" "$WORK/peer_out.y4m" ;;
          avifdec-j2) avif_run_once "$tool:$f" avifdec -j 2 "$WORK/$f" "$WORK/peer_out.y4m" ;;
        esac
      done
    done
    round=$((round + 1))
  done
  printf 'medians of %s interleaved rounds\n' "$ROUNDS"
  printf '%-22s %-12s %9s %10s %12s %6s\n' file tool seconds "peak MiB" "above empty" status
  for f in $files; do
    for tool in $tools; do
      empty=$(avif_median "$tool:tiny.avif" 3)
      secs=$(avif_median "$tool:$f" 2)
      rss=$(avif_median "$tool:$f" 3)
      st=$(avif_median "$tool:$f" 4)
      printf '%-22s %-12s %9s %10.1f %12.1f %6s\n' "$f" "$tool" "$secs" \
        "$(echo "$rss" | awk '{ print $1 / 1024 }')" "$(echo "$rss $empty" | awk '{ print ($1 - $2) / 1024 }')" "$st"
    done
  done
}

avif_make_pictures
avif_compare
