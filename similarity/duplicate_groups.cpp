/*
 * Builds groups of duplicates with union-find in two ways: from the dendrogram's merges below a
 * threshold, or from below-threshold pairs gathered block by block under a mutex. Both ways end in
 * groupsOf, which buckets each index under its set root, drops singletons and measures each group.
 */
#include "similarity/duplicate_groups.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "model/union_find.h"

namespace {

std::vector<DuplicateGroup> groupsOf(UnionFind& sets, const std::function<float(std::size_t, std::size_t)>& distance) {
    std::map<std::size_t, std::vector<std::size_t>> members;
    // Members go into each list in ascending index order because i counts up.
    for (std::size_t i = 0; i < sets.parent.size(); ++i) members[sets.find(i)].push_back(i);
    std::vector<DuplicateGroup> groups;
    for (auto& [root, list] : members) {
        if (list.size() < 2) continue;
        DuplicateGroup g{list, 0};
        // Every pair of members is measured, so the cost grows with the square of the group size.
        for (std::size_t a = 0; a < list.size(); ++a)
            for (std::size_t b = a + 1; b < list.size(); ++b)
                g.largestDistance = std::max(g.largestDistance, distance(list[a], list[b]));
        groups.push_back(std::move(g));
    }
    return groups;
}

}  // namespace

std::vector<DuplicateGroup> dendrogramGroups(std::size_t count, const Clustering& clustering, float threshold,
                                             const std::function<float(std::size_t, std::size_t)>& distance) {
    UnionFind sets(count);
    // distances[k] belongs to merges[k]; a NaN distance fails the test and joins nothing.
    for (std::size_t k = 0; k < clustering.merges.size(); ++k)
        if (clustering.distances[k] < threshold)
            sets.join(static_cast<std::size_t>(clustering.merges[k].first),
                      static_cast<std::size_t>(clustering.merges[k].second));
    return groupsOf(sets, distance);
}

void PairsBelow::add(const MeasureBlock& block) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    // Only pairs with j > i are kept, so a block that crosses the diagonal records each pair once
    // and never records (i, i).
    for (std::size_t i = block.rowBegin; i < block.rowEnd; ++i)
        for (std::size_t j = std::max(i + 1, block.columnBegin); j < block.columnEnd; ++j)
            if (block.at(i, j) < threshold_) found.emplace_back(i, j);
    if (found.empty()) return;
    // Pairs are collected locally first, so the lock is taken once per block, and not at all when
    // a block finds nothing.
    const std::lock_guard<std::mutex> lock(mutex_);
    pairs_.insert(pairs_.end(), found.begin(), found.end());
}

void PairsBelow::addPairs(const std::vector<std::pair<std::size_t, std::size_t>>& more) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pairs_.insert(pairs_.end(), more.begin(), more.end());
}

std::vector<DuplicateGroup> PairsBelow::groups(const std::function<float(std::size_t, std::size_t)>& distance) const {
    UnionFind sets(count_);
    for (const auto& [a, b] : pairs_) sets.join(a, b);
    return groupsOf(sets, distance);
}
