#include "model/structure_memory.h"

#include <malloc.h>

void ExpansionBudget::appended(std::vector<LoadedStructure>& list) {
    if (list.empty()) return;
    if (passed_) {
        list.back().releaseDerivedAtoms();
        return;
    }
    held_ += list.back().atomListBytes();
    if (held_ <= bytes_) return;
    passed_ = true;
    for (LoadedStructure& s : list) s.releaseDerivedAtoms();
    // Small blocks freed in the middle of the heap go back to the system only when asked.
    malloc_trim(0);
}
