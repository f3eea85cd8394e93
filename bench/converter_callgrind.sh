#!/usr/bin/env bash
# Exact instruction counts of one converter run of two builds, which a busy
# machine does not disturb (wall and processor times do):
#
#   bench/converter_callgrind.sh <build folder> <other build folder> [regions] [target]
#
# Both folders hold a bench_converter (configured with -DVXL_BUILD_BENCH=ON,
# RelWithDebInfo, as bench/notes/converter.md says). The noise world of
# `regions` regions (1 by default: 1,024 chunks) is made once by the first
# build's bench below its converter_worlds/, then each build converts it to
# `target` (bedrock by default; any target of --run-folder) at one pool
# thread, with the program's own database and converter scripts, under
# callgrind, start-up included. Prints each build's total, the ratio, and
# the functions whose own counts differ most. The callgrind files stay in
# $VXL_CALLGRIND_OUT (default /tmp/vxl_converter_callgrind) for
# callgrind_annotate. About a minute a build for one region.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
this="$(cd "$1" && pwd)"
other="$(cd "$2" && pwd)"
regions="${3:-1}"
target="${4:-bedrock}"
out="${VXL_CALLGRIND_OUT:-/tmp/vxl_converter_callgrind}"
mkdir -p "$out"
for b in "$this" "$other"; do
  [ -x "$b/bench/bench_converter" ] || { echo "no bench/bench_converter in $b" >&2; exit 2; }
done
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

# The world, made (and converted once, natively) by the first build's bench.
world="$this/bench/converter_worlds/r$regions"
if [ ! -f "$world/done" ]; then
  "$this/bench/bench_converter" --run "$regions" bedrock 4 >/dev/null
fi
[ -f "$world/done" ] || { echo "the world $world could not be made" >&2; exit 2; }

export VXL_BENCH_DATABASE=real VXL_BENCH_SCRIPTS=real
run() { # <name> <build folder>
  local file="$out/$1.callgrind"
  valgrind --tool=callgrind --callgrind-out-file="$file" \
    "$2/bench/bench_converter" --run-folder "$target" 1 "$world" >"$out/$1.log" 2>&1 \
    || { echo "the run of $2 failed: $out/$1.log" >&2; exit 1; }
  grep -q '^RESULT ' "$out/$1.log" || { echo "the run of $2 printed no RESULT: $out/$1.log" >&2; exit 1; }
  callgrind_annotate --threshold=100 --inclusive=no --auto=no "$file" >"$out/$1.self.txt" 2>/dev/null
}
run this "$this"
run other "$other"

python3 - "$out/this.callgrind" "$out/other.callgrind" "$out/this.self.txt" "$out/other.self.txt" <<'EOF'
import re, sys

def total(path):
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise SystemExit(f"no total in {path}")

def own(path):
    costs = {}
    with open(path, errors="replace") as f:
        for line in f:
            # "<count> (<share>) <file>:<function> [<object>]"; the two
            # trees' files differ in their folder, so the function is the key.
            m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+([^=\s].*?)(?:\s+\[[^\]]*\])?\s*$", line)
            if m and "PROGRAM TOTALS" not in m.group(2):
                name = m.group(2).split(":", 1)[-1]
                costs[name] = costs.get(name, 0) + int(m.group(1).replace(",", ""))
    return costs

a, b = total(sys.argv[1]), total(sys.argv[2])
print(f"this  {a / 1e9:8.3f} G instructions")
print(f"other {b / 1e9:8.3f} G instructions")
print(f"this / other {a / b:.4f} ({(a / b - 1) * 100:+.2f} %)")
ca, cb = own(sys.argv[3]), own(sys.argv[4])
diff = sorted(((ca.get(k, 0) - cb.get(k, 0), k) for k in set(ca) | set(cb)), key=lambda d: -abs(d[0]))
print("functions whose own instructions differ most (this - other, millions):")
for d, k in diff[:25]:
    if abs(d) < 1e6:
        break
    print(f"  {d / 1e6:+9.1f}  {k[:150]}")
EOF
