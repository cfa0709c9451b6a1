#!/usr/bin/env bash
# Installs the Debian packages Tessara builds, tests and runs with; with
# "main", only those the main job needs. Idempotent: silent when everything is
# already present.
set -euo pipefail

# The main job (tessara-cli on the built-in set) needs only these.
main=(
  g++ cmake make            # the build
  libopenblas-dev           # the similarity matrix as inner products
  zlib1g-dev                # gzip-compressed structure files
  libexpat1-dev             # FOX XML files, read element by element
  libsymspg-dev             # primitive cells and reduced bases for structure matching
  libsqlite3-dev            # the fingerprint store's records
  gemmi-dev                 # X-ray form factors (International Tables coefficients) for powder patterns
  libavogadro-data          # the built-in set and real-world CIF corpus (/usr/share/avogadro2/crystals)
)
# Everything else: the desktop program, the Python module, MPI, tests,
# benchmarks, the Debian package and the reference fixtures.
rest=(
  pybind11-dev python3-dev  # the Python module
  libopenmpi-dev openmpi-bin  # tessara-cli compare over MPI ranks
  python3-numpy python3-pytest  # its tests
  libgtest-dev              # tests
  libbenchmark-dev          # benchmarks
  clang libclang-rt-14-dev  # libFuzzer targets (tests/fuzz)
  libwxgtk3.2-dev libglu1-mesa-dev  # the desktop program
  xvfb xauth libgl1-mesa-dri  # its tests, in a virtual display with Mesa
  imagemagick               # screenshots of the program for the README
  librsvg2-bin              # tests render the SVG pictures to PNG
  help2man                  # man pages from the programs' --help
  dpkg-dev man-db           # the Debian package (its dependencies) and its check (man -w)
  python3-spglib python3-gemmi python3-scipy python3-numpy  # regenerating the reference fixtures (tests/fixtures)
  python3-ase time          # the benchmark peer and peak-memory figures (scripts/bench-similarity.sh)
  python3-pymatgen          # the structure-matching peer (fixtures and benchmark only)
)
packages=("${main[@]}")
[ "${1:-all}" = "main" ] || packages+=("${rest[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
