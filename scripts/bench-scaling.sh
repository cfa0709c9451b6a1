#!/usr/bin/env bash
# The scaling benchmark in one command: builds the whole-run programs (Release,
# in build-bench), then prints
#  1. the matrix kernel's GFLOP/s against this core's measured peak;
#  2. N = 200 seeded Cimetidine candidates, all five methods, on 1 and 2
#     threads, beside ASE's OFPComparator on the same 200 structures, taken in
#     turn (ours, ASE, ours, ...) BENCH_REPETITIONS times, medians;
#  3. N = 1000, 3000, 10000 (BENCH_SIZES), all five methods, 2 threads;
#  4. N = 100000 (BENCH_BIG, 0 to skip), pdf-modified, 10 nearest neighbours
#     without the matrix, 2 threads.
# CPU and wall seconds and peak resident memory of each whole process.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-bench"
python=/usr/bin/python3  # Debian's, which has python3-ase
repetitions="${BENCH_REPETITIONS:-3}"
sizes="${BENCH_SIZES:-1000 3000 10000}"
big="${BENCH_BIG:-100000}"

scripts/install-deps.sh
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARA_BUILD_GUI=OFF -DTESSARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target run_scaling run_gemm_peak bench_similarity >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Runs a command under GNU time; prints its last line and "cpu wall peakMiB".
timed() {
  /usr/bin/time -f "%U %S %e %M" -o "$out/time" "$@" >"$out/run" 2>&1 || { cat "$out/run" >&2; exit 1; }
  read -r user sys wall peak <"$out/time"
  awk -v u="$user" -v s="$sys" -v w="$wall" -v p="$peak" 'BEGIN { printf "%.2f %.2f %.0f\n", u + s, w, p / 1024 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo
echo "1. Matrix kernel"
"$build/bench/run_gemm_peak"

echo
echo "2. N = 200, all five methods, against ASE's OFPComparator (rcut 10); medians of $repetitions"
(cd "$out" && TESSARA_BENCH_CANDIDATE_DIR="$out/cif" TESSARA_BENCH_CANDIDATE_COUNT=200 \
  "$build/bench/bench_similarity" --benchmark_filter='^writeCandidateFiles' >/dev/null 2>&1)
: >"$out/one"; : >"$out/two"; : >"$out/ase"
for _ in $(seq "$repetitions"); do
  timed "$build/bench/run_scaling" 200 all --threads 1 >>"$out/one"
  "$python" "$root/bench/ase_ofp_reference.py" "$out/cif" --rcut 10 >"$out/ase.json"
  "$python" -c 'import json,sys; d=json.load(open(sys.argv[1])); print("%.2f %.2f" % (d["cpu_seconds"], d["total_seconds"]))' \
    "$out/ase.json" >>"$out/ase"
  timed "$build/bench/run_scaling" 200 all --threads 2 >>"$out/two"
done
ours1=$(cut -d' ' -f1 "$out/one" | median); wall1=$(cut -d' ' -f2 "$out/one" | median)
ours2=$(cut -d' ' -f1 "$out/two" | median); wall2=$(cut -d' ' -f2 "$out/two" | median)
ase=$(cut -d' ' -f1 "$out/ase" | median); asewall=$(cut -d' ' -f2 "$out/ase" | median)
printf "%-34s %9s %9s\n" "" "CPU s" "wall s"
printf "%-34s %9s %9s\n" "Tessara, all five, 1 thread" "$ours1" "$wall1" "Tessara, all five, 2 threads" "$ours2" "$wall2" \
  "ASE OFPComparator, one method" "$ase" "$asewall"
awk -v a="$ase" -v o="$ours1" 'BEGIN { printf "ASE CPU / Tessara CPU (1 thread, all five): %.1fx\n", a / o }'
echo "(the whole process for Tessara, reading and making the candidates included; ASE's fingerprints and matrix only)"

echo
echo "3. All five methods, 2 threads"
printf "%8s %9s %9s %9s\n" N "CPU s" "wall s" "peak MiB"
for n in $sizes; do
  read -r cpu wall peak < <(timed "$build/bench/run_scaling" "$n" all --threads 2)
  printf "%8s %9s %9s %9s\n" "$n" "$cpu" "$wall" "$peak"
done

if [ "$big" -gt 0 ]; then
  echo
  echo "4. N = $big, pdf-modified, --neighbours 10 --no-matrix, 2 threads"
  read -r cpu wall peak < <(timed "$build/bench/run_scaling" "$big" pdf-modified --neighbours 10 --no-matrix --threads 2)
  printf "%8s %9s %9s %9s\n" N "CPU s" "wall s" "peak MiB"
  printf "%8s %9s %9s %9s\n" "$big" "$cpu" "$wall" "$peak"
fi
