#!/usr/bin/env bash
# Runs every benchmark of the default build. With --once each runs briefly,
# which is enough to prove it works, and LR_BENCH_QUICK asks benchmarks with a fixed large
# workload for a small one; without it the figures are meant to be read.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
if [ "${1:-}" = "--once" ]; then
    args=(--benchmark_min_time=0.01)
    export LR_BENCH_QUICK=1
fi
for b in build/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $b"
    "$b" "${args[@]}"
done
