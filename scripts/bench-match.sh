#!/usr/bin/env bash
# Structure matching per pair, side by side with pymatgen's StructureMatcher
# on the same pairs (tests/fixtures/match_reference.txt: 399 pairs of 21 real
# crystals), same tolerances: CPU time per pair (median of BENCH_REPEAT runs
# each, default 5), then the median and 95th percentile over pairs and their
# ratio. Both read every structure before timing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target run_match_pairs >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
pairs=tests/fixtures/match_reference.txt
folder=tests/fixtures/match
repeat="${BENCH_REPEAT:-5}"
build/bench/run_match_pairs "$pairs" "$folder" "$repeat" >"$out/ours.txt"
/usr/bin/python3 bench/pymatgen_match_reference.py "$pairs" "$folder" "$repeat" >"$out/peer.txt"
echo "ours:     $(tail -1 "$out/ours.txt")"
echo "pymatgen: $(tail -1 "$out/peer.txt")"
# Ratio pair by pair: the peer's CPU over ours.
paste -d' ' <(grep -v '^#' "$out/ours.txt") <(grep -v '^#' "$out/peer.txt") | awk '
  { r[NR] = $8 / ($4 > 1e-6 ? $4 : 1e-6) }
  END { n = asort(r); printf "pymatgen/ours CPU per pair: median %.0fx, 5th percentile %.0fx\n", r[int((n + 1) / 2)], r[int(0.05 * (n - 1)) + 1] }'
