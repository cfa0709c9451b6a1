#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "model/crystal_structure.h"

// Asymmetric atoms that the file lists separately but whose images share a
// site of the cell (within atomCoincidenceTolerance): mixed or disordered
// sites, each as the atoms on it in list order. They are never merged;
// readers report them. Linear in the atoms however many share one site.
// Expands the structure if it is not expanded yet.
std::vector<std::vector<std::size_t>> coincidentSites(CrystalStructure& structure);

// Cell atoms of different asymmetric atoms (of one element, when asked) closer
// than `tolerance` Å, joined transitively: each cell atom's group root (the
// group's lowest index) and, per root, the largest distance that joined it.
struct NearGroups {
    std::vector<std::size_t> root;
    std::vector<double> spread;
};
NearGroups nearCellAtomGroups(CrystalStructure& structure, double tolerance, bool sameElement);
