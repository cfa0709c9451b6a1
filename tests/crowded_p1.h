#pragma once

#include <cmath>
#include <string>

#include "model/loaded_structure.h"

// 3000 carbon atoms spread through a 31 Å cube in P 1 (0.1 atoms per Å³):
// seconds of distance-angle work in one structure, for stopping it midway.
inline LoadedStructure crowdedP1Structure() {
    LoadedStructure big;
    big.fileName = "big.cif";
    big.setCell(31, 31, 31, 90, 90, 90);
    big.setSpaceGroup("P 1");
    for (int k = 0; k < 3000; ++k)
        big.addAtom(AtomSite(std::fmod(0.6180339f * k, 1.0f), std::fmod(0.7548776f * k, 1.0f),
                             std::fmod(0.5698403f * k, 1.0f), "C" + std::to_string(k), std::string("C")));
    return big;
}
