#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test headless.
# The tests of every reader of outside bytes run in an AddressSanitizer/UBSan
# build instead of the plain one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each stage's start and the time since the start of the run, for the CI log.
start=$(date +%s)
stage() {
  local now
  now=$(date +%s)
  printf 'test.sh: [%s, %dm%02ds] %s\n' "$(date -u +%H:%M:%S)" $(((now - start) / 60)) $(((now - start) % 60)) "$*"
}
stage "set-up"
bash "$root/scripts/setup.sh"
# Two builds and the tests' copies of the test worlds need room: say so up
# front rather than through tests failing to write.
avail_kb=$(df -Pk "$root" | awk 'NR == 2 { print $4 }')
if [ "${avail_kb:-0}" -lt $((10 * 1024 * 1024)) ]; then
  echo "test.sh: warning: only $((avail_kb / 1024)) MB free under $root; the builds and tests need about 10 GB" >&2
fi
jobs="${VXL_JOBS:-$(nproc)}"
export LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8

stage "set-up done; build"

# A build folder made here leaves the benchmarks out (the tests do not need
# them); configure it with -DVXL_BUILD_BENCH=ON, or use another folder, to
# build them. An existing folder keeps its setting.
build="${VXL_BUILD_DIR:-$root/build}"
first=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  first=(-DVXL_BUILD_BENCH=OFF)
  # A CI run only needs functions and line tables in its reports' stacks.
  if [ -n "${CI:-}" ]; then
    first+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
  fi
fi
# The tests of the sanitizer pass run there, under its stronger checks (the
# sanitizers and Qt's debug assertions), and are left out of the plain pass;
# without a sanitizer pass the plain pass builds and runs them all.
if [ "${VXL_SKIP_SANITIZE:-0}" != 1 ]; then
  first+=(-DVXL_SANITIZED_TESTS_ONLY_THERE=ON)
else
  first+=(-DVXL_SANITIZED_TESTS_ONLY_THERE=OFF)
fi
bash "$root/scripts/build.sh" "${first[@]}"
stage "build done; tests"
(cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --no-tests=error --output-on-failure --parallel "$jobs" --timeout 600)
stage "tests done"

if [ "${VXL_SKIP_SANITIZE:-0}" != 1 ]; then
  asan="${VXL_ASAN_BUILD_DIR:-$root/build-asan}"
  # Debug keeps Qt's own checks (QVector::at and the like); -O1 instead of
  # -O0 roughly halves the sanitizer run's test time. -g1 (functions and
  # line tables) is all a sanitizer report's stack needs, and much less
  # for the compiler to write than full debug information.
  # A new folder takes the block database the plain build just made: the
  # generator is a build tool that reads only the checkout's own tables, and
  # running it under the sanitizers would make the same file more slowly,
  # with everything that embeds it waiting.
  first=()
  if [ ! -f "$asan/CMakeCache.txt" ]; then
    first=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1"
           -DVXL_SANITIZE=ON -DVXL_BUILD_BENCH=OFF)
    [ -f "$build/blockdb/database.nbt" ] && first+=(-DVXL_BLOCKDB_FROM="$build/blockdb/database.nbt")
  fi
  bash "$root/scripts/configure.sh" "$asan" "${first[@]}"
  cmake --build "$asan" --parallel "$jobs" --target vxl_sanitize_tests
  stage "sanitizer build done; sanitizer tests"
  if (cd "$asan" && ctest -N -L sanitize | grep -q 'Total Tests: 0'); then
    echo "test.sh: no sanitizer tests registered"
  else
    (cd "$asan" && \
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L sanitize --no-tests=ignore --output-on-failure --parallel "$jobs" --timeout 900)
  fi
fi
stage "sanitizer pass done"

# Every fuzz target for a few seconds (a longer run: scripts/fuzz.sh --long).
if [ "${VXL_SKIP_FUZZ:-0}" != 1 ]; then
  # A new fuzz build takes the block database the plain build just made.
  [ -f "$build/blockdb/database.nbt" ] && export VXL_FUZZ_BLOCKDB="$build/blockdb/database.nbt"
  VXL_FUZZ_SECONDS="${VXL_FUZZ_SECONDS:-5}" bash "$root/scripts/fuzz.sh"
fi
stage "fuzz pass done"
