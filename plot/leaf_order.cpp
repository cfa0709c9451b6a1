#include "plot/leaf_order.h"

#include <functional>
#include <queue>

std::vector<int> dendrogramLeafOrder(const std::vector<MergePair>& merges, std::size_t count) {
    // The merges touching each index; placing an index makes them candidates.
    // A min-heap of candidates gives the lowest-numbered one at once, where
    // rescanning the merge list after every placement would cost n^2.
    std::vector<std::vector<std::size_t>> touching(count);
    for (std::size_t j = 1; j < merges.size(); ++j) {
        touching[static_cast<std::size_t>(merges[j].first)].push_back(j);
        touching[static_cast<std::size_t>(merges[j].second)].push_back(j);
    }
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> candidates;
    std::vector<unsigned char> placed(count, 0), used(merges.size(), 0);
    std::vector<int> order;
    order.reserve(count);
    const auto place = [&](int index) {
        order.push_back(index);
        placed[static_cast<std::size_t>(index)] = 1;
        for (std::size_t j : touching[static_cast<std::size_t>(index)])
            if (!used[j]) candidates.push(j);
    };
    if (!merges.empty() && count >= 2) {
        used[0] = 1;
        place(merges[0].first);
        place(merges[0].second);
    }
    std::size_t lowestUnplaced = 0;
    while (order.size() < count) {
        if (!candidates.empty()) {
            const std::size_t j = candidates.top();
            candidates.pop();
            if (used[j]) continue;
            used[j] = 1;
            // A forest: a merge never has both ends placed.
            place(placed[static_cast<std::size_t>(merges[j].first)] ? merges[j].second : merges[j].first);
            continue;
        }
        while (placed[lowestUnplaced]) ++lowestUnplaced;
        place(static_cast<int>(lowestUnplaced));
    }
    return order;
}
