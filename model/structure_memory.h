#pragma once

#include <cstddef>
#include <vector>

#include "model/loaded_structure.h"

// Structures expanded at once hold about 40 kB each for a molecular crystal
// of Z = 4 (the cell's atoms, their images, Cartesian copies): at 10^5
// structures more than the fingerprints of any method. A list kept within a
// budget of atom lists: once the budget is passed, every structure gives back
// its derived lists and keeps its original atoms. Whatever needs a cell then
// expands a copy of its own again, with the same result.
class ExpansionBudget {
public:
    // 256 MB by default: below it expanding again costs more time than the
    // memory is worth.
    explicit ExpansionBudget(std::size_t bytes = std::size_t(256) << 20) : bytes_(bytes) {}
    // To be called after each structure is appended to `list`.
    void appended(std::vector<LoadedStructure>& list);
    bool passed() const { return passed_; }

private:
    std::size_t bytes_, held_ = 0;
    bool passed_ = false;
};
