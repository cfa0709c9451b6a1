#pragma once

#include "matching/match_cell.h"

// The primitive cell of `cell` (spglib, positions within `symprec` Å taken as
// one), its basis Niggli-reduced, with every atom's `source` kept. The cell
// as it is, reduced, when spglib finds no smaller one or fails.
MatchCell primitiveReducedCell(const MatchCell& cell, double symprec);
