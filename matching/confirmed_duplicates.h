#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "matching/structure_match.h"
#include "model/loaded_structure.h"

// Structures the matcher found to be one crystal: the connected components of
// the confirmed pairs, members in list order.
struct ConfirmedGroup {
    std::vector<std::size_t> members;
    double largestRms = 0;            // Å, over the group's confirmed pairs
    std::size_t representative = 0;   // the member whose file path sorts first
};

struct Confirmation {
    std::vector<ConfirmedGroup> groups;  // ordered by their first member
    std::size_t pairsTried = 0, pairsConfirmed = 0;
    std::vector<std::string> problems;   // pairs the matcher could not take, one line each
};

// Every candidate pair (i, j) matched, on up to `threads` threads. Each pair is
// matched in the order of the two file paths, so that neither the input order
// nor the thread count changes a verdict; groups are the connected components
// of the pairs found the same.
Confirmation confirmDuplicates(std::vector<LoadedStructure>& structures,
                               const std::vector<std::pair<std::size_t, std::size_t>>& candidates,
                               const MatchOptions& options, unsigned threads);

// One line per structure that stands for itself: every structure in no group,
// and each group's representative, in list order (their file paths).
std::vector<std::size_t> uniqueStructures(std::size_t count, const Confirmation& confirmation);
