#!/bin/sh
# Compares the program's loader with its peers on camera-like pictures, fairly:
# - every tool is a whole process, timed from fork to exit (nobody's start-up is subtracted);
# - rounds are interleaved (the order rotates each round, and ours runs again at the end of each
#   round), so drift of the machine hits every tool alike; medians and spread of RUNS rounds,
#   after one warm-up run of each tool;
# - wall and CPU time (user + system), and peak memory above the same tool's own empty run;
# - peers: `gdk-pixbuf-thumbnailer -s 350`, `vipsthumbnail -s 350`; the floor for JPEG is
#   `djpeg -scale 1/8` (decoding alone, what any loader needs at least);
# - every run is stopped after LIMIT seconds;
# - as root, every tool runs at the highest priority (its session's group and itself at nice -20),
#   so that other work on the machine disturbs the figures less; the figures are still only as
#   good as the machine is quiet.
# Ours is `quenmoor-info FILE`, which loads a picture exactly as the window does.
#
#   sh bench/compare.sh [QUENMOOR_INFO] [WORK_DIR]
#   RUNS=9 FILES="jpeg_24mp_420.jpg png_24mp.png" sh bench/compare.sh   # some pictures only
#   FILES="/path/to/IMG_0042.JPG" sh bench/compare.sh                    # any picture
#
# Needs: libjpeg-turbo-progs (djpeg, cjpeg), libvips-tools, libgdk-pixbuf2.0-bin, a C compiler
# and python3; missing tools are installed when run as root (apt-get), else that peer is left out.
# Encoders for the newer formats (heif-enc, avifenc, cwebp, cjxl) are used when present and ours
# reads the format. The pictures (about 500 MB) are made once in WORK_DIR and kept.
set -eu
# A session of its own, whose scheduling group is raised to the top below (as root): on a shared
# machine other sessions' work would otherwise take turns with every tool measured, and decide
# the figures. The raised priority ends with the session.
if [ -z "${QUENMOOR_BENCH_SESSION:-}" ] && command -v setsid > /dev/null 2>&1; then
  QUENMOOR_BENCH_SESSION=1 exec setsid -w sh "$0" "$@"
fi
if [ "$(id -u)" -eq 0 ] && [ -w /proc/self/autogroup ]; then
  { echo -20 > /proc/self/autogroup; } 2> /dev/null || true
fi
HERE=$(cd "$(dirname "$0")" && pwd)
INFO=${1:-build/release/app/quenmoor-info}
WORK=${2:-/tmp/quenmoor-bench-compare}
RUNS=${RUNS:-7}
LIMIT=${LIMIT:-60}
FILES=${FILES:-}
mkdir -p "$WORK/out"
# make_dngs; make_source below is this script's own camera-like picture.
. "$HERE/bench_lib.sh"
INFO=$(cd "$(dirname "$INFO")" && pwd)/$(basename "$INFO")
[ -x "$INFO" ] || { echo "no quenmoor-info at $INFO: build first (cmake --build --preset release)" >&2; exit 2; }

# Installs the package of a missing tool when possible.
need() { # command package
  command -v "$1" > /dev/null 2>&1 && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get > /dev/null 2>&1; then
    echo "installing $2 for $1" >&2
    apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "$2" > /dev/null 2>&1 || true
  fi
  command -v "$1" > /dev/null 2>&1 || { echo "note: $1 missing (package $2); left out" >&2; return 1; }
}
need vips libvips-tools || { echo "vips is needed to make the pictures" >&2; exit 2; }
need cjpeg libjpeg-turbo-progs || { echo "cjpeg is needed to make the pictures" >&2; exit 2; }
need vipsthumbnail libvips-tools || true
need djpeg libjpeg-turbo-progs || true
need gdk-pixbuf-thumbnailer libgdk-pixbuf2.0-bin || true
need cc gcc || { echo "a C compiler is needed for the timer" >&2; exit 2; }
need heif-convert libheif-examples || true
# The --fast rows' peers.
need exiftool libimage-exiftool-perl || true
need identify imagemagick || true

# The timer: runs one command with its output thrown away, stops it after the limit, and prints
# "status wall_seconds cpu_seconds peak_kib" from wait4's resource usage. Forked from this small
# program, so no tool inherits a large parent's memory.
if [ ! -x "$WORK/timer" ] || [ -n "$(find "$0" -newer "$WORK/timer")" ]; then
  cat > "$WORK/timer.c" <<'C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <errno.h>
