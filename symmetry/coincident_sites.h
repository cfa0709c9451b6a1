#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "model/crystal_structure.h"

// Pairs (i, j), i < j, of asymmetric atoms that the file lists separately but
// whose images share a site of the cell (within atomCoincidenceTolerance):
// mixed or disordered sites. They are never merged; readers report them.
// Expands the structure if it is not expanded yet.
std::vector<std::pair<std::size_t, std::size_t>> coincidentAsymmetricAtoms(CrystalStructure& structure);

// Pairs (i, j), i < j, of cell atoms (indices into getCellAtoms()) closer than
// `tolerance` Å whose asymmetric atoms differ, in index order. Expands the
// structure if it is not expanded yet.
std::vector<std::pair<std::size_t, std::size_t>> nearCellAtomsOfOtherAtoms(CrystalStructure& structure,
                                                                         double tolerance);
