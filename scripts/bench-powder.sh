#!/usr/bin/env bash
# Powder patterns at scale: the time of one pattern (bench_powder), then
# compare --method powder --neighbours 10 --no-matrix over N Cimetidine
# candidates (default 10,000): wall time, CPU time and peak memory.
#   bench-powder.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
n="${1:-10000}"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tessara-cli bench_powder write_candidates >/dev/null
build/bench/bench_powder --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/tests/write_candidates "$n" "$work/candidates" >/dev/null
/usr/bin/time -f "N = $n: %e s wall, %U s user, %S s system, %M kB peak" \
  build/tessara-cli compare "$work/candidates" --method powder --neighbours 10 --no-matrix >"$work/out.txt" 2>"$work/err.txt"
tail -1 "$work/err.txt"