static void on_alarm(int sig) { (void)sig; }
int main(int argc, char **argv) {
  if (argc < 3) return 2;
  double limit = atof(argv[1]);
  struct sigaction sa = {0};
  sa.sa_handler = on_alarm; /* no SA_RESTART: wait4 returns at the limit */
  sigaction(SIGALRM, &sa, NULL);
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    /* Ahead of whatever else the machine runs (as root), the same for every tool. */
    if (setpriority(PRIO_PROCESS, 0, -20) != 0) { /* not allowed: the normal priority */ }
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    dup2(fd, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  struct itimerval it = {{0, 0}, {(time_t)limit, (suseconds_t)((limit - (time_t)limit) * 1e6)}};
  setitimer(ITIMER_REAL, &it, NULL);
  int status = 0, stopped = 0;
  struct rusage ru;
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) return 2;
    kill(pid, SIGKILL);
    stopped = 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double wall = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  const char *what = stopped ? "stopped" : WIFEXITED(status) ? (WEXITSTATUS(status) ? "failed" : "ok") : "crashed";
  printf("%s %.6f %.6f %ld\n", what, wall, cpu, ru.ru_maxrss);
  return 0;
}
C
  cat > "$WORK/bare.c" <<'C'
int main(void) { return 0; }
C
  cc -O2 -o "$WORK/timer" "$WORK/timer.c"
  cc -O2 -o "$WORK/bare" "$WORK/bare.c"
fi

# Camera-like pictures: large smooth shapes, middle detail and fine grain in each channel
# (independent seeds), 8 bits; about 2 bits a pixel as a 4:2:0 JPEG at quality 90, as a camera's
# JPEG of a calm scene.
make_source() { # width height out.v
  [ -f "$3" ] && return
  for b in 0 1 2; do
    vips perlin "$WORK/p1.v" "$1" "$2" --cell-size 700 --seed $((b + 1))
    vips perlin "$WORK/p2.v" "$1" "$2" --cell-size 40 --seed $((b + 11))
    vips gaussnoise "$WORK/n.v" "$1" "$2" --mean 0 --sigma 7 --seed $((b + 21))
    vips linear "$WORK/p1.v" "$WORK/a.v" 140 128
    vips linear "$WORK/p2.v" "$WORK/c.v" 30 0
    vips add "$WORK/a.v" "$WORK/c.v" "$WORK/d.v"
    vips add "$WORK/d.v" "$WORK/n.v" "$WORK/e$b.v"
  done
  vips bandjoin "$WORK/e0.v $WORK/e1.v $WORK/e2.v" "$WORK/s.v"
  vips cast "$WORK/s.v" "$3" uchar
  rm -f "$WORK/p1.v" "$WORK/p2.v" "$WORK/n.v" "$WORK/a.v" "$WORK/c.v" "$WORK/d.v" "$WORK/e0.v" "$WORK/e1.v" \
    "$WORK/e2.v" "$WORK/s.v"
}

# Encodes png_24mp.png as format $1 with command $2 (IN and OUT stand for the files).
newer() {
  [ -f "$WORK/$1_24mp.$1" ] && return 0
  tool=${2%% *}
  command -v "$tool" > /dev/null 2>&1 || return 0
  tiny=$WORK/tiny.$1
  [ -f "$tiny" ] || sh -c "$(echo "$2" | sed "s|IN|$WORK/tiny.png|; s|OUT|$tiny|")" > /dev/null 2>&1 || return 0
  "$INFO" "$tiny" > /dev/null 2>&1 || return 0
  timeout 900 sh -c "$(echo "$2" | sed "s|IN|$WORK/png_24mp.png|; s|OUT|$WORK/$1_24mp.$1|")" > /dev/null 2>&1 ||
    rm -f "$WORK/$1_24mp.$1"
}

