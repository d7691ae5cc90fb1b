#!/usr/bin/env bash
# Sets up the project (scripts/setup.sh) and runs every test suite with ctest.
#   scripts/test.sh                 normal build in build/
#   scripts/test.sh --sanitize      address/UB sanitizer build in build-sanitize/
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# A test's time limit; under the sanitizers tests run several times slower.
test_timeout=300
if [ "${1:-}" = "--sanitize" ]; then
  test_timeout=900
  export NIVORA_SANITIZE=ON
  export NIVORA_BUILD_DIR=${NIVORA_BUILD_DIR:-$root/build-sanitize}
  export NIVORA_BUILD_TYPE=${NIVORA_BUILD_TYPE:-Debug}
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
build_dir=${NIVORA_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
# The Debian packages first, so that what lintian said of them stands in the
# log before the suites' summary.
status=0
ctest --test-dir "$build_dir" --output-on-failure --timeout "$test_timeout" -L package || status=$?
lintian_log=$build_dir/tests/app/debian-package/lintian.log
if [ -f "$lintian_log" ]; then
  echo "== lintian on the Debian packages"
  cat "$lintian_log"
fi
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout "$test_timeout" -LE package \
  || status=$?
exit "$status"
