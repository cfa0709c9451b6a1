/*
 * Keeps, for each structure, a sorted list of at most k nearest others, fed by blocks of measured
 * distances. add and merge both hold the mutex and pass each candidate to offer, which inserts it
 * in order and trims the list to k. farthest_ lets most candidates be turned away before their
 * list is read. nearestNeighbours feeds a whole matrix as one block per row.
 */
#include "similarity/nearest_neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool nearer(const Neighbour& a, const Neighbour& b) {
    // Breaking ties by index makes the order total, so the final lists do not depend on the order
    // in which candidates arrive.
    return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
}

}  // namespace

NeighbourLists::NeighbourLists(std::size_t count, std::size_t k)
    : k_(k), lists_(count), farthest_(count, std::numeric_limits<float>::infinity()) {}

void NeighbourLists::offer(std::size_t row, Neighbour candidate) {
    // Most candidates are farther than a full list's last: told by one load
    // from a contiguous array, without touching the list.
    if (!(candidate.distance <= farthest_[row])) return;
    std::vector<Neighbour>& list = lists_[row];
    if (list.size() == k_ && !nearer(candidate, list.back())) return;
    list.insert(std::upper_bound(list.begin(), list.end(), candidate, nearer), candidate);
    if (list.size() > k_) list.pop_back();
    // Only a full list sets the bound. Until then farthest_ stays infinite, and every non-NaN
    // candidate reaches the list.
    if (list.size() == k_) farthest_[row] = list.back().distance;
}

void NeighbourLists::add(const MeasureBlock& block) {
    if (k_ == 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = block.rowBegin; i < block.rowEnd; ++i)
        for (std::size_t j = std::max(i + 1, block.columnBegin); j < block.columnEnd; ++j) {
            const float d = block.at(i, j);
            // NaN fails both tests and is never offered.
            if (d <= farthest_[i]) offer(i, {j, d});
            if (d <= farthest_[j]) offer(j, {i, d});
        }
}

void NeighbourLists::merge(const std::vector<std::vector<Neighbour>>& other) {
    if (k_ == 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t row = 0; row < other.size() && row < lists_.size(); ++row)
        for (const Neighbour& candidate : other[row]) offer(row, candidate);
}

std::vector<std::vector<Neighbour>> nearestNeighbours(const SimilarityMatrix& matrix, std::size_t k) {
    NeighbourLists lists(matrix.size(), k);
    const std::size_t n = matrix.size();
    std::vector<float> upper;
    for (std::size_t i = 0; i < n; ++i) {
        // Row i from its diagonal onwards becomes a one-row block over columns i to n, so each
        // pair enters once.
        upper.assign(matrix[i].begin() + static_cast<std::ptrdiff_t>(i), matrix[i].end());
        lists.add(MeasureBlock{i, i + 1, i, n, upper.data()});
    }
    return lists.lists();
}
