#!/usr/bin/env bash
# Builds the Debian packages from a clean build folder:
#
#   scripts/package.sh            build-package/packages/nivora_<version>_<arch>.deb
#                                 and nivora-tools_<version>_<arch>.deb
#   scripts/package.sh --check    the same, then checks them (fields, files,
#                                 lintian, validators) and installs them with
#                                 apt-get into a throw-away overlay of this
#                                 system, starts nivora and purges them
#
# NIVORA_PACKAGE_BUILD_DIR chooses another build folder (it is emptied first),
# NIVORA_BUILD_JOBS the number of compile jobs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_PACKAGE_BUILD_DIR:-$root/build-package}
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" --packages-only

warnings_as_errors=OFF
[ "${CI:-}" = "true" ] && warnings_as_errors=ON
rm -rf "$build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="${NIVORA_BUILD_TYPE:-RelWithDebInfo}" \
  -DNIVORA_WARNINGS_AS_ERRORS="${NIVORA_WARNINGS_AS_ERRORS:-$warnings_as_errors}" \
  -DNIVORA_BUILD_TESTS=OFF -DNIVORA_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "${NIVORA_BUILD_JOBS:-$(nproc)}"
(cd "$build_dir" && cpack -G DEB)

if [ "$check" -eq 1 ]; then
  "$root/tests/app/check_debian_package.sh" "$build_dir" "$build_dir/package-check"
  "$root/tests/app/debian_package_install.sh" "$build_dir"/packages/*.deb
fi
ls -l "$build_dir"/packages/*.deb
