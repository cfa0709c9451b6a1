#pragma once

#include <string>

#include "model/crystal_structure.h"

// Why the crystal view cannot draw `structure`, or "" when it can: the
// reason its file was not read (`unreadReason`, when given), else a cell
// without a volume (a parameter that is not a positive number, angles that
// close no cell). Such a structure has no centre, and the view turns about
// the first structure's centre, so drawing it would blank every other one.
std::string viewProblem(const CrystalStructure& structure, const std::string& unreadReason = std::string());