make_pictures() {
  # Tiny pictures for the tools' own empty runs.
  [ -f "$WORK/tiny.png" ] || vips black "$WORK/tiny.png" 8 8 --bands 3
  [ -f "$WORK/tiny.jpg" ] || vips black "$WORK/tiny.jpg" 8 8 --bands 3
  make_source 6000 4000 "$WORK/src24.v"
  [ -f "$WORK/src24.ppm" ] || vips ppmsave "$WORK/src24.v" "$WORK/src24.ppm"
  # As cameras write them: baseline, 4:2:0, with and without restart markers (one per MCU row).
  [ -f "$WORK/jpeg_24mp_420.jpg" ] || cjpeg -quality 90 -sample 2x2 -outfile "$WORK/jpeg_24mp_420.jpg" "$WORK/src24.ppm"
  [ -f "$WORK/jpeg_24mp_420_restart.jpg" ] ||
    cjpeg -quality 90 -sample 2x2 -restart 1 -outfile "$WORK/jpeg_24mp_420_restart.jpg" "$WORK/src24.ppm"
  [ -f "$WORK/jpeg_24mp_progressive.jpg" ] ||
    cjpeg -quality 90 -sample 2x2 -progressive -outfile "$WORK/jpeg_24mp_progressive.jpg" "$WORK/src24.ppm"
  [ -f "$WORK/png_24mp.png" ] || vips pngsave "$WORK/src24.v" "$WORK/png_24mp.png" --compression 6
  if [ ! -f "$WORK/tiff_24mp_16bit.tif" ]; then
    vips cast "$WORK/src24.v" "$WORK/u.v" ushort
    vips linear "$WORK/u.v" "$WORK/w.v" 257 0
    vips cast "$WORK/w.v" "$WORK/u.v" ushort
    vips tiffsave "$WORK/u.v" "$WORK/tiff_24mp_16bit.tif"
    rm -f "$WORK/u.v" "$WORK/w.v"
  fi
  [ -f "$WORK/preview_1600.jpg" ] || vips thumbnail "$WORK/src24.v" "$WORK/preview_1600.jpg" 1600
  make_dngs raw_24mp_preview.dng:preview:6000x4000 raw_24mp_no_preview.dng:plain:6000x4000
  # The newer formats, where an encoder is installed and ours reads them (tried on a tiny
  # picture first: a 24-megapixel encode takes minutes).
  newer heic "heif-enc -q 80 -p preset=ultrafast -o OUT IN"
  newer avif "avifenc -s 10 -j all -y 420 --min 20 --max 30 IN OUT"
  newer webp "cwebp -quiet -q 85 IN -o OUT"
  newer jxl "cjxl -d 1 -e 3 --quiet IN OUT"
  [ -f "$WORK/jxl_lossless_24mp.jxl" ] || ! command -v cjxl > /dev/null 2>&1 ||
    cjxl -d 0 -e 1 --quiet "$WORK/png_24mp.png" "$WORK/jxl_lossless_24mp.jxl" > /dev/null 2>&1 ||
    rm -f "$WORK/jxl_lossless_24mp.jxl"
  # Phone HEICs: grids of 512 x 512 tiles with irot (held upright) and a profile, 12 and 48 MP.
  grid heic_grid_12mp.heic 4032 3024
  grid heic_grid_48mp.heic 8064 6048
}

# A phone-style HEIC grid, written by the tests' grid writer from heif-enc-coded tiles.
GRID_TOOL=${GRID_TOOL:-$(dirname "$INFO")/../tests/imaging_formats/make_heif_grid}
grid() { # name width height
  [ -f "$WORK/$1" ] && return 0
  [ -x "$GRID_TOOL" ] || { echo "note: no $GRID_TOOL (build it): $1 left out" >&2; return 0; }
  make_source "$2" "$3" "$WORK/grid_src_$2.v"
  vips ppmsave "$WORK/grid_src_$2.v" "$WORK/grid_src.ppm"
  profile=/usr/share/color/icc/ghostscript/a98.icc
  [ -f "$profile" ] || profile=
  "$GRID_TOOL" "$WORK/grid_src.ppm" "$WORK/$1" 3 $profile || rm -f "$WORK/$1"
  rm -f "$WORK/grid_src.ppm" "$WORK/grid_src_$2.v"
}

make_pictures

export INFO WORK RUNS LIMIT FILES
exec python3 - <<'PY'
import os, shutil, statistics, subprocess, sys

