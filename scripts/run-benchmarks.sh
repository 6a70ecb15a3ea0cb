#!/bin/sh
# Runs every benchmark program in the given directory, then the side-by-side
# comparison of the per-page path with Python's re.
set -eu
dir=${1:-build/default/bin}
here=$(cd "$(dirname "$0")" && pwd)
for b in "$dir"/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
done
if [ -x "$dir/query_parse_bench" ]; then
    echo "== compare_python.py"
    # A figure below the goal is reported, not a failure of the run.
    python3 "$here/../bench/compare_python.py" --bench "$dir/query_parse_bench" ||
        echo "compare_python.py: below the goal"
fi
