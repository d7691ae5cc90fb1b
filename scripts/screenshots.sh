#!/usr/bin/env bash
# Builds the application, starts the real `nivora` in a virtual X server
# (Xvfb, with openbox as its window manager when installed) with a new,
# temporary profile, walks a fixed tour with keyboard and
# mouse events (xdotool) and saves the window at each stop as
# docs/screenshots/tour-<n>-<stop>.png.
#
#   scripts/screenshots.sh [OUTPUT_DIR]      (default: docs/screenshots)
#
# Needs xvfb, openbox, xdotool and imagemagick (scripts/setup.sh installs them) and
# builds into build/ (or $NIVORA_BUILD_DIR). The tour clicks at places of a
# 1280 × 800 window: after a change of the layout, look at the pictures and
# adjust the coordinates below.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_BUILD_DIR:-$root/build}
output=$(realpath -m "${1:-$root/docs/screenshots}")
binary=$build_dir/src/app/nivora
width=1280
height=800

for tool in Xvfb xdotool import cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

# ---- build -----------------------------------------------------------------
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" --parallel "$(nproc)" --target nivora

# ---- virtual display and profile -------------------------------------------
work=$(mktemp -d -t nivora-tour.XXXXXX)
mkdir -p "$output"
xvfb_pid=
app_pid=
stop_app() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
  fi
}
cleanup() {
  stop_app
  if [ -n "$wm_pid" ]; then
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display and writes its number to the descriptor.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 "${width}x$((height + 40))x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=
for _ in $(seq 100); do
  read -r -t 0.1 display_number <&"$display_fd" && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
done
[ -n "$display_number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display_number

# A window manager, as on a desktop: it gives the window its frame and moves
# the keyboard focus between windows and dialogs.
wm_pid=
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
fi

profile=$work/profile
mkdir -p "$profile/data" "$profile/config" "$profile/cache" "$profile/runtime"
chmod 700 "$profile/runtime"

window=
# Starts the application on the profile in a language (en, fr, ar) and waits
# for its window.
start_app() {
  local language=$1 lang
  case $language in
    ar) lang=ar_SA.UTF-8 ;;
    fr) lang=fr_FR.UTF-8 ;;
    *) lang=en_US.UTF-8 ;;
  esac
  XDG_DATA_HOME=$profile/data XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache \
    XDG_RUNTIME_DIR=$profile/runtime LANG=$lang LANGUAGE=$language QT_QPA_PLATFORM=xcb \
    "$binary" >>"$work/app.log" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "The application showed no window" >&2; exit 1; }
  xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height"
}

# Waits until the window's picture stops changing (the loading card, an
# animation or a data load ends), at most about 60 seconds.
settle() {
  local previous= current
  for _ in $(seq 240); do
    sleep 0.25
    current=$(import -silent -window "$window" rgb:- 2>/dev/null | md5sum)
    [ "$current" = "$previous" ] && return 0
    previous=$current
  done
  echo "The window kept changing; taking the picture anyway" >&2
}

shot() {
  settle
  import -silent -window "$window" "$output/tour-$1.png"
  echo "Saved $output/tour-$1.png"
}

# Clicks at a place of the window, then parks the pointer on an empty part
# of the navigation rail so that no hover effect shows in the pictures.
park_x=110
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  xdotool mousemove --window "$window" "$park_x" 700
}

wheel_down() {
  xdotool mousemove --window "$window" "$1" "$2"
  for _ in $(seq "$3"); do xdotool click 5; done
}

# ---- the tour ----------------------------------------------------------------
# English, light: onboarding, then every section.
start_app en
shot 01-welcome-en
wheel_down 640 500 15
settle
click 632 747                 # Continue (Read Quran, Hafs)
settle
click 1220 771                # Next page
settle
click 1220 771                # Next page: page 3
shot 02-reader-en
click 55 96                   # Home
shot 03-home-en
click 54 208                  # Plans
shot 04-plans-en
click 1196 759                # New plan
shot 05-plan-builder-en
click 20 19                   # back
settle
click 73 264                  # Surah index
shot 06-surah-index-en
click 62 320                  # Settings
shot 07-settings-en

# Arabic (right to left), dark.
click 395 108                 # العربية
park_x=1170
settle
click 678 220                 # داكن
settle
click 1222 152                # المصحف
shot 08-reader-ar-dark
click 1235 95                 # الرئيسية
shot 09-home-ar-dark
click 1228 207                # الخطط
shot 10-plans-ar-dark
click 96 358                  # فتح: the night prayer plan of 8 rakahs
shot 11-prayer-plan-ar-dark

stop_app
echo "The tour is in $output (tour-*.png)."
