#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "similarity/clustering.h"
#include "similarity/gram_measure.h"

// Structures that are (nearly) the same: the members in list order and the
// largest dissimilarity between two of them.
struct DuplicateGroup {
    std::vector<std::size_t> members;
    float largestDistance = 0;
};

// The groups the dendrogram joins below `threshold`: the merges, in their
// order, whose distance is below it. Groups of two or more, ordered by their
// first member. `distance(i, j)` gives a group's largest distance.
std::vector<DuplicateGroup> dendrogramGroups(std::size_t count, const Clustering& clustering, float threshold,
                                             const std::function<float(std::size_t, std::size_t)>& distance);

// Without a matrix: the connected components of the pairs below `threshold`,
// collected block by block (from several threads at once).
class PairsBelow {
public:
    PairsBelow(std::size_t count, float threshold) : count_(count), threshold_(threshold) {}
    void add(const MeasureBlock& block);
    // The pairs found so far, and pairs found elsewhere (another process's share).
    const std::vector<std::pair<std::size_t, std::size_t>>& pairs() const { return pairs_; }
    void addPairs(const std::vector<std::pair<std::size_t, std::size_t>>& more);
    std::vector<DuplicateGroup> groups(const std::function<float(std::size_t, std::size_t)>& distance) const;

private:
    std::size_t count_;
    float threshold_;
    std::vector<std::pair<std::size_t, std::size_t>> pairs_;
    std::mutex mutex_;
};
