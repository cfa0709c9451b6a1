#!/usr/bin/env bash
# The MPI build of tessara-cli compare against the plain run: for 1, 2 and 3
# ranks the same .npy bytes, the same printed text (neighbours and duplicate
# groups included, also confirmed by matching), the same files and exit status,
# on the built-in set and on 500 candidates, with and without the matrix, with
# a missing file, with ranks that see different folders. Then a signal to one
# rank, or to mpirun, stops every rank promptly and leaves no file behind. A
# store query split over the ranks answers as one process.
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
    # The memory estimate counts what the process holds, MPI's own memory too.
    for log in "$work/plain/run.log" "$dir/run.log"; do [ -f "$log" ] && sed -i '/^memory estimate/d' "$log"; done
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

"$cli" pattern "$crystals/oxides/TiO2-Rutile.cif" --zero-shift 0.03 --xy "$work/rutile.xy" >/dev/null
check "powder patterns ranked against a measured one" "$crystals/oxides" "$crystals/sulfates" -- \
  --pattern "$work/rutile.xy" --csv ranking.csv
check "powder patterns, neighbours" "$crystals/oxides" -- --method powder --neighbours 3 --no-matrix --json

# Rank 1 runs in a folder whose data/ has files rank 0's lacks: rank 0's list is read.
mkdir -p "$work/seen/a/data" "$work/seen/b/data" "$work/seen/plain"
cp "$crystals"/oxides/*.cif "$work/seen/a/data/"
cp "$crystals"/oxides/*.cif "$crystals"/halides/*.cif "$work/seen/b/data/"
(cd "$work/seen/a" && "$cli" compare data --npy ../plain/m.npy >../plain/out.txt 2>../plain/err.txt; echo $? >../plain/status)
mkdir -p "$work/seen/np2"
(cd "$work/seen/a" && mpirun --oversubscribe -np 1 "$cli" compare data --npy ../np2/m.npy : \
    -np 1 --wdir "$work/seen/b" "$cli" compare data --npy ../np2/m.npy >../np2/out.txt 2>../np2/err.txt; echo $? >../np2/status)
if diff -r "$work/seen/plain" "$work/seen/np2" >"$work/diff.txt"; then
  echo "ok   ranks that see different folders read rank 0's list"
else
  echo "FAIL ranks that see different folders:"; head -20 "$work/diff.txt"; failures=$((failures + 1))
fi

# A store of the candidates queried by 1, 2 and 3 ranks: each rank measures its
# share of the stored rows; the same nearest structures as one process.
"$cli" store create "$work/store" --method pdf-modified >/dev/null &&
  "$cli" store add "$work/store" "$work/candidates" >/dev/null 2>&1 &&
  "$cli" store query "$work/store" "$work/candidates" --neighbours 4 --json >"$work/store-plain.json" 2>/dev/null
for ranks in 1 2 3; do
  mpirun -np "$ranks" --oversubscribe "$cli" store query "$work/store" "$work/candidates" --neighbours 4 --json \
    >"$work/store-np.json" 2>/dev/null
  if [ -s "$work/store-plain.json" ] && cmp -s "$work/store-plain.json" "$work/store-np.json"; then
    echo "ok   store query, $ranks rank(s)"
  else
    echo "FAIL store query, $ranks rank(s)"; failures=$((failures + 1))
  fi
done

# stop WHO SIGNAL: a long run (distance-angle on 500 candidates, fingerprint
# files staged by every rank) gets SIGNAL after 3 s, sent to rank WHO or to mpirun.
stop() {
  local who="$1" signal="$2" dir="$work/stop"
  rm -rf "$dir"; mkdir -p "$dir"
  (cd "$dir" && exec mpirun -np 2 --oversubscribe "$cli" compare "$work/candidates" --method distance-angle \
      --write-fingerprints --csv m.csv >out.txt 2>err.txt) &
  local launcher=$! target="" p
  sleep 3
  if [ "$who" = mpirun ]; then target=$launcher; else
    for p in $(pgrep -P "$launcher"); do
      [ "$(tr '\0' '\n' <"/proc/$p/environ" | sed -n 's/^OMPI_COMM_WORLD_RANK=//p')" = "$who" ] && target=$p
    done
  fi
  [ -n "$target" ] && kill -s "$signal" "$target"
  local waited=0
  while kill -0 "$launcher" 2>/dev/null && [ "$waited" -lt 200 ]; do sleep 0.1; waited=$((waited + 1)); done
  if kill -0 "$launcher" 2>/dev/null; then
    echo "FAIL $signal to $who: still running 20 s later"; kill -9 "$launcher"; failures=$((failures + 1)); return
  fi
  wait "$launcher"; local status=$?
  # Stopped ranks end with 130; mpirun, stopped itself, ends with its own status.
  local want=130; [ "$who" = mpirun ] && want=1
  local left; left="$(cd "$dir" && ls -A | grep -v -x -e out.txt -e err.txt)"
  if [ -n "$target" ] && [ "$status" = "$want" ] && grep -q -x "stopped: nothing was written" "$dir/err.txt" \
      && [ -z "$left" ] && [ ! -s "$dir/out.txt" ]; then
    echo "ok   $signal to $who stops every rank in $((waited / 10)).$((waited % 10)) s, status $status, nothing written"
  else
    echo "FAIL $signal to $who: target '$target', status $status, left: $left"; tail -5 "$dir/err.txt"
    failures=$((failures + 1))
  fi
}
stop 0 INT
stop 1 INT
stop 1 TERM
stop mpirun INT

[ "$failures" -eq 0 ] || { echo "$failures MPI check(s) failed"; exit 1; }
echo "MPI runs: every check as the plain run"
