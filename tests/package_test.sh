#!/usr/bin/env bash
# The Debian package: built by CPack from the test build, unpacked into a
# temporary root (dpkg -x), checked for the program, its icon, menu entry and
# metainfo, which must pass desktop-file-validate and appstreamcli validate.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; exit 1; }
deb=$(ls "$tmp"/out/*.deb)
dpkg-deb --info "$deb" >"$tmp/info"
grep -q '^ Depends:.*libqt6core6' "$tmp/info" || { echo "the computed dependencies are missing"; cat "$tmp/info"; exit 1; }
grep -q '^ Depends:.*mariadb-server' "$tmp/info" || { echo "the package does not pull the database server"; cat "$tmp/info"; exit 1; }
# loaded only when a backup needs it, so dpkg-shlibdeps cannot see it
grep -q '^ Depends:.*libarchive13' "$tmp/info" || { echo "the package does not pull libarchive"; cat "$tmp/info"; exit 1; }
dpkg -x "$deb" "$tmp/root"
id=cz.plechovky.vorna_zodidivivuzo
for f in usr/bin/vorna_zodidivivuzo \
         usr/share/applications/$id.desktop \
         usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/vorna_zodidivivuzo.svg \
         usr/share/icons/hicolor/48x48/apps/vorna_zodidivivuzo.png \
         usr/share/icons/hicolor/256x256/apps/vorna_zodidivivuzo.png; do
  [ -s "$tmp/root/$f" ] || { echo "missing in the package: $f"; exit 1; }
done
[ -x "$tmp/root/usr/bin/vorna_zodidivivuzo" ] || { echo "the program is not executable"; exit 1; }
# Nothing of the user's data or of the build lands in the package. (The
# listing is taken whole first: under pipefail, grep -q leaving early would
# end dpkg-deb with SIGPIPE and a match would read as none.)
contents=$(dpkg-deb --contents "$deb")
if grep -Eq '\./(home|root|tmp|var)/' <<<"$contents"; then
  echo "the package writes outside /usr"; exit 1
fi
desktop-file-validate "$tmp/root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$tmp/root/usr/share/metainfo/$id.metainfo.xml"
echo "package $(basename "$deb") is complete"
