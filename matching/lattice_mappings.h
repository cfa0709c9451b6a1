#pragma once

#include <array>
#include <vector>

#include "matching/match_cell.h"

using IntegerMatrix = std::array<std::array<int, 3>, 3>;

// A cell of the lattice `source` spans whose vectors match a target cell's:
// `vectors` = `combination` · source vectors (rows), Cartesian in source's frame.
struct LatticeMapping {
    Lattice vectors{};
    IntegerMatrix combination{};
};

// Every cell of `source`'s lattice, |det(combination)| = `multiple`, whose
// three vectors have the target's lengths within a factor 1 + ltol and its
// angles within `angleTolerance` degrees, in a fixed order. At most `limit`
// are returned (0: no limit).
std::vector<LatticeMapping> latticeMappings(const Lattice& source, const Lattice& target, double ltol,
                                            double angleTolerance, int multiple, std::size_t limit = 0);
