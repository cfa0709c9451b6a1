#!/usr/bin/env bash
# Installs what the main job needs, builds tessara-cli alone in Release and
# runs the main job on the built-in default: the similarity matrix of a set of
# real polymorph families (SiO2, TiO2, SiC, ZnS, carbon, ice), printed, and
# its cluster diagram written to dendrogram.svg. The desktop program, the
# Python module, tests and benchmarks are scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh main
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSARA_BUILD_TESTS=OFF -DTESSARA_BUILD_BENCH=OFF \
      -DTESSARA_BUILD_GUI=OFF -DTESSARA_BUILD_PYTHON=OFF -DTESSARA_MPI=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tessara-cli >/dev/null

build/tessara-cli compare --dendrogram dendrogram.svg
echo "cluster diagram written to $PWD/dendrogram.svg"
