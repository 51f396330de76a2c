#!/usr/bin/env bash
# Runs every benchmark of the default build. With --once each runs briefly,
# which is enough to prove it works; without it the figures are meant to be read.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
[ "${1:-}" = "--once" ] && args=(--benchmark_min_time=0.01)
for b in build/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $b"
    "$b" "${args[@]}"
done
