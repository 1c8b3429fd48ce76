#!/bin/sh
# The Debian package: `cpack -G DEB` makes quenmoor_VERSION_ARCH.deb with the programs, the decoder
# modules and the desktop files, dependencies found by dpkg-shlibdeps and triggers for the
# desktop's caches; unpacked into a throwaway root, its quenmoor-info reads a PNG (a module) and a
# JPEG. Exits 77 (skipped) where dpkg is missing.
# Usage: deb_package_test.sh CPACK BUILD_DIR DATA_DIR
set -eu
cpack=$1
build=$2
data=$3
for tool in dpkg dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
set -- "$work"/out/quenmoor_*_"$arch".deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "no single quenmoor_VERSION_$arch.deb in $(ls "$work/out")"
deb=$1
basename "$deb" | grep -Eq "^quenmoor_[0-9]+\.[0-9]+\.[0-9]+_$arch\.deb$" || fail "named $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libgtk-3-0 libcairo2 libjpeg62-turbo libpng16-16 libraw; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for file in ./usr/bin/quenmoor ./usr/bin/quenmoor-info ./usr/bin/quenmoor-render \
    ./usr/share/applications/quenmoor.desktop ./usr/share/metainfo/com.tavrello.quenmoor.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/quenmoor.png ./usr/share/icons/hicolor/256x256/apps/quenmoor.png \
    ./usr/share/man/man1/quenmoor.1 ./usr/share/man/man1/quenmoor-info.1 \
    ./usr/share/man/man1/quenmoor-render.1; do
  grep -qx -- "$file" "$work/contents" || fail "the package lacks $file"
done
grep -q '/quenmoor/quenmoor-png\.so$' "$work/contents" || fail "the package lacks the PNG module"
grep -q '/quenmoor/quenmoor-raw\.so$' "$work/contents" || fail "the package lacks the raw module"
# The caches belong to the system the package goes on, not in the package.
if grep -Eq 'mimeinfo\.cache|icon-theme\.cache' "$work/contents"; then
  fail "the package carries a desktop cache"
fi
dpkg-deb --info "$deb" triggers >"$work/triggers" 2>/dev/null || fail "the package has no triggers"
for path in /usr/share/applications /usr/share/icons/hicolor; do
  grep -qx "activate-noawait $path" "$work/triggers" || fail "no trigger for $path"
done

dpkg -x "$deb" "$work/root"
for picture in "$data/png/palette_16x16.png" "$data/jpeg/gradient_40x24.jpg"; do
  env -i PATH=/usr/bin:/bin "$work/root/usr/bin/quenmoor-info" "$picture" >"$work/info" 2>&1 ||
    { cat "$work/info" >&2; fail "quenmoor-info from the package failed on $picture"; }
  grep -q '^Dimensions: ' "$work/info" || fail "no dimensions for $picture"
done
echo "ok: $(basename "$deb")"
