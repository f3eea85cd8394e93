#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test headless, in three
# passes: the plain pass (build/), the sanitizer pass (build-asan/: the tests
# of the data core, the libraries that read and write world data, built with
# AddressSanitizer and UBSan instead of in the plain folder; every other test
# runs in the plain pass) and a short fuzz pass (scripts/fuzz.sh, its targets
# built in the sanitizer folder when that is made with clang).
# Every pass runs whatever the others did; a summary of all three closes the
# log, and the script fails when any of them failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each stage's start and the time since the start of the run, for the CI log.
start=$(date +%s)
stage() {
  local now
  now=$(date +%s)
  printf 'test.sh: [%s, %dm%02ds] %s\n' "$(date -u +%H:%M:%S)" $(((now - start) / 60)) $(((now - start) % 60)) "$*"
}
stage "set-up"
if ! bash "$root/scripts/setup.sh"; then
  echo "test.sh: set-up failed; nothing was built or run" >&2
  exit 1
fi
# Two builds and the tests' copies of the test worlds need room: say so up
# front rather than through tests failing to write.
avail_kb=$(df -Pk "$root" | awk 'NR == 2 { print $4 }')
if [ "${avail_kb:-0}" -lt $((10 * 1024 * 1024)) ]; then
  echo "test.sh: warning: only $((avail_kb / 1024)) MB free under $root; the builds and tests need about 10 GB" >&2
fi
jobs="${VXL_JOBS:-$(nproc)}"
export LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8

# What each pass ended with, for the summary: its outcome ("passed",
# "FAILED" or "skipped"), what it counted, and its wall time.
logs="$(mktemp -d "${TMPDIR:-/tmp}/vxl-test.XXXXXX")"
trap 'rm -rf "$logs"' EXIT
passes=(plain sanitizer fuzz)
declare -A outcome detail seconds passed failed
for p in "${passes[@]}"; do
  outcome[$p]=skipped detail[$p]="" seconds[$p]=0 passed[$p]=0 failed[$p]=0
done
detail[sanitizer]="VXL_SKIP_SANITIZE=1" detail[fuzz]="VXL_SKIP_FUZZ=1"

# Runs ctest in a build folder (the extra arguments go to ctest), under a
# virtual X server, its output both shown and kept; notes what it counted
# for pass $1. ctest's own closing line ("N% tests passed, N tests failed
# out of N") gives the counts.
run_ctest() {
  local pass="$1" dir="$2" rc line total bad
  shift 2
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest "$@") 2>&1 | tee "$logs/$pass.log"
  rc=${PIPESTATUS[0]}
  line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$pass.log" | tail -n1)"
  if [[ "$line" =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    bad="${BASH_REMATCH[1]}" total="${BASH_REMATCH[2]}"
    passed[$pass]=$((total - bad)) failed[$pass]=$bad
    detail[$pass]="$((total - bad)) of $total tests passed, $bad failed"
  else
    detail[$pass]="ctest ended without counting its tests (exit $rc)"
  fi
  return "$rc"
}

# Marks pass $1 as ended with status $2 (0: passed), timed from $3.
end_pass() {
  local pass="$1" rc="$2" from="$3"
  seconds[$pass]=$(($(date +%s) - from))
  if [ "$rc" -eq 0 ]; then outcome[$pass]=passed; else outcome[$pass]=FAILED; fi
}

# The plain pass. A build folder made here leaves the benchmarks out (the
# tests do not need them); configure it with -DVXL_BUILD_BENCH=ON, or use
# another folder, to build them. An existing folder keeps its setting.
stage "set-up done; build"
from=$(date +%s)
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
if bash "$root/scripts/build.sh" "${first[@]}"; then
  stage "build done; tests"
  run_ctest plain "$build" --no-tests=error --output-on-failure --parallel "$jobs" --timeout 600
  end_pass plain $? "$from"
else
  end_pass plain 1 "$from"
  detail[plain]="the build failed; no test ran"
fi
stage "tests done"

if [ "${VXL_SKIP_SANITIZE:-0}" != 1 ]; then
  from=$(date +%s)
  asan="${VXL_ASAN_BUILD_DIR:-$root/build-asan}"
  # Debug keeps Qt's own checks (QVector::at and the like); -O1 instead of
  # -O0 roughly halves the sanitizer run's test time. -g1 (functions and
  # line tables) is all a sanitizer report's stack needs, and much less
  # for the compiler to write than full debug information.
  # A new folder takes the block database the plain build just made: the
  # generator is a build tool that reads only the checkout's own tables, and
  # running it under the sanitizers would make the same file more slowly,
  # with everything that embeds it waiting.
  # With clang (set-up installs it) the same folder serves the fuzz pass:
  # its libraries also carry the edge counters libFuzzer steers by (no
  # comparison callbacks, which would slow every sanitizer test), so they
  # are built once for both passes instead of once more in a fuzz folder.
  # Without clang the folder is made with gcc, and the fuzz pass has
  # fuzz.sh's own folder. An existing folder keeps its compiler.
  first=()
  if [ ! -f "$asan/CMakeCache.txt" ]; then
    first=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1"
           -DVXL_SANITIZE=ON -DVXL_BUILD_BENCH=OFF)
    if command -v clang >/dev/null && command -v clang++ >/dev/null; then
      first+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVXL_FUZZ=ON -DVXL_FUZZ_COVERAGE=edges)
    fi
    [ -f "$build/blockdb/database.nbt" ] && first+=(-DVXL_BLOCKDB_FROM="$build/blockdb/database.nbt")
  fi
  if bash "$root/scripts/configure.sh" "$asan" "${first[@]}" \
      && cmake --build "$asan" --parallel "$jobs" --target vxl_sanitize_tests; then
    stage "sanitizer build done; sanitizer tests"
    if (cd "$asan" && ctest -N -L sanitize | grep -q 'Total Tests: 0'); then
      echo "test.sh: no sanitizer tests registered"
      end_pass sanitizer 0 "$from"
      detail[sanitizer]="no sanitizer tests registered"
    else
      run_ctest sanitizer "$asan" -L sanitize --no-tests=error --output-on-failure --parallel "$jobs" --timeout 900
      end_pass sanitizer $? "$from"
    fi
  else
    end_pass sanitizer 1 "$from"
    detail[sanitizer]="the build failed; no test ran"
  fi
