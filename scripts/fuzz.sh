#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/ or $VXL_FUZZ_BUILD_DIR: for
# scripts/test.sh its sanitizer folder, configured with VXL_FUZZ too) and
# runs each of them for a bounded time over its seed corpus.
#
#   scripts/fuzz.sh                 every target, $VXL_FUZZ_SECONDS (default 15) seconds each
#   scripts/fuzz.sh --long          every target, $VXL_FUZZ_RUNS (default 10,000,000) executions each
#   scripts/fuzz.sh [--long] NAME.. only the named targets (fuzz_nbtparser or nbtparser)
#
# Seeds come from tests/fuzz/corpus/<name>/ and are never written to; what a
# run finds goes to <build>/corpus/<name>/ (kept between runs), a failing
# input to <build>/artifacts/<name>/. Every input has 2 GB and one second in
# the long run (three in the short one, which shares the machine with builds;
# $VXL_FUZZ_TIMEOUT overrides both); one allocation may take at most 512 MB.
# Prints executions and coverage per target and fails when any target failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VXL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${VXL_JOBS:-$(nproc)}"

long=0
names=()
for arg in "$@"; do
  case "$arg" in
    --long) long=1 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) names+=("fuzz_${arg#fuzz_}") ;;
  esac
done

# $VXL_FUZZ_BLOCKDB: a block database made by another build of this checkout,
# taken by a new build folder instead of generating its own.
first=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  # -g1: functions and line tables, all a report's stack needs.
  first=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
         -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
         -DVXL_FUZZ=ON -DVXL_BUILD_TESTS=OFF -DVXL_BUILD_BENCH=OFF)
  [ -n "${VXL_FUZZ_BLOCKDB:-}" ] && first+=(-DVXL_BLOCKDB_FROM="$VXL_FUZZ_BLOCKDB")
fi
bash "$root/scripts/configure.sh" "$build" "${first[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs" --target vxl_fuzz_targets
echo "fuzz.sh: $(date -u +%H:%M:%S) targets built"

if [ "${#names[@]}" -eq 0 ]; then
  for src in "$root"/tests/fuzz/fuzz_*.cpp "$root"/tests/services/fuzz_*.cpp; do
    names+=("$(basename "$src" .cpp)")
  done
fi

if [ "$long" = 1 ]; then
  budget=(-runs="${VXL_FUZZ_RUNS:-10000000}" -timeout="${VXL_FUZZ_TIMEOUT:-1}")
else
  budget=(-max_total_time="${VXL_FUZZ_SECONDS:-15}" -timeout="${VXL_FUZZ_TIMEOUT:-3}")
fi

# The allocator keeps freed pages instead of handing them back to the system
# now and then: on a loaded machine those calls alone can stall an input past
# the one-second limit. A smaller quarantine of freed blocks (32 MB; use after
# free within it is still caught) keeps the working set warm, and new blocks
# are not filled with a marker byte (AddressSanitizer does not report reads
# of unset memory anyway): together two to three times the executions.
# intercept_tls_get_addr=0: see vxl_add_test in cmake/Vxl.cmake (a fault of
# the runtime's leak check at exit).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0:allocator_may_return_null=0:allocator_release_to_os_interval_ms=-1:quarantine_size_mb=32:max_malloc_fill_size=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=minimal LC_ALL=C.UTF-8
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Files the world and archive targets write go to memory where possible.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

# One target: its log, and a line "<status> <summary>" in $tmp/<name>.result.
run_target() {
  local name="$1" exe short seeds work artifacts log status execs cov
  exe="$build/tests/fuzz/$name"
  short="${name#fuzz_}"
  if [ ! -x "$exe" ]; then
    echo "fuzz.sh: no target $name" >&2
    printf 'FAILED %-22s missing\n' "$name" > "$tmp/$name.result"
    return
  fi
  seeds="$root/tests/fuzz/corpus/$short"
  work="$build/corpus/$short"
  artifacts="$build/artifacts/$short"
  mkdir -p "$work" "$artifacts"
  [ -d "$seeds" ] || seeds=""
  log="$tmp/$name.log"
  echo "fuzz.sh: $name ${budget[*]}"
  if "$exe" "${budget[@]}" -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=262144 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" ${seeds:+"$seeds"} >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    grep -E 'ERROR|SUMMARY|==[0-9]+==|runtime error|Test unit written' "$log" | head -20 >&2 || true
    tail -n 40 "$log" > "$artifacts/last.log"
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
  cov="$(grep -oE '(DONE|INITED|pulse|NEW|REDUCE).* cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)"
  printf '%s %-22s %-7s executions %-10s %s\n' "$status" "$name" "$status" "${execs:-?}" "${cov:-cov: ?}" > "$tmp/$name.result"
}

# Each target runs on one core: as many at a time as there are jobs.
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=()
summary=()
for name in "${names[@]}"; do
  read -r status line < "$tmp/$name.result" || { status=FAILED; line="$name no result"; }
  [ "$status" = ok ] || failed+=("$name")
  summary+=("$line")
done

echo "fuzz.sh: results (cov: instrumented edges reached, ft: features)"
printf '  %s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (inputs and logs in $build/artifacts/)" >&2
  exit 1
fi
