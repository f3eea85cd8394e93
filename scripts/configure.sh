#!/usr/bin/env bash
# Configures a build folder of this checkout, only when it needs it:
#   scripts/configure.sh <build folder> [CMake arguments...]
# A new folder is configured with the arguments (Ninja when present). An
# existing one only when one of the arguments (-DNAME=VALUE, -DNAME:TYPE=VALUE)
# differs from what its cache holds, when another argument is given, or when
# it has no build files yet (its first configure step failed). Otherwise
# nothing is done here: `cmake --build` re-runs the configure step itself
# when one of its inputs changed, and an unchanged tree builds nothing.
# Every folder gets the cache folder of set-up ($VXL_CACHE_DIR, by default
# ~/.cache/voxelry), where scripts/setup.d/blockdata.sh put the block data.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift
args=("$@" "-DVXL_CACHE_DIR=${VXL_CACHE_DIR:-$HOME/.cache/voxelry}")
cache="$build/CMakeCache.txt"

if [ ! -f "$cache" ]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  exec cmake -S "$root" -B "$build" "${gen[@]}" "${args[@]}"
fi

need=0
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || need=1
for arg in "${args[@]}"; do
  if [[ "$arg" =~ ^-D([A-Za-z0-9_]+)(:[A-Za-z]+)?=(.*)$ ]]; then
    name="${BASH_REMATCH[1]}"
    value="${BASH_REMATCH[3]}"
    line="$(grep -m1 "^$name:[A-Za-z]*=" "$cache" || true)"
    if [ -z "$line" ] || [ "${line#*=}" != "$value" ]; then
      need=1
    fi
  else
    need=1
  fi
done
if [ "$need" = 1 ]; then
  cmake -S "$root" -B "$build" "${args[@]}"
fi
