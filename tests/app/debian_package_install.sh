#!/usr/bin/env bash
# Installs the Debian packages with apt-get into a throw-away copy of a
# system, starts what they installed and removes them again: the system root
# LOWER (default /, or a root made with debootstrap) is laid under an overlay
# whose changes live in memory, in a mount namespace of this script's own, so
# that nothing of LOWER changes. Needs root (the CI machine runs as root).
# Exits 77 when that is not possible here.
#
#   debian_package_install.sh [--lower DIR] PACKAGE.deb...
#
# apt resolves the dependencies from what LOWER has installed and, for what
# it lacks, from LOWER's package sources (on a build machine they are all
# installed; in a fresh debootstrap root they are downloaded).
set -euo pipefail

lower=/
while [ $# -gt 0 ]; do
  case $1 in
    --lower) lower=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--lower DIR] PACKAGE.deb..." >&2; exit 2; }

if [ -z "${NIVORA_IN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing into an overlay needs root"
    exit 77
  fi
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "SKIPPED: no mount namespace here (unshare --mount failed)"
    exit 77
  fi
  debs=()
  for deb in "$@"; do debs+=("$(realpath "$deb")"); done
  work=$(mktemp -d /tmp/nivora-install.XXXXXX)
  status=0
  env NIVORA_IN_NAMESPACE="$work" unshare --mount --propagation private "$0" --lower "$lower" "${debs[@]}" || status=$?
  rm -rf "$work"
  exit "$status"
fi

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

work=$NIVORA_IN_NAMESPACE
mount -t tmpfs -o size=2g tmpfs "$work"
mkdir -p "$work/upper" "$work/work" "$work/root"
if ! mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/work" "$work/root" 2>"$work/mount.err"; then
  cat "$work/mount.err"
  echo "SKIPPED: no overlay file system over $lower here"
  exit 77
fi
root=$work/root
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$root/tmp/debs"
cp "$@" "$root/tmp/debs/"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
apt_options=(-y -q --no-install-recommends)

if ! ls "$root"/var/lib/apt/lists/*_Packages* >/dev/null 2>&1; then
  echo "== apt-get update (the root has no package lists)"
  in_root apt-get update -q || fail "apt-get update"
fi
echo "== apt-get install --simulate ./nivora*.deb"
in_root sh -c "apt-get install --simulate ${apt_options[*]} /tmp/debs/*.deb" || fail "apt-get install --simulate"
echo "== apt-get install ./nivora*.deb"
in_root sh -c "apt-get install ${apt_options[*]} /tmp/debs/*.deb" || fail "apt-get install"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' nivora

echo "== the installed programs"
in_root env -u DISPLAY XDG_DATA_HOME=/tmp/version-profile nivora --version >"$work/version.txt" 2>&1 \
  || { cat "$work/version.txt"; fail "nivora --version"; }
cat "$work/version.txt"
grep -q "^nivora [0-9]" "$work/version.txt" && grep -q "^Quran data (bundled): " "$work/version.txt" \
  && grep -q "^Profile: /tmp/version-profile/nivora$" "$work/version.txt" || fail "nivora --version printed $(cat "$work/version.txt")"
in_root env -u DISPLAY nivora --help | grep -q -- "--version" || fail "nivora --help"
in_root sh -c 'nivora-plan --help; test $? -eq 2' >"$work/plan-help.txt" 2>&1 || { cat "$work/plan-help.txt"; fail "nivora-plan --help"; }
grep -q "^Usage:" "$work/plan-help.txt" || fail "nivora-plan --help printed no usage"
in_root nivora-plan --content /usr/share/nivora/quran --summary || fail "nivora-plan --content /usr/share/nivora/quran"
if in_root test -x /usr/bin/nivora-publish; then
  in_root sh -c 'nivora-publish; test $? -eq 2' >/dev/null 2>&1 || fail "nivora-publish without arguments"
fi
in_root sh -c 'if command -v man >/dev/null; then man -w nivora && man -w nivora-plan;
  else test -f /usr/share/man/man1/nivora.1.gz && test -f /usr/share/man/man1/nivora-plan.1.gz; fi' || fail "man pages"
in_root desktop-file-validate /usr/share/applications/org.nivora.Nivora.desktop 2>/dev/null \
  || ! in_root test -x /usr/bin/desktop-file-validate || fail "desktop-file-validate"

in_root mkdir -p -m 700 /tmp/profile/data /tmp/profile/runtime
in_root env HOME=/tmp/profile XDG_DATA_HOME=/tmp/profile/data XDG_RUNTIME_DIR=/tmp/profile/runtime \
  QT_QPA_PLATFORM=offscreen NIVORA_FIRST_FRAME=/tmp/profile/first-frame.png timeout 120 nivora \
  >"$work/nivora.log" 2>&1 || { cat "$work/nivora.log"; fail "the installed nivora"; }
in_root test -s /tmp/profile/first-frame.png || fail "the installed nivora painted no first frame"
in_root test -d /tmp/profile/data/nivora || fail "the installed nivora made no profile"
echo "The installed nivora painted its first frame on a new profile"
if [ -n "${NIVORA_FIRST_FRAME_COPY:-}" ]; then
  cp "$root/tmp/profile/first-frame.png" "$NIVORA_FIRST_FRAME_COPY"
fi

echo "== apt-get purge"
packages=$(for deb in "$root"/tmp/debs/*.deb; do dpkg-deb --field "$deb" Package; done | tr '\n' ' ')
in_root dpkg-query -L $packages | sort >"$work/installed.files"
in_root apt-get purge -y -q $packages || fail "apt-get purge"
left=0
while read -r path; do
  if [ -f "$root$path" ] || [ -L "$root$path" ]; then
    echo "left after purge: $path"
    left=1
  fi
done <"$work/installed.files"
for path in /usr/share/nivora /usr/share/doc/nivora /usr/share/doc/nivora-tools; do
  [ ! -e "$root$path" ] || { echo "left after purge: $path"; left=1; }
done
[ "$left" -eq 0 ] || fail "files left after purge"
for package in $packages; do
  status=$(in_root dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case $status in "" | *not-installed) ;; *) fail "$package is still known to dpkg: $status" ;; esac
done
echo "Installed, started and purged without leftovers"
