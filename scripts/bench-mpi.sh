#!/usr/bin/env bash
# tessara-cli compare over MPI ranks on this machine: N seeded Cimetidine
# candidates (BENCH_MPI_N, default 20000), pdf-modified, the 10 nearest
# neighbours of each without the matrix, one thread per rank, on 1 and on 2
# ranks taken in turn BENCH_REPETITIONS times (default 3). Prints the medians
# of wall and CPU seconds and of the peak resident memory of the largest
# process, the 1-rank/2-rank wall ratio, and checks that both give the same
# output.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-bench-mpi"
n="${BENCH_MPI_N:-20000}"
repetitions="${BENCH_REPETITIONS:-3}"

scripts/install-deps.sh
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARA_BUILD_GUI=OFF -DTESSARA_MPI=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessara-cli write_candidates >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl=self,vader
"$build/tests/write_candidates" "$n" "$out/candidates"

# One run under GNU time: "wall cpu peakMiB"; its output kept for the comparison.
run() {
  local ranks="$1"
  /usr/bin/time -f "%e %U %S %M" -o "$out/time" mpirun -np "$ranks" "$build/tessara-cli" compare --threads 1 \
    --neighbours 10 --no-matrix "$out/candidates" >"$out/out$ranks.txt" 2>"$out/err$ranks.txt"
  read -r wall user sys peak <"$out/time"
  awk -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" 'BEGIN { printf "%.1f %.1f %.0f\n", w, u + s, p / 1024 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $n candidates, pdf-modified, --neighbours 10 --no-matrix"
: >"$out/one"; : >"$out/two"
for ((r = 1; r <= repetitions; ++r)); do
  run 1 >>"$out/one"
  run 2 >>"$out/two"
  cmp -s "$out/out1.txt" "$out/out2.txt" || { echo "1 and 2 ranks gave different output" >&2; exit 1; }
done
for ranks in one two; do
  wall=$(cut -d' ' -f1 "$out/$ranks" | median)
  cpu=$(cut -d' ' -f2 "$out/$ranks" | median)
  peak=$(cut -d' ' -f3 "$out/$ranks" | median)
  echo "$ranks rank(s): wall ${wall} s, CPU ${cpu} s, peak ${peak} MiB (medians of $repetitions)"
  eval "${ranks}_wall=$wall"
done
awk -v a="$one_wall" -v b="$two_wall" 'BEGIN { printf "wall ratio 1 rank / 2 ranks: %.2f\n", a / b }'
echo "same output on 1 and 2 ranks"
