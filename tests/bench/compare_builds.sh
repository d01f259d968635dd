#!/usr/bin/env bash
# Runs the same benchmarks from two build folders in turn (before, after,
# before, after, ...) pinned to the same cores, so that the machine's load
# falls on both alike, and prints each benchmark's median real and CPU time
# per build, the spread of its runs and the after/before ratios.
# Usage: tests/bench/compare_builds.sh BEFORE_BUILD AFTER_BUILD PROGRAM:FILTER...
#   e.g. tests/bench/compare_builds.sh ../base/build build 'undo_history:BM_UndoHistory/10000'
#   PROGRAM is a benchmark source of tests/bench without its .cpp,
#   FILTER a --benchmark_filter. ROUNDS (3), CORES (6,7) and BENCH_ARGS
#   (more benchmark arguments, e.g. --benchmark_min_time=2) in the environment.
set -euo pipefail
if [ $# -lt 3 ]; then
  sed -n '6,10p' "$0" | cut -c3-
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
before=$1 after=$2
shift 2
rounds=${ROUNDS:-3} cores=${CORES:-6,7}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The editor's benchmarks make their own sandbox and X server; audio goes nowhere.
export ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0
export PATH="$root/tests/support/stubs:$PATH"

for ((round = 1; round <= rounds; ++round)); do
  for spec in "$@"; do
    program=${spec%%:*} filter=${spec#*:}
    for side in before after; do
      dir=$before
      [ "$side" = after ] && dir=$after
      echo "round $round/$rounds: $side $program $filter" >&2
      # shellcheck disable=SC2086  # BENCH_ARGS holds several words
      taskset -c "$cores" "$dir/tests/bench_$program" --benchmark_filter="$filter" ${BENCH_ARGS:-} \
        --benchmark_out_format=json --benchmark_out="$out/$side.$round.$program.$(echo "$filter" | md5sum | cut -c1-8).json" >&2
    done
  done
done

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys
times = {}  # (name, side, "real_time" or "cpu_time") -> times in ms
order = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    side = os.path.basename(path).split(".")[0]
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b["name"] not in order:
                order.append(b["name"])
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            for kind in ("real_time", "cpu_time"):
                times.setdefault((b["name"], side, kind), []).append(b[kind] * scale)
def cell(runs):
    m = statistics.median(runs)
    return f"{m:9.4g} ±{100 * (max(runs) - min(runs)) / 2 / m:4.1f}%"
print("ms (4 significant digits): median of the runs ± half their spread; CPU is the benchmark thread's")
print(f"{'benchmark':48} {'real before':>16} {'real after':>16} {'ratio':>6}"
      f" {'CPU before':>16} {'CPU after':>16} {'ratio':>6}")
for name in order:
    row = f"{name:48}"
    for kind in ("real_time", "cpu_time"):
        a, b = times.get((name, "before", kind)), times.get((name, "after", kind))
        if not a or not b:
            row += "  failed (see the runs above)"
            break
        row += f" {cell(a)} {cell(b)} {statistics.median(b) / statistics.median(a):6.3f}"
    print(row)
PY
