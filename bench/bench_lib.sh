# Shared by the bench scripts that make extra pictures (sourced, POSIX sh). Needs WORK set and
# libvips-tools; the timed runs need GNU time and LIMIT (seconds) set.

# A photo-like picture: smooth gradients with noise, three bands, 8 bits.
make_source() { # width height out.v
  [ -f "$3" ] && return
  vips grey "$WORK/g.v" "$1" "$2"
  vips gaussnoise "$WORK/n.v" "$1" "$2" --mean 0 --sigma 12
  vips linear "$WORK/g.v" "$WORK/g2.v" 200 20
  vips add "$WORK/g2.v" "$WORK/n.v" "$WORK/s.v"
  vips rot "$WORK/s.v" "$WORK/r.v" d180
  vips bandjoin "$WORK/s.v $WORK/r.v $WORK/s.v" "$WORK/b.v"
  vips cast "$WORK/b.v" "$3" uchar
  rm -f "$WORK/g.v" "$WORK/n.v" "$WORK/g2.v" "$WORK/s.v" "$WORK/r.v" "$WORK/b.v"
}

# One run: appends "label seconds peak_kib status" to WORK/runs.txt.
timed_run() { # label command...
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

run_median() { # label column -> the median of that column over the label's runs
  awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$WORK/runs.txt" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
          else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# DNGs made by the raw test fixtures' maker, each only once. Arguments: NAME:KIND:WIDTHxHEIGHT
# with KIND one of preview (embeds $WORK/preview_1600.jpg), plain or lossless. Needs HERE set to
# the bench folder.
make_dngs() {
  python3 - "$WORK" "$HERE/../tests/data/raw" "$@" <<'PY'
import os, sys
work, fixtures = sys.argv[1], sys.argv[2]
sys.path.insert(0, fixtures)
import make_fixtures as m
for spec in sys.argv[3:]:
    name, kind, size = spec.split(":")
    width, height = map(int, size.split("x"))
    path = os.path.join(work, name)
    if os.path.exists(path):
        continue
    if kind == "preview":
        jpeg = open(os.path.join(work, "preview_1600.jpg"), "rb").read()
        data = m.dng_with_preview(width, height, m.jpeg_preview(jpeg, 1600, 1067))
    elif kind == "plain":
        data = m.plain_dng(width, height)
    elif kind == "lossless":
        data = m.lossless_plain_dng(width, height)
    else:
        sys.exit("unknown DNG kind: " + kind)
    with open(path, "wb") as f:
        f.write(data)
PY
}
