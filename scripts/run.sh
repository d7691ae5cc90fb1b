#!/usr/bin/env bash
# Sets up the project (scripts/setup.sh) and runs Nivora's main job.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
if [ -x "$build_dir/src/app/nivora" ]; then
  exec "$build_dir/src/app/nivora" "$@"
fi
# Until the desktop application exists: divide the whole Quran of the shipped
# content into 30 x 2 x 8 sections and print a summary of the levels. Any
# nivora-plan option may follow (--strategy atomic, --levels 7, --range
# 2:1-2:286, or --help).
exec "$build_dir/tools/nivora-plan/nivora-plan" --content "$root/assets/quran" --summary "$@"
