#pragma once

#include <string>
#include <vector>

#include "model/atom_site.h"

// The chemical content of a unit cell: the formula of one formula unit in Hill
// order (C, H, then the others alphabetically; alphabetically throughout when
// there is no carbon) and Z, the number of formula units in the cell.
// Occupancies count: a half-occupied site adds half an atom. When the element
// counts are not all whole numbers, Z is 1 and the formula keeps up to three
// decimals.
struct CellFormula {
    std::string formula;
    int z = 0;
};

CellFormula cellFormula(const std::vector<AtomSite>& cellAtoms);

// An atom's element symbol: its element table row's, or its own type symbol
// when that names no element.
std::string elementSymbolOf(const AtomSite& atom);
