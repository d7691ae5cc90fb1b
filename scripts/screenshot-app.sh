#!/usr/bin/env bash
# Starts the built application in a virtual X server (Xvfb) with a new,
# temporary profile, waits for its first frame after the loading card and
# saves the window as a PNG.
#
#   scripts/screenshot-app.sh [OUTPUT.png]     (default: docs/screenshots/app-first-frame.png)
#
# Needs xvfb (scripts/setup.sh installs it) and a build in build/ (or
# $NIVORA_BUILD_DIR). NIVORA_LOCALE=en|fr|ar picks the platform language
# that a new profile starts in (default en).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_BUILD_DIR:-$root/build}
output=$(realpath -m "${1:-$root/docs/screenshots/app-first-frame.png}")
binary=$build_dir/src/app/nivora

if [ ! -x "$binary" ]; then
  echo "No application at $binary: build first (scripts/setup.sh)" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: install xvfb" >&2; exit 1; }

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p "$(dirname "$output")" "$profile/data" "$profile/config" "$profile/runtime"
chmod 700 "$profile/runtime"

language=${NIVORA_LOCALE:-en}
case $language in
  ar) lang=ar_SA.UTF-8 ;;
  fr) lang=fr_FR.UTF-8 ;;
  *) lang=en_US.UTF-8 ;;
esac

XDG_DATA_HOME=$profile/data XDG_CONFIG_HOME=$profile/config XDG_RUNTIME_DIR=$profile/runtime \
  LANG=$lang LANGUAGE=$language QT_QPA_PLATFORM=xcb NIVORA_FIRST_FRAME=$output \
  timeout 120 xvfb-run -a -s "-screen 0 1280x860x24" "$binary"

test -s "$output"
echo "Saved $output"