INFO, WORK = os.environ["INFO"], os.environ["WORK"]
RUNS, LIMIT = max(int(os.environ["RUNS"]), 5), float(os.environ["LIMIT"])
OUT = os.path.join(WORK, "out")
TIMER = os.path.join(WORK, "timer")

PICTURES = ["jpeg_24mp_420.jpg", "jpeg_24mp_420_restart.jpg", "jpeg_24mp_progressive.jpg", "png_24mp.png",
            "tiff_24mp_16bit.tif", "raw_24mp_preview.dng", "raw_24mp_no_preview.dng", "heic_24mp.heic",
            "heic_grid_12mp.heic", "heic_grid_48mp.heic", "avif_24mp.avif", "webp_24mp.webp", "jxl_24mp.jxl",
            "jxl_lossless_24mp.jxl"]
# --fast over a library of each format: files per second against exiftool and identify.
FAST = ["jpeg_24mp_420.jpg", "heic_grid_12mp.heic", "avif_24mp.avif", "webp_24mp.webp", "jxl_24mp.jxl"]
LIBRARY = 100
if os.environ.get("FILES"):
    PICTURES = os.environ["FILES"].split()

def have(tool):
    return shutil.which(tool) is not None

# name -> (command for a file, command of its empty run, role)
TOOLS = {"ours": (lambda f: [INFO, f], [INFO, "--pixels", "10", "10"], "ours")}
if have("gdk-pixbuf-thumbnailer"):
    TOOLS["gdk-pixbuf"] = (lambda f: ["gdk-pixbuf-thumbnailer", "-s", "350", f, OUT + "/gdk.png"],
                           ["gdk-pixbuf-thumbnailer", "-s", "350", WORK + "/tiny.png", OUT + "/gdk.png"], "peer")
if have("vipsthumbnail"):
    TOOLS["vips"] = (lambda f: ["vipsthumbnail", "-s", "350", f, "-o", OUT + "/vips.jpg"],
                     ["vipsthumbnail", "-s", "350", WORK + "/tiny.png", "-o", OUT + "/vips.jpg"], "peer")
if have("heif-convert"):
    TOOLS["heif-convert"] = (lambda f: ["heif-convert", "--quiet", f, OUT + "/heif.y4m"],
                             ["heif-convert", "--quiet", WORK + "/tiny.heic", OUT + "/heif.y4m"], "heif")
if have("djpeg"):
    TOOLS["djpeg 1/8"] = (lambda f: ["djpeg", "-scale", "1/8", "-outfile", "/dev/null", f],
                          ["djpeg", "-scale", "1/8", "-outfile", "/dev/null", WORK + "/tiny.jpg"], "floor")

def run(cmd):
    out = subprocess.run([TIMER, str(LIMIT)] + cmd, capture_output=True, text=True, check=True).stdout.split()
    return out[0], float(out[1]), float(out[2]), int(out[3])

def rounds(commands):
    """commands: {name: argv}. Runs every one once to warm up, then RUNS interleaved rounds."""
    names = list(commands)
    samples = {n: [] for n in names}
    status = {}
    for n in names:
        status[n] = run(commands[n])[0]
    for r in range(RUNS):
        order = names[r % len(names):] + names[:r % len(names)]
        if "ours" in names and order[-1] != "ours":
            order.append("ours")  # ours again, after the peers
        for n in order:
            what, wall, cpu, rss = run(commands[n])
            if what != "ok":
                status[n] = what
            samples[n].append((wall, cpu, rss))
    return samples, status

def med(values):
    return statistics.median(values)

def spread(values):  # half the distance between the quartiles
    if len(values) < 4:
        return 0.0
    q = statistics.quantiles(values, n=4)
    return (q[2] - q[0]) / 2

# Empty runs: every tool on nothing (or a tiny picture), and a bare C program.
empty_cmds = {n: t[1] for n, t in TOOLS.items()}
empty_cmds["bare C"] = [WORK + "/bare"]
samples, status = rounds(empty_cmds)
empty = {n: med([s[2] for s in samples[n]]) for n in samples}
print("Empty runs (whole process; RUNS=%d interleaved rounds, median ± half the interquartile range)" % RUNS)
print("%-34s %14s %10s %10s" % ("tool", "wall ms", "cpu ms", "peak MiB"))
for n in empty_cmds:
    w = [s[0] * 1000 for s in samples[n]]
    print("%-34s %8.1f ±%4.1f %10.1f %10.1f" % (n, med(w), spread(w), med([s[1] * 1000 for s in samples[n]]),
                                                empty[n] / 1024))
