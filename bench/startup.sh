#!/bin/sh
# Start-up figures of the programs, as medians of interleaved rounds (the order rotates each
# round, so drift of the machine's load falls on every command alike):
#   - process start of quenmoor-info (no file; a JPEG; a JPEG's header alone) against a bare C
#     program, the empty run that no program can beat;
#   - milliseconds from starting the desktop program to its first painted window, on a private
#     Xvfb (no window manager);
#   - with a picture of 65535 x 65535 pixels loading, milliseconds from uncovering the window to
#     its progress bar being painted again.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS] [BASELINE_BUILD_DIR]
#   (default build/release, 15 runs; a baseline build's programs run in the same rounds)
# Needs Xvfb, xdotool, cc, g++ and libx11-dev.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/release}
RUNS=${2:-15}
BASE=${3:-}
PROGRAM=$BUILD/app/quenmoor
INFO=$BUILD/app/quenmoor-info
JPEG=$ROOT/tests/data/jpeg/gradient_40x24.jpg
WORK=$(mktemp -d)
trap 'kill $XVFB 2>/dev/null || true; [ -n "${APP:-}" ] && kill $APP 2>/dev/null; rm -rf "$WORK"' EXIT

g++ -std=c++20 -O2 -o "$WORK/probe" "$ROOT/bench/startup_probe.cpp" -lX11
printf 'int main(void) { return 0; }\n' | cc -O2 -x c -o "$WORK/bare" -
g++ -std=c++20 -O2 -I"$ROOT" -o "$WORK/huge" -x c++ - -lz <<'CPP'
#include "tests/imaging/inflating_png.h"
int main(int, char** argv) {
  return quenmoor::imaging::testing::WriteInflatingPng(argv[1], 65535, 65535, 10, 120, 200) ? 0 : 1;
}
CPP

# NAME milliseconds lines in, one line per name out: median, min, max, runs.
summary() {
  sort -k1,1 -k2,2n | awk '
    { n[$1]++; v[$1, n[$1]] = $2 }
    END {
      for (k in n) {
        c = n[k]; m = c % 2 ? v[k, (c + 1) / 2] : (v[k, c / 2] + v[k, c / 2 + 1]) / 2
        printf "  %-22s median %7.2f ms  min %7.2f  max %7.2f  (%d runs)\n", k, m, v[k, 1], v[k, c], c
      }
    }' | sort
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
set -- bare "$WORK/bare" info-pixels "$INFO --pixels 10 10" info-jpeg "$INFO $JPEG" \
       info-fast-jpeg "$INFO --fast $JPEG"
if [ -n "$BASE" ]; then
  set -- "$@" base-info-pixels "$BASE/app/quenmoor-info --pixels 10 10" \
         base-info-jpeg "$BASE/app/quenmoor-info $JPEG" \
         base-info-fast-jpeg "$BASE/app/quenmoor-info --fast $JPEG"
fi
"$WORK/probe" spawn "$((RUNS * 4))" "$@" > "$WORK/spawn.txt"
# The ratio of two names' medians in NAME value lines.
ratio() {
  sort -k1,1 -k2,2n | awk -v a="$1" -v b="$2" '
    function median(k,   c) { c = n[k]; return c % 2 ? v[k, (c + 1) / 2] : (v[k, c / 2] + v[k, c / 2 + 1]) / 2 }
    { n[$1]++; v[$1, n[$1]] = $2 }
    END { printf "%.2f", median(a) / median(b) }'
}

for column in 2 3; do
  [ $column = 2 ] && what="wall time to exit" || what="processor time"
  echo "process start, $what ($((RUNS * 4)) interleaved rounds):"
  awk -v c=$column '{ print $1, $c }' "$WORK/spawn.txt" | summary
  echo "  quenmoor-info --pixels 10 10 / bare C program:" \
       "$(awk -v c=$column '{ print $1, $c }' "$WORK/spawn.txt" | ratio info-pixels bare)"
done

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$WORK/display" 2>/dev/null &
XVFB=$!
while [ ! -s "$WORK/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$WORK/display")"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11 GIO_USE_VFS=local
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
mkdir -p "$WORK/run" && chmod 700 "$WORK/run"

if [ -n "$BASE" ]; then
  "$WORK/probe" start "$RUNS" "$PROGRAM" "$BASE/app/quenmoor" > "$WORK/start.txt"
else
  "$WORK/probe" start "$RUNS" "$PROGRAM" > "$WORK/start.txt"
fi
echo "start to first painted window, wall time ($RUNS interleaved rounds):"
awk '{ print $1, $2 }' "$WORK/start.txt" | summary
echo "processor time of those runs (to the end on SIGTERM right after the paint):"
awk '{ print $1, $3 }' "$WORK/start.txt" | summary

# A long load, started through the file chooser as a user would.
"$WORK/huge" "$WORK/huge.png"
"$PROGRAM" & APP=$!
WINDOW=$(xdotool search --sync --name '^Tavrello - Print Calculator$' | head -1)
sleep 0.5
xdotool windowfocus --sync "$WINDOW" key Return
xdotool search --sync --name '^Open$' > /dev/null
sleep 0.5
xdotool key ctrl+l type --delay 10 "$WORK/huge.png"
sleep 0.3
xdotool key Return
"$WORK/probe" repaint "$PROGRAM" "$RUNS" | sed 's/^/repaint /' > "$WORK/repaint.txt"
echo "repaint of the uncovered window during a load:"
summary < "$WORK/repaint.txt"
START=$(date +%s%N)
kill -TERM $APP
wait $APP && STATUS=0 || STATUS=$?
echo "SIGTERM during the load: exit status $STATUS after $(( ($(date +%s%N) - START) / 1000000 )) ms"
APP=
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
