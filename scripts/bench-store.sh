#!/usr/bin/env bash
# The fingerprint store at scale, one command: builds run_store (Release, in
# build-bench), then on this machine's cores
#  1. a pdf-modified store of 10^5 seeded Cimetidine candidates (BENCH_STORE_N),
#     added 10,000 at a time: build time, size on disk, peak memory;
#  2. one query and 1,000 queries, --neighbours 10, against it;
#  3. a store of 10^6 rows (BENCH_STORE_BIG, 0 to skip) made from 1,000 real
#     fingerprints perturbed by 2 %, and one and 1,000 queries against it.
# CPU and wall seconds and peak resident memory of each whole process (the
# queries' own time is printed by run_store as "nearest of ...").
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-bench"
n="${BENCH_STORE_N:-100000}"
big="${BENCH_STORE_BIG:-1000000}"
cores=$(nproc)
export OPENBLAS_NUM_THREADS=1  # see bench-scaling.sh: Tessara calls OpenBLAS single-threaded

scripts/install-deps.sh
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARA_BUILD_GUI=OFF -DTESSARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$cores" --target run_store >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

timed() {  # prints "cpu wall peakMiB | the program's own lines"
  /usr/bin/time -f "%U %S %e %M" -o "$out/time" "$@" >"$out/run" 2>&1 || { cat "$out/run" >&2; exit 1; }
  read -r user sys wall peak <"$out/time"
  awk -v u="$user" -v s="$sys" -v w="$wall" -v p="$peak" -v line="$(grep nearest "$out/run" | head -1)" \
    'BEGIN { printf "%8.2f %8.2f %8.0f | %s\n", u + s, w, p / 1024, line }'
}

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
printf "%-40s %8s %8s %8s\n" "" "CPU s" "wall s" "peak MiB"
printf "%-40s " "build, $n candidates"; timed "$build/bench/run_store" build "$out/s" "$n"
echo "size on disk: $(du -sb "$out/s" | cut -f1) bytes"
for q in 1 1000; do printf "%-40s " "$q quer(y/ies) against $n"; timed "$build/bench/run_store" query "$out/s" "$q"; done
if [ "$big" -gt 0 ]; then
  printf "%-40s " "$big synthetic rows written"; timed "$build/bench/run_store" synthetic "$out/big" "$big"
  echo "size on disk: $(du -sb "$out/big" | cut -f1) bytes"
  for q in 1 1000; do printf "%-40s " "$q quer(y/ies) against $big"; timed "$build/bench/run_store" query "$out/big" "$q"; done
fi
