#pragma once

#include <string>

#include "model/crystal_structure.h"

// A content hash of a structure as read, 32 hexadecimal digits: its cell,
// its set of symmetry operations and its set of atoms (element, fractional
// position, occupancy), each as the exact single-precision values read and in
// no particular order. Labels, titles and file names do not count: the same
// structure in two files, or listed in another order, has one hash.
std::string structureHash(const CrystalStructure& structure);
