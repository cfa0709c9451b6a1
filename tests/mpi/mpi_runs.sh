#!/usr/bin/env bash
# The MPI build of tessara-cli compare against the plain run: for 1, 2 and 3
# ranks the same .npy bytes, the same printed text (neighbours and duplicate
# groups included, also confirmed by matching), the same files and exit status,
# on the built-in set and on 500 candidates, with and without the matrix, with
# a missing file.
#   mpi_runs.sh TESSARA_CLI WRITE_CANDIDATES
set -uo pipefail
cli="$(realpath "$1")"
writer="$(realpath "$2")"
# CI runs as root; OpenMPI refuses that unless told, here and only here.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
# Quiet about the lack of fast interconnects on a single machine.
export OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$writer" 500 "$work/candidates" || { echo "cannot write the candidates"; exit 1; }
crystals=/usr/share/avogadro2/crystals

failures=0
# check NAME PATHS... -- OPTIONS...: the plain run, then each rank count.
check() {
  local name="$1"; shift
  local paths=() options=()
  while [ "$1" != "--" ]; do paths+=("$1"); shift; done
  shift
  options=("$@")
  mkdir -p "$work/plain"
  (cd "$work/plain" && "$cli" compare "${options[@]}" "${paths[@]}" >out.txt 2>err.txt; echo $? >status)
  for ranks in 1 2 3; do
    local dir="$work/np$ranks"
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && mpirun -np "$ranks" --oversubscribe "$cli" compare "${options[@]}" "${paths[@]}" \
        >out.txt 2>err.txt; echo $? >status)
    # mpirun adds its own block about ranks that ended with a non-zero status.
    sed -i '/^------/,$d' "$dir/err.txt"
    if diff -r "$work/plain" "$dir" >"$work/diff.txt"; then
      echo "ok   $name, $ranks rank(s)"
    else
      echo "FAIL $name, $ranks rank(s):"; head -20 "$work/diff.txt"
      failures=$((failures + 1))
    fi
  done
  rm -rf "$work/plain"
}

check "built-in set, matrix, neighbours, groups" -- --npy m.npy --neighbours 3 --duplicates 0.05
check "built-in set, all methods, JSON, CSV" -- --method all --json --csv m.csv
check "500 candidates, matrix, neighbours, groups" "$work/candidates" -- --npy m.npy --neighbours 5 --duplicates 0.02
check "500 candidates, no matrix" "$work/candidates" -- --no-matrix --neighbours 5 --duplicates 0.02
matchSet="$(realpath "$(dirname "$0")/../fixtures/match")"
check "re-described crystals, no matrix, groups confirmed by matching" "$matchSet" -- --no-matrix --duplicates 0.05 \
  --confirm --unique unique.txt
check "re-described crystals, matrix, groups confirmed by matching" "$matchSet" -- --duplicates 0.05 --confirm --json
check "a missing file among others" "$crystals/oxides" "$work/missing.cif" "$crystals/metals" -- \
  --method histogram --strict --npy m.npy
check "fingerprint files written by the ranks, and the run log" "$crystals/oxides" -- --method pdf --write-fingerprints \
  --csv m.csv --log run.log

[ "$failures" -eq 0 ] || { echo "$failures MPI check(s) failed"; exit 1; }
echo "MPI runs: every check as the plain run"
