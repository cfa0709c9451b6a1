#pragma once

#include <string>
#include <vector>

#include "model/loaded_structure.h"

// The data list printed after every load: a header, one "id: file name" line
// per loaded structure, framed by two lines of 38 hyphens.
std::string dataListText(const std::vector<LoadedStructure>& structures);

// One structure in a line for a tooltip: its name (file or file:block), the
// cell's formula and Z, the space group and the atom count, e.g.
// "TiO2-Rutile.cif — O2Ti, Z = 2 — P 42/m n m — 2 atoms (6 in the cell)".
std::string structureSummary(const LoadedStructure& structure);
// Shorter, for a status line: "TiO2-Rutile.cif (O2Ti, P 42/m n m)".
std::string structureShortSummary(const LoadedStructure& structure);
