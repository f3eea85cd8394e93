#!/usr/bin/env bash
# Configures (when needed: scripts/configure.sh) and builds Voxelry into
# build/ (or $VXL_BUILD_DIR). Extra arguments go to CMake. A second run on an
# unchanged tree compiles, generates and links nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VXL_BUILD_DIR:-$root/build}"
jobs="${VXL_JOBS:-$(nproc)}"
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DCMAKE_BUILD_TYPE="${VXL_BUILD_TYPE:-RelWithDebInfo}")
bash "$root/scripts/configure.sh" "$build" "${first[@]}" "$@"
cmake --build "$build" --parallel "$jobs"