fi
stage "sanitizer pass done"

# Every fuzz target for a few seconds (a longer run: scripts/fuzz.sh --long).
if [ "${VXL_SKIP_FUZZ:-0}" != 1 ]; then
  from=$(date +%s)
  # The sanitizer folder when it has the fuzz targets (above): only they are
  # built there. Otherwise fuzz.sh's own folder, which takes the block
  # database the plain build just made when it is new.
  if [ -z "${VXL_FUZZ_BUILD_DIR:-}" ] && [ -n "${asan:-}" ] \
      && grep -q '^VXL_FUZZ:BOOL=ON$' "$asan/CMakeCache.txt" 2>/dev/null; then
    export VXL_FUZZ_BUILD_DIR="$asan"
  fi
  [ -f "$build/blockdb/database.nbt" ] && export VXL_FUZZ_BLOCKDB="$build/blockdb/database.nbt"
  VXL_FUZZ_SECONDS="${VXL_FUZZ_SECONDS:-5}" bash "$root/scripts/fuzz.sh" 2>&1 | tee "$logs/fuzz.log"
  end_pass fuzz "${PIPESTATUS[0]}" "$from"
  # fuzz.sh closes with a line per target, "  <name> ok executions ..." for
  # one that passed.
  total=$(awk '/^fuzz.sh: results/ { on = 1; next } on && /^  fuzz_/ { n++ } END { print n + 0 }' "$logs/fuzz.log")
  passed[fuzz]=$(awk '/^fuzz.sh: results/ { on = 1; next } on && /^  fuzz_[^ ]+ +ok / { n++ } END { print n + 0 }' "$logs/fuzz.log")
  failed[fuzz]=$((total - passed[fuzz]))
  if [ $((passed[fuzz] + failed[fuzz])) -gt 0 ]; then
    detail[fuzz]="${passed[fuzz]} of $((passed[fuzz] + failed[fuzz])) targets passed, ${failed[fuzz]} failed"
  else
    detail[fuzz]="no target ran (the fuzz build failed?)"
  fi
fi
stage "fuzz pass done"

# The summary: a line per pass, then the counts of all three in ctest's words.
echo "test.sh: summary"
bad_passes=()
all_passed=0 all_failed=0
for p in "${passes[@]}"; do
  printf '  %-9s %-7s %3dm%02ds  %s\n' "$p" "${outcome[$p]}" $((seconds[$p] / 60)) $((seconds[$p] % 60)) "${detail[$p]}"
  [ "${outcome[$p]}" = FAILED ] && bad_passes+=("$p")
  all_passed=$((all_passed + passed[$p])) all_failed=$((all_failed + failed[$p]))
done
if [ "${#bad_passes[@]}" -gt 0 ]; then
  echo "test.sh: $all_passed passed, $all_failed failed; failed passes: ${bad_passes[*]}"
  exit 1
fi
echo "test.sh: $all_passed passed, $all_failed failed; every pass passed"
