#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "similarity/gram_measure.h"
#include "similarity/similarity_matrix.h"

// One structure's neighbour: its position in the list and the dissimilarity.
struct Neighbour {
    std::size_t index;
    float distance;
};

// For every structure its K nearest others, nearest first; equal distances in
// index order; NaN entries are nobody's neighbours. Fed block by block (from
// several threads at once) or from a whole matrix; the answer does not depend
// on the order of the blocks.
class NeighbourLists {
public:
    NeighbourLists(std::size_t count, std::size_t k);
    void add(const MeasureBlock& block);
    // Takes in lists made from other blocks (another process's share).
    void merge(const std::vector<std::vector<Neighbour>>& other);
    const std::vector<std::vector<Neighbour>>& lists() const { return lists_; }

private:
    void offer(std::size_t row, Neighbour candidate);

    std::size_t k_;
    std::vector<std::vector<Neighbour>> lists_;
    std::vector<float> farthest_;  // a full list's last distance, infinity before
    std::mutex mutex_;
};

std::vector<std::vector<Neighbour>> nearestNeighbours(const SimilarityMatrix& matrix, std::size_t k);
