#!/bin/sh
# Makes the JPEG 2000 fixtures (needs ImageMagick built with OpenJPEG; only run by hand).
set -eu
cd "$(dirname "$0")"
convert -size 48x32 gradient:'#ff0000-#0000ff' -define jp2:quality=0 gradient.jp2
convert -size 40x24 gradient:'#000000-#ffffff' -colorspace gray gradient.j2k
