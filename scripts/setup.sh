#!/usr/bin/env bash
# Installs every Debian package Nivora needs (idempotent, non-interactive),
# then configures and builds the project into build/ (or $NIVORA_BUILD_DIR).
#
#   scripts/setup.sh            install, configure, build
#   NIVORA_SANITIZE=ON scripts/setup.sh   the same with address/UB sanitizers
#   scripts/setup.sh --packages-only      install the Debian packages only
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_BUILD_DIR:-$root/build}

packages=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-l10n-tools
  qcoro-qt6-dev
  nlohmann-json3-dev libsodium-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-hosny-amiri fonts-roboto-unhinted
  openssl
  fonts-material-design-icons-iconfont
  qt6-translations-l10n
  desktop-file-utils appstream
  dpkg-dev lintian librsvg2-bin
  xvfb xauth openbox
  xdotool imagemagick
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--packages-only" ] && exit 0

warnings_as_errors=OFF
[ "${CI:-}" = "true" ] && warnings_as_errors=ON

cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="${NIVORA_BUILD_TYPE:-RelWithDebInfo}" \
  -DNIVORA_WARNINGS_AS_ERRORS="${NIVORA_WARNINGS_AS_ERRORS:-$warnings_as_errors}" \
  -DNIVORA_SANITIZE="${NIVORA_SANITIZE:-OFF}"
cmake --build "$build_dir" --parallel "$(nproc)"
