# Shared by the bench scripts that make extra pictures (sourced, POSIX sh). Needs WORK set and
# libvips-tools.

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
