#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/crystal_structure.h"

using Vector3 = std::array<double, 3>;
// Three cell vectors as rows, Cartesian Å.
using Lattice = std::array<Vector3, 3>;

// A periodic set of atoms as the matcher works on it: every atom of the cell
// (hydrogen left out unless asked for), its species and where it came from.
struct MatchCell {
    Lattice lattice{};
    std::vector<Vector3> frac;           // fractional, in [0, 1)
    std::vector<int> species;            // element numbers
    std::vector<std::size_t> source;     // index into the structure's cell atoms
};

// The cell atoms of `structure` (expanded if it is not), each once. Empty with
// a reason in `problem` when there is nothing to match: no atoms, coordinates
// that are not finite, a cell of no volume.
MatchCell matchCellOf(CrystalStructure& structure, bool includeHydrogens, std::string& problem);

// The species with the fewest atoms (the lowest element number among equals)
// and the first atom of it: where origin shifts and translations are tried.
struct RarestSpecies {
    int species = 0;
    std::size_t first = 0;
};
RarestSpecies rarestSpecies(const std::vector<int>& species);

// Cell vectors from the six parameters, a along x and b in the xy plane, in double precision.
Lattice latticeOf(double a, double b, double c, double alpha, double beta, double gamma);
double volumeOf(const Lattice& lattice);
// The inverse of the matrix whose rows are the cell vectors: fractional = cartesian · inverse.
Lattice inverseOf(const Lattice& lattice);
Vector3 cartesianOf(const Lattice& lattice, const Vector3& frac);
Vector3 fractionalOf(const Lattice& inverse, const Vector3& cartesian);
// Lengths a, b, c and angles alpha, beta, gamma (degrees).
std::array<double, 6> parametersOf(const Lattice& lattice);
