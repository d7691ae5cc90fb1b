#!/usr/bin/env bash
# Builds the Debian packages of a build folder with CPack into OUT and checks
# them without touching the system: the control fields and the dependencies
# that dpkg-shlibdeps computed, the file list, lintian, the validators of the
# desktop entry and the AppStream metadata on the packaged files, and the
# packaged programs started from an extracted copy (nivora offscreen on a
# temporary profile until its first frame).
#
#   check_debian_package.sh BUILD_DIR OUT_DIR
set -euo pipefail

build_dir=$1
out=$2
rm -rf "$out"
mkdir -p "$out"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
app_deb=$out/nivora_${version}_${arch}.deb
tools_deb=$out/nivora-tools_${version}_${arch}.deb
[ -f "$app_deb" ] || fail "no $app_deb"
echo "== $(basename "$app_deb")"
dpkg-deb --info "$app_deb"

field() { dpkg-deb --field "$1" "$2"; }
[ "$(field "$app_deb" Package)" = nivora ] || fail "Package"
[ "$(field "$app_deb" Version)" = "$version" ] || fail "Version"
[ "$(field "$app_deb" Architecture)" = "$arch" ] || fail "Architecture"
# Computed from the binaries, not written by hand.
for library in libqt6widgets6 libqt6network6 libqcoro6core0 libsodium23 libc6; do
  field "$app_deb" Depends | grep -q "$library" || fail "Depends lacks $library"
done

dpkg-deb --contents "$app_deb" | awk '{print $6}' | sed 's|^\./|/|' >"$out/nivora.files"
expected=(
  /usr/bin/nivora
  /usr/bin/nivora-plan
  /usr/share/applications/org.nivora.Nivora.desktop
  /usr/share/metainfo/org.nivora.Nivora.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/org.nivora.Nivora.svg
  /usr/share/doc/nivora/copyright
  /usr/share/doc/nivora/changelog.gz
  /usr/share/man/man1/nivora.1.gz
  /usr/share/man/man1/nivora-plan.1.gz
  /usr/share/nivora/quran/manifest.json
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/org.nivora.Nivora.png")
done
for path in "${expected[@]}"; do
  grep -qx "$path" "$out/nivora.files" || fail "nivora does not ship $path"
done
if [ -f "$tools_deb" ]; then
  dpkg-deb --contents "$tools_deb" | awk '{print $6}' | sed 's|^\./|/|' >"$out/nivora-tools.files"
  for path in /usr/bin/nivora-content /usr/bin/nivora-publish /usr/bin/nivora-serve \
      /usr/share/man/man1/nivora-publish.1.gz /usr/share/doc/nivora-tools/copyright; do
    grep -qx "$path" "$out/nivora-tools.files" || fail "nivora-tools does not ship $path"
  done
  # The publisher's tools stay out of the user's package.
  ! grep -q "nivora-publish\|nivora-serve\|nivora-content" "$out/nivora.files" || fail "publisher's tool in nivora"
fi

# lintian: no error and no warning; the remaining tags are printed.
if command -v lintian >/dev/null; then
  echo "== lintian --pedantic --display-info"
  lintian --pedantic --display-info --fail-on error,warning "$out"/*.deb 2>&1 | grep -v '^running with root' \
    | tee "$out/lintian.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian"
else
  echo "lintian is not installed (Debian package lintian): not run"
fi

root=$out/root
dpkg-deb -x "$app_deb" "$root"
[ -f "$tools_deb" ] && dpkg-deb -x "$tools_deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.nivora.Nivora.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.nivora.Nivora.metainfo.xml" || fail "appstreamcli validate"
copyright=$root/usr/share/doc/nivora/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright format"
for licence in Nivora Apache-2.0 CC-BY-SA-4.0 MIT OFL-1.1 KFGQPC-font-EULA; do
  grep -qx "License: $licence" "$copyright" || fail "copyright lacks the licence text of $licence"
done
for font in Amiri-Regular.ttf AmiriQuran.ttf Roboto-Regular.ttf hafs.18.ttf MaterialIcons-Regular.ttf; do
  grep -q "$font" "$copyright" || fail "copyright does not name $font"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$out/man.err" || fail "man $page"
  [ ! -s "$out/man.err" ] || { cat "$out/man.err"; fail "man page warnings in $page"; }
done

# The packaged programs run from the extracted copy.
set +e
"$root/usr/bin/nivora-plan" --help >"$out/plan-help.txt" 2>&1
status=$?
set -e
[ "$status" -eq 2 ] && grep -q "^Usage:" "$out/plan-help.txt" || fail "nivora-plan --help ($status)"
"$root/usr/bin/nivora-plan" --content "$root/usr/share/nivora/quran" --summary >"$out/plan-summary.txt" \
  || fail "nivora-plan --content"
grep -Eq "^juz +30 " "$out/plan-summary.txt" || fail "nivora-plan --summary printed no 30 parts"

profile=$out/profile
mkdir -p "$profile/data" "$profile/runtime"
chmod 700 "$profile/runtime"
env -i HOME="$profile" PATH=/usr/bin:/bin XDG_DATA_HOME="$profile/data" XDG_RUNTIME_DIR="$profile/runtime" \
  QT_QPA_PLATFORM=offscreen NIVORA_FIRST_FRAME="$out/first-frame.png" \
  timeout 120 "$root/usr/bin/nivora" >"$out/nivora.log" 2>&1 || { cat "$out/nivora.log"; fail "nivora"; }
[ -s "$out/first-frame.png" ] || fail "nivora painted no first frame"
echo "The packaged nivora painted its first frame: $out/first-frame.png"
