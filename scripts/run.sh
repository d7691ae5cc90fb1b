#!/usr/bin/env bash
# Sets up the project (scripts/setup.sh) and runs the Nivora desktop
# application. Arguments go to the application.
#
# The command-line planner stays available as
#   build/tools/nivora-plan/nivora-plan --content assets/quran --summary
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${NIVORA_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
exec "$build_dir/src/app/nivora" "$@"
