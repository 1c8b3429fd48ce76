# Shared by the bench scripts (sourced, POSIX sh). Needs WORK, RUNS and LIMIT set, libvips-tools
# and GNU time.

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

# Prints "seconds peak_kib status least_peak_kib" for RUNS runs of a command: the fastest run's
# time, peak memory and exit status, and the least peak memory of all runs.
measure() {
  best=""
  least=""
  i=0
  while [ $i -lt "$RUNS" ]; do
    status=0
    # vipsthumbnail works for minutes on a header claiming 10^12 pixels: stop it at LIMIT.
    rm -f "$WORK/time.txt"
    timeout "$LIMIT" /usr/bin/time -v -o "$WORK/time.txt" "$@" > /dev/null 2>&1 || status=$?
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time.txt" |
           awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
    [ -n "$wall" ] || wall=$LIMIT  # stopped before time could report
    [ -n "$rss" ] || rss=0
    if [ -z "$best" ] || awk "BEGIN { exit !($wall < $best) }"; then
      best=$wall
      bestRss=$rss
      bestStatus=$status
    fi
    if [ -z "$least" ] || [ "$rss" -lt "$least" ]; then least=$rss; fi
    i=$((i + 1))
  done
  echo "$best $bestRss $bestStatus $least"
}
