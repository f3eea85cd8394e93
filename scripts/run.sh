#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Voxelry (needs a display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${VXL_BUILD_DIR:-$root/build}/src/main/voxelry" "$@"
