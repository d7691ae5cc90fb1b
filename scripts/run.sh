#!/usr/bin/env bash
# Sets up the project (scripts/setup.sh) and runs Nivora's main job.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
if [ -x "$build_dir/src/app/nivora" ]; then
  exec "$build_dir/src/app/nivora" "$@"
fi
# Until the desktop application exists: divide a whole-Quran sample corpus
# into 30 x 2 x 8 sections and print the summary.
exec "$build_dir/tools/nivora-plan/nivora-plan" --sample --summary "$@"
