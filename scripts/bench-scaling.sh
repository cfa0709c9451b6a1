#!/usr/bin/env bash
# The scaling benchmark in one command: builds the whole-run programs (Release,
# in build-bench), and the same programs at BENCH_BEFORE (a commit, default
# a917944, the fingerprints before their speed-up; empty to skip) in a
# temporary worktree, then prints
#  1. the matrix kernel's GFLOP/s against this core's measured peak, for rows
#     of 1,000 samples and of a distance-angle field;
#  2. N = 200 seeded Cimetidine candidates, every method, one thread: before,
#     now and ASE's OFPComparator (one method) taken in turn (before, now,
#     ASE, before, ...) BENCH_REPETITIONS times, medians;
#  3. N = 10,000 (BENCH_SIZES), all five methods, 2 threads;
#  4. N = 100,000 (BENCH_BIG, 0 to skip), pdf-modified, 10 nearest neighbours
#     without the matrix, 2 threads;
#  5. 10 nearest neighbours of 100,000 and 200,000 synthetic pdf-modified rows
#     (real fingerprints perturbed by 2 %), and the time and memory of 10^6
#     extrapolated from them (the comparison grows as N^2, the rows as N).
# CPU and wall seconds and peak resident memory of each whole process.
# OpenBLAS's pthread build starts a worker thread at load that spins for about
# 0.1 s of CPU although Tessara only calls it single-threaded; every process
# here, ASE's included, runs with OPENBLAS_NUM_THREADS=1 (ASE: one BLAS
# thread, OMP_NUM_THREADS=1 too), so that no process is charged for it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-bench"
python=/usr/bin/python3  # Debian's, which has python3-ase
repetitions="${BENCH_REPETITIONS:-3}"
sizes="${BENCH_SIZES:-10000}"
big="${BENCH_BIG:-100000}"
before="${BENCH_BEFORE-a917944}"
cores=$(nproc)  # before OMP_NUM_THREADS, which nproc obeys
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

scripts/install-deps.sh
configure() { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DTESSARA_BUILD_GUI=OFF -DTESSARA_BUILD_TESTS=OFF >/dev/null; }
configure "$root" "$build"
cmake --build "$build" -j"$cores" --target run_scaling run_gemm_peak run_synthetic_neighbours bench_similarity >/dev/null
out="$(mktemp -d)"
cleanup() {
  if [ -n "$before" ] && [ -d "$out/before" ]; then git -C "$root" worktree remove --force "$out/before" || true; fi
  rm -rf "$out"
}
trap cleanup EXIT
old=""
if [ -n "$before" ]; then
  git -C "$root" worktree add --detach "$out/before" "$before" >/dev/null 2>&1
  configure "$out/before" "$out/before/build"
  cmake --build "$out/before/build" -j"$cores" --target run_scaling >/dev/null
  old="$out/before/build/bench/run_scaling"
fi

# Runs a command under GNU time; its output goes to $out/run; prints "cpu wall peakMiB".
timed() {
  /usr/bin/time -f "%U %S %e %M" -o "$out/time" "$@" >"$out/run" 2>&1 || { cat "$out/run" >&2; exit 1; }
  read -r user sys wall peak <"$out/time"
  awk -v u="$user" -v s="$sys" -v w="$wall" -v p="$peak" 'BEGIN { printf "%.2f %.2f %.0f\n", u + s, w, p / 1024 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# CPU seconds of methods (names as run_scaling prints them) summed from $out/run.
methodCpu() { awk -v names="$*" 'BEGIN { n = split(names, m, " "); for (i = 1; i <= n; i++) want[m[i]] = 1 }
  $2 in want && $3 == "cpu" { s += $4 } END { printf "%.3f\n", s }' "$out/run"; }
pairs="pdf-modified pdf histogram cumulative"

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
echo
echo "1. Matrix kernel"
"$build/bench/run_gemm_peak"

echo
echo "2. N = 200, one thread, against ASE's OFPComparator (rcut 10, one BLAS thread); medians of $repetitions"
(cd "$out" && TESSARA_BENCH_CANDIDATE_DIR="$out/cif" TESSARA_BENCH_CANDIDATE_COUNT=200 \
  "$build/bench/bench_similarity" --benchmark_filter='^writeCandidateFiles' >/dev/null 2>&1)
for f in now before ase; do for k in pairs angle all; do : >"$out/$f.$k"; done; done
sample() {  # $1: label, $2: program
  read -r cpu _ _ < <(timed "$2" 200 all --threads 1)
  methodCpu $pairs >>"$out/$1.pairs"
  methodCpu distance-angle >>"$out/$1.angle"
  echo "$cpu" >>"$out/$1.all"
}
for _ in $(seq "$repetitions"); do
  if [ -n "$old" ]; then sample before "$old"; fi
  sample now "$build/bench/run_scaling"
  "$python" "$root/bench/ase_ofp_reference.py" "$out/cif" --rcut 10 >"$out/ase.json"
  "$python" -c 'import json,sys; print("%.2f" % json.load(open(sys.argv[1]))["cpu_seconds"])' "$out/ase.json" >>"$out/ase.all"
done
ase=$(median <"$out/ase.all")
row() {  # label, file suffix
  local now before="-" ratio="-"
  now=$(median <"$out/now.$2")
  if [ -n "$old" ]; then before=$(median <"$out/before.$2"); ratio=$(awk -v b="$before" -v n="$now" 'BEGIN { printf "%.2fx", b / n }'); fi
  printf "%-44s %9s %9s %9s %12s\n" "$1" "$before" "$now" "$ratio" "$(awk -v a="$ase" -v n="$now" 'BEGIN { printf "%.1fx", a / n }')"
}
printf "%-44s %9s %9s %9s %12s\n" "CPU seconds" "before" "now" "speed-up" "ASE CPU / now"
row "four pair methods together" pairs
row "distance-angle" angle
row "all five, whole process (reading included)" all
printf "%-44s %9s\n" "ASE OFPComparator, one method" "$ase"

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

  echo
  echo "5. 10 nearest neighbours of synthetic pdf-modified rows, 2 threads"
  printf "%8s %9s %9s %9s\n" N "CPU s" "wall s" "peak MiB"
  : >"$out/synthetic"
  for n in 100000 200000; do
    read -r cpu wall peak < <(timed "$build/bench/run_synthetic_neighbours" "$n" --neighbours 10 --threads 2)
    printf "%8s %9s %9s %9s\n" "$n" "$cpu" "$wall" "$peak"
    echo "$n $cpu $wall $peak" >>"$out/synthetic"
  done
  # t(N) = a N^2 + b N through both points, memory m(N) = c + d N.
  awk '{ n[NR] = $1; c[NR] = $2; w[NR] = $3; p[NR] = $4 }
    function at(v, target) { a = (v[2] / n[2] - v[1] / n[1]) / (n[2] - n[1]); b = v[1] / n[1] - a * n[1]; return a * target * target + b * target }
    END { d = (p[2] - p[1]) / (n[2] - n[1]); printf "%8s %9.0f %9.0f %9.0f   (extrapolated)\n", "1000000", at(c, 1e6), at(w, 1e6), p[1] + d * (1e6 - n[1]) }' \
    "$out/synthetic"
fi
