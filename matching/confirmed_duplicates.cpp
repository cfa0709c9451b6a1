/*
 * Matches candidate pairs of structures and merges the pairs found the same into groups. Each
 * structure's cell atoms are expanded serially first. Every pair is then matched in parallel, and
 * each verdict goes into the pair's own slot. A union-find joins the confirmed pairs, and a map
 * keyed by each set's root collects the members, the largest RMS and a representative. Groups of
 * one structure are dropped, and uniqueStructures turns the remaining groups into the indices to
 * keep.
 */
#include "matching/confirmed_duplicates.h"

#include <algorithm>
#include <map>

#include "model/union_find.h"
#include "similarity/parallel_for.h"

namespace {

// File path first and file name only to break ties, so two structures from one path still get a
// fixed order.
bool pathBefore(const LoadedStructure& a, const LoadedStructure& b) {
    return a.filePath != b.filePath ? a.filePath < b.filePath : a.fileName < b.fileName;
}

}  // namespace

Confirmation confirmDuplicates(std::vector<LoadedStructure>& structures,
                               const std::vector<std::pair<std::size_t, std::size_t>>& candidates,
                               const MatchOptions& options, unsigned threads) {
    Confirmation confirmation;
    confirmation.pairsTried = candidates.size();
    // Expanded here, once: the threads below only read the structures.
    for (const auto& [i, j] : candidates) {
        structures[i].getCellAtoms();
        structures[j].getCellAtoms();
    }
    // One slot per candidate, written only by the thread handling index k, so no lock is needed.
    std::vector<MatchResult> results(candidates.size());
    parallelFor(static_cast<int>(candidates.size()), threads, [&](int k) {
        std::size_t i = candidates[static_cast<std::size_t>(k)].first, j = candidates[static_cast<std::size_t>(k)].second;
        // For candidate (5, 2) where structure 2's path sorts first, the matcher gets (2, 5).
        if (pathBefore(structures[j], structures[i])) std::swap(i, j);
        results[static_cast<std::size_t>(k)] = matchStructures(structures[i], structures[j], options);
    });
    UnionFind sets(structures.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const auto [i, j] = candidates[k];
        if (!results[k].problem.empty())
            confirmation.problems.push_back(structures[i].fileName + " and " + structures[j].fileName +
                                            ": not matched: " + results[k].problem);
        if (!results[k].same) continue;
        ++confirmation.pairsConfirmed;
        sets.join(i, j);
    }
    std::map<std::size_t, ConfirmedGroup> groups;
    // Every index gets an entry, even a structure in no pair; one-member entries are skipped when
    // groups are copied out.
    for (std::size_t i = 0; i < structures.size(); ++i) groups[sets.find(i)].members.push_back(i);
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (results[k].same) {
            // After all joins both ends of a confirmed pair share a root, so the first index finds
            // the group.
            ConfirmedGroup& g = groups[sets.find(candidates[k].first)];
            g.largestRms = std::max(g.largestRms, results[k].rms);
        }
    for (auto& [first, group] : groups) {
        if (group.members.size() < 2) continue;
        group.representative = *std::min_element(group.members.begin(), group.members.end(),
                                                 [&](std::size_t a, std::size_t b) {
                                                     return pathBefore(structures[a], structures[b]);
                                                 });
        confirmation.groups.push_back(group);
    }
    return confirmation;
}

std::vector<std::size_t> uniqueStructures(std::size_t count, const Confirmation& confirmation) {
    std::vector<char> keep(count, 1);
    for (const ConfirmedGroup& g : confirmation.groups)
        for (std::size_t member : g.members) keep[member] = member == g.representative;
    std::vector<std::size_t> unique;
    for (std::size_t i = 0; i < count; ++i)
        if (keep[i]) unique.push_back(i);
    return unique;
}
