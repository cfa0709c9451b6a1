#pragma once

#include <cstddef>

// What one structure file may hold before its read is given up: bounds no
// real file reaches, so that a hostile or broken file (an unclosed text
// field, endless loop values, SHELX lines continued without end) fails with
// its reason instead of exhausting the memory. A folder's other files go on.
struct ReadBudget {
    std::size_t textFieldBytes = std::size_t(64) << 20;  // one CIF text field
    std::size_t loopValues = 20000000;                   // values of one CIF loop
    std::size_t instructionBytes = std::size_t(16) << 20;  // one SHELX instruction with its continuations
    // Atoms the cell may hold, counted as the file's atoms times its operations
    // (an upper bound, before special positions): about 1 kB each once expanded.
    std::size_t cellAtoms = 2000000;
};

// The budget in force (tests lower it to reach the bounds with small files).
const ReadBudget& readBudget();
void setReadBudget(const ReadBudget& budget);
