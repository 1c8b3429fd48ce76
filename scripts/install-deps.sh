#!/bin/sh
# Installs every package the build, the program and the tests need (Debian 12).
set -eu
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
PACKAGES="
  build-essential cmake pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core fonts-liberation2
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev libopenjp2-7-dev
  libmng-dev libraw-dev libwmf-dev
  libheif-dev libde265-dev libavif-dev libwebp-dev libjxl-dev liblcms2-dev libseccomp-dev
  libheif-examples webp libjxl-tools libavif-bin
  xvfb xauth xdotool openbox x11-utils weston xclip
  desktop-file-utils appstream man-db
  dbus dbus-daemon at-spi2-core python3-pyatspi
"
missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
