#!/bin/sh
# quenmoor-info on a folder tree of pictures, warm cache, in one run:
#   1. --fast (header only) against `exiftool -fast2` and `identify -ping` reading the same tree;
#   2. full loads with -j 1 against -j JOBS.
# Rounds are interleaved (each tool once per round) and the median of the rounds is reported, so
# that a slow spell of the machine hits every tool alike.
#
# Usage: bench/info_batch.sh QUENMOOR_INFO [FILES] [ROUNDS] [FULL_FILES]
# Needs: ImageMagick (convert, identify) and exiftool (libimage-exiftool-perl).
set -eu

INFO=$1
FILES=${2:-10000}
ROUNDS=${3:-5}
FULL_FILES=${4:-600}
JOBS=$(nproc)
WORK=${WORK:-$(mktemp -d /tmp/quenmoor-bench-info-XXXXXX)}
trap 'rm -rf "$WORK"' EXIT INT TERM

for tool in convert identify exiftool; do
  command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 2; }
done

# Sources, photo-like (noise over a gradient), in the kit's common formats; two JPEGs carry an
# EXIF orientation that turns them.
SRC=$WORK/src
mkdir -p "$SRC"
convert -size 3000x2000 gradient:navy-orange +noise Gaussian -quality 88 "$SRC/a.jpg"
convert -size 4000x3000 gradient:gray20-khaki +noise Gaussian -quality 85 -orient RightTop "$SRC/b.jpg"
convert -size 2000x3000 plasma:fractal -quality 90 "$SRC/c.jpg"
convert -size 1600x1200 plasma:fractal -orient LeftBottom "$SRC/d.jpg"
convert -size 1800x1200 gradient:teal-white +noise Gaussian "$SRC/e.png"
convert -size 1200x1800 plasma:fractal -depth 8 -compress lzw "$SRC/f.tif"
convert -size 1024x768 plasma:fractal "$SRC/g.gif"
convert -size 1500x1000 plasma:fractal "$SRC/h.bmp"
set -- "$SRC"/*

# The tree: FILES pictures, 100 to a folder, two levels deep. Hard links: the same bytes for every
# tool, and a warm cache after the first round.
TREE=$WORK/tree
make_tree() { # count root source...
  count=$1
  root=$2
  shift 2
  i=0
  while [ "$i" -lt "$count" ]; do
    dir=$root/$((i / 1000))/$((i / 100 % 10))
    mkdir -p "$dir"
    n=$(( i % $# + 1 ))
    eval "src=\${$n}"
    ln "$src" "$dir/p$i.${src##*.}"
    i=$((i + 1))
  done
}
make_tree "$FILES" "$TREE" "$@"
FULL=$WORK/full
make_tree "$FULL_FILES" "$FULL" "$@"

now() { date +%s.%N; }
# Seconds for one run of a command, output thrown away.
seconds() {
  start=$(now)
  "$@" > /dev/null 2>&1 || true
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ping_tree() { find "$TREE" -type f -print0 | xargs -0 identify -ping -format '%w %h\n'; }

# Warm the cache and check that every tool reads the tree.
"$INFO" --fast --json -r "$TREE" | grep -c '"checked": "header"' > "$WORK/count"
[ "$(cat "$WORK/count")" -eq "$FILES" ] || { echo "quenmoor-info read $(cat "$WORK/count") of $FILES" >&2; exit 1; }
exiftool -fast2 -ImageWidth -ImageHeight -Orientation -json -r "$TREE" > /dev/null 2>&1 || true
ping_tree > /dev/null 2>&1 || true

: > "$WORK/fast" ; : > "$WORK/exif" ; : > "$WORK/ping" ; : > "$WORK/one" ; : > "$WORK/many"
round=0
while [ "$round" -lt "$ROUNDS" ]; do
  seconds "$INFO" --fast --json -r "$TREE" >> "$WORK/fast"
  seconds exiftool -fast2 -ImageWidth -ImageHeight -Orientation -json -r "$TREE" >> "$WORK/exif"
  seconds ping_tree >> "$WORK/ping"
  seconds "$INFO" -j 1 --json -r "$FULL" >> "$WORK/one"
  seconds "$INFO" -j "$JOBS" --json -r "$FULL" >> "$WORK/many"
  round=$((round + 1))
done

rate() { echo "$1 / $(median < "$WORK/$2")" | bc -l | xargs printf '%.0f'; }
fast=$(rate "$FILES" fast)
exif=$(rate "$FILES" exif)
ping=$(rate "$FILES" ping)
one=$(rate "$FULL_FILES" one)
many=$(rate "$FULL_FILES" many)
echo "header only, $FILES files, median of $ROUNDS rounds (files/s):"
echo "  quenmoor-info --fast     $fast"
echo "  exiftool -fast2          $exif   (quenmoor-info: $(echo "$fast / $exif" | bc -l | xargs printf '%.1f')x)"
echo "  identify -ping           $ping   (quenmoor-info: $(echo "$fast / $ping" | bc -l | xargs printf '%.1f')x)"
echo "full loads, $FULL_FILES files (files/s):"
echo "  quenmoor-info -j 1       $one"
echo "  quenmoor-info -j $JOBS       $many   ($(echo "$many / $one" | bc -l | xargs printf '%.2f')x)"
