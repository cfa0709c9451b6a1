#pragma once

#include <vector>

#include "model/crystal_structure.h"

// The picture of a structure in the 3D view: the asymmetric unit repeated by
// every operation, each copy moved by a whole lattice vector so that its
// centroid lies in the cell (copies are never split across cell faces).

// Fills viewGroups (the asymmetric unit as one group) if empty, then
// viewSymmetryGroups (fractional) and viewMolecules (Cartesian) if empty.
void buildViewGroups(CrystalStructure& structure);

// Mean position of the group's atoms, cached in the group once computed.
const std::vector<float>& centroidOf(AtomGroup& group);

// The atoms of `molecules` to draw: each place once. An atom on a special
// position stands in several symmetry copies of the asymmetric unit at the same
// place (within atomCoincidenceTolerance); it is one atom and is drawn once.
std::vector<AtomSite> distinctViewAtoms(const std::vector<AtomGroup>& molecules);

// A bond between the centres of two atoms of one group (Cartesian, Å).
struct Bond {
    float first[3];
    float second[3];
};

// Pairs i < j within each group of `molecules` whose distance d satisfies
// r − t < d < r + t, r the sum of their covalent radii (pm × 0.01) and t the
// sum of their bond tolerances. Atoms of different groups are never bonded;
// a bond that two copies share (both ends in the same places) is listed once.
std::vector<Bond> computeBonds(const std::vector<AtomGroup>& molecules);

// Every bond of the drawn atoms (Cartesian, Å, as distinctViewAtoms gives
// them) by the same rule, across symmetry images and cell faces: from each
// atom to every atom of the periodic structure in reach, that is any drawn
// atom moved by a lattice vector of `cell`. Each segment is listed once; a
// bond reaching out of the drawn set ends at the neighbour's place outside.
// Empty when the cell is degenerate or so small that a bond spans more than
// eight cells (the caller then draws the bonds inside each image).
std::vector<Bond> bondsAcrossImages(const std::vector<AtomSite>& drawn, const UnitCell& cell);

// Whether two atoms at distance d are bonded by that rule.
bool bonded(const AtomSite& a, const AtomSite& b, double distance);
