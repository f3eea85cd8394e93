#!/usr/bin/env bash
# Configures and builds Voxelry into build/ (or $VXL_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VXL_BUILD_DIR:-$root/build}"
jobs="${VXL_JOBS:-$(nproc)}"
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE="${VXL_BUILD_TYPE:-RelWithDebInfo}" "$@"
else
  # Re-run the configure step (cheap) so that an earlier failed one is retried.
  cmake -S "$root" -B "$build" "$@"
fi
cmake --build "$build" --parallel "$jobs"