bare = med([s[0] for s in samples["bare C"]])
start = med([s[0] for s in samples["ours"]])
print("ours --pixels 10 10 / bare C program: %.2f" % (start / bare))
print()

summary = []
print("Per picture (wall and cpu: medians; memory: peak above the tool's own empty run)")
print("%-28s %-11s %14s %10s %10s  %s" % ("picture", "tool", "wall ms", "cpu ms", "MiB above", "note"))
for picture in PICTURES:
    path = os.path.join(WORK, picture)  # as given when absolute
    picture = os.path.basename(picture)
    if not os.path.exists(path):
        print("%-28s (not made: no encoder, or ours does not read the format yet)" % picture)
        continue
    if picture.endswith((".heic", ".avif", ".webp", ".jxl")) and run([INFO, path])[0] != "ok":
        print("%-28s (ours does not read this format yet: left out)" % picture)
        continue
    commands = {}
    for n, (cmd, _, role) in TOOLS.items():
        if role == "floor" and not picture.lower().endswith((".jpg", ".jpeg")):
            continue
        if role == "heif" and not picture.lower().endswith((".heic", ".heif")):
            continue
        commands[n] = cmd(path)
    samples, status = rounds(commands)
    walls = {}
    for n in commands:
        w = [s[0] * 1000 for s in samples[n]]
        c = [s[1] * 1000 for s in samples[n]]
        m = [(s[2] - empty[n]) / 1024 for s in samples[n]]
        note = "" if status[n] == "ok" else {"stopped": "stopped after %g s" % LIMIT}.get(status[n], status[n])
        if status[n] == "ok":
            walls[n] = med(w)
        print("%-28s %-11s %8.1f ±%4.1f %10.1f %10.1f  %s" % (picture, n, med(w), spread(w), med(c), med(m), note))
    peers = [(walls[n], n) for n in walls if TOOLS[n][2] in ("peer", "heif")]
    best = min(peers) if peers else None
    floor = walls.get("djpeg 1/8")
    summary.append((picture, walls.get("ours"), best, floor))

print()
print("%-28s %10s %24s %14s %12s %12s" % ("picture", "ours ms", "best peer ms", "floor ms", "ours/peer", "ours/floor"))
for picture, ours, best, floor in summary:
    best_text = "%s %.1f" % (best[1], best[0]) if best else "-"
    print("%-28s %10s %24s %14s %12s %12s" % (
        picture, "%.1f" % ours if ours else "failed", best_text, "%.1f" % floor if floor else "-",
        "%.2f" % (ours / best[0]) if ours and best else "-", "%.2f" % (ours / floor) if ours and floor else "-"))

print()
print("--fast over a library of %d files of one format (whole processes, files per second)" % LIBRARY)
fast_tools = {"ours --fast": [INFO, "--fast"]}
if have("exiftool"):
    fast_tools["exiftool -fast2"] = ["exiftool", "-fast2"]
if have("identify"):
    fast_tools["identify -ping"] = ["identify", "-ping"]
print("%-24s %-16s %12s %10s  %s" % ("format", "tool", "files/s", "ours x", "note"))
for picture in FAST:
    path = os.path.join(WORK, picture)
    if not os.path.exists(path):
        print("%-24s (not made)" % picture)
        continue
    library = os.path.join(WORK, "library_" + picture.replace(".", "_"))
    os.makedirs(library, exist_ok=True)
    files = []
    for i in range(LIBRARY):
        name = os.path.join(library, "%03d_%s" % (i, picture))
        if not os.path.exists(name):
            os.link(path, name)
        files.append(name)
    samples, status = rounds({n: cmd + files for n, cmd in fast_tools.items()})
    rates = {n: LIBRARY / med([s[0] for s in samples[n]]) for n in samples}
    for n in fast_tools:
        note = "" if status[n] == "ok" else status[n]
        print("%-24s %-16s %12.1f %10s  %s" % (picture, n, rates[n],
              "%.1f" % (rates["ours --fast"] / rates[n]) if n != "ours --fast" else "-", note))
PY
