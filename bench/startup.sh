#!/bin/sh
# Start-up and repaint figures of the desktop program on a private Xvfb (no window manager):
#   - milliseconds from starting the program to its first painted window (RUNS runs);
#   - with a picture of 65535 x 65535 pixels loading, milliseconds from uncovering the window to
#     its progress bar being painted again.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]   (default build/release, 15 runs)
# Needs Xvfb, xdotool, g++ and libx11-dev.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/release}
RUNS=${2:-15}
PROGRAM=$BUILD/app/quenmoor
WORK=$(mktemp -d)
trap 'kill $XVFB 2>/dev/null || true; [ -n "${APP:-}" ] && kill $APP 2>/dev/null; rm -rf "$WORK"' EXIT

g++ -std=c++20 -O2 -o "$WORK/probe" "$ROOT/bench/startup_probe.cpp" -lX11
g++ -std=c++20 -O2 -I"$ROOT" -o "$WORK/huge" -x c++ - -lz <<'CPP'
#include "tests/imaging/inflating_png.h"
int main(int, char** argv) {
  return quenmoor::imaging::testing::WriteInflatingPng(argv[1], 65535, 65535, 10, 120, 200) ? 0 : 1;
}
CPP

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$WORK/display" 2>/dev/null &
XVFB=$!
while [ ! -s "$WORK/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$WORK/display")"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11 GIO_USE_VFS=local
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
mkdir -p "$WORK/run" && chmod 700 "$WORK/run"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$WORK/probe" start "$PROGRAM" "$RUNS" > "$WORK/start.txt"
echo "start to first painted window: median $(median < "$WORK/start.txt") ms," \
     "min $(sort -n "$WORK/start.txt" | head -1) ms, max $(sort -n "$WORK/start.txt" | tail -1) ms ($RUNS runs)"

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
"$WORK/probe" repaint "$PROGRAM" "$RUNS" > "$WORK/repaint.txt"
echo "repaint of the uncovered window during a load: median $(median < "$WORK/repaint.txt") ms," \
     "max $(sort -n "$WORK/repaint.txt" | tail -1) ms ($RUNS runs)"
START=$(date +%s%N)
kill -TERM $APP
wait $APP && STATUS=0 || STATUS=$?
echo "SIGTERM during the load: exit status $STATUS after $(( ($(date +%s%N) - START) / 1000000 )) ms"
APP=
