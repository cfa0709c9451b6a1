#pragma once

#include <cstddef>
#include <vector>

#include "similarity/clustering.h"

// The rows of a dendrogram, top to bottom, as every picture of a clustering
// draws them (the cluster window, its saved diagram, the command line's
// diagram and both heat maps): the first merge's pair, then, again and again,
// the other index of the lowest-numbered unused merge (from the second on)
// that touches a placed row. Every cluster's rows come out contiguous. When
// no remaining merge touches the placed rows (a forest), the lowest unplaced
// index starts a new run. Merges must form a forest over 0..count-1.
std::vector<int> dendrogramLeafOrder(const std::vector<MergePair>& merges, std::size_t count);
