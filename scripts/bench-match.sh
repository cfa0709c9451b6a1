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
# Ratio pair by pair: the peer's CPU over ours, and the verdicts that differ.
/usr/bin/python3 - "$out/ours.txt" "$out/peer.txt" <<'PY'
import sys
import numpy as np
rows = [[line.split() for line in open(f) if not line.startswith("#")] for f in sys.argv[1:3]]
ratios = np.array([float(p[3]) / max(float(o[3]), 1e-6) for o, p in zip(*rows)])
differ = sum(o[2] != p[2] for o, p in zip(*rows))
print("pymatgen/ours CPU per pair: median %.0fx, 5th percentile %.0fx, lowest %.0fx; verdicts differ on %d of %d"
      % (np.median(ratios), np.percentile(ratios, 5), ratios.min(), differ, len(ratios)))
PY
