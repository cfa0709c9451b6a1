#!/usr/bin/env bash
# Makes the Debian package from a built tree, installs it with dpkg -i, uses
# it from outside the source tree as a user would (the command-line tool, the
# man pages, the Python package, the desktop program's --version, a C++
# program built with find_package(Tessara)), and removes it again, checking
# that none of its files are left. Refuses to touch a tessara package that is
# installed already.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "package check skipped: it installs a package, which needs root or sudo"
    exit 0
  fi
  sudo="sudo"
fi
if dpkg-query -W -f='${Status}' tessara 2>/dev/null | grep -q "install ok installed"; then
  echo "a tessara package is installed already: remove it first (dpkg -r tessara)" >&2
  exit 1
fi

(cd "$build" && rm -f tessara_*.deb && { cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }; })
deb="$(ls "$build"/tessara_*_"$(dpkg --print-architecture)".deb)"
echo "package: $(basename "$deb")"

work="$(mktemp -d)"
cleanup() {
  $sudo dpkg -r tessara >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
$sudo dpkg -i "$deb" >/dev/null

cd "$work"
unset PYTHONPATH
tessara-cli compare > matrix.txt 2> compare.err || { cat compare.err >&2; exit 1; }
grep -q "^20:" matrix.txt || { echo "tessara-cli compare printed no matrix" >&2; exit 1; }
man -w tessara-cli >/dev/null
man -w tessara >/dev/null
/usr/bin/python3 -c "import tessara, numpy; m = tessara.compare('/usr/share/avogadro2/crystals/oxides')['matrix']; assert m.shape[0] > 10"
/usr/bin/python3 -m tessara --help | grep -q "Usage: tessara-cli compare"
tessara --version | grep -q "^tessara "

mkdir consumer
cat > consumer/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(consumer CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(Tessara REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE Tessara::core)
CMAKE
cat > consumer/main.cpp <<'CPP'
#include <iostream>
#include "model/crystal_structure.h"
// Rutile: two atoms of the asymmetric unit, six in the cell.
int main() {
    CrystalStructure rutile;
    rutile.setCell(4.594f, 4.594f, 2.959f, 90, 90, 90);
    rutile.setSpaceGroup("P 42/m n m");
    rutile.addAtom(AtomSite(0, 0, 0, "Ti1", std::string("Ti")));
    rutile.addAtom(AtomSite(0.3053f, 0.3053f, 0, "O1", std::string("O")));
    std::cout << rutile.getCellAtoms().size() << "\n";
}
CPP
cmake -S consumer -B consumer/build >/dev/null
cmake --build consumer/build >/dev/null
[ "$(consumer/build/consumer)" = "6" ] || { echo "find_package(Tessara): the program gave a wrong answer" >&2; exit 1; }

files="$(dpkg -L tessara)"
$sudo dpkg -r tessara >/dev/null
for f in $files; do
  if [ -f "$f" ]; then
    echo "left behind after removal: $f" >&2
    exit 1
  fi
done
/usr/bin/python3 -c "import tessara" 2>/dev/null && { echo "tessara still importable after removal" >&2; exit 1; }
echo "package check: installed, used from $work, removed cleanly"
