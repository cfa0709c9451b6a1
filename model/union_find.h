#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

// Disjoint sets of 0..n-1 (path halving); each set's root is its lowest
// member, so that groups come out the same whatever order they were joined in.
struct UnionFind {
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t(0)); }
    std::size_t find(std::size_t a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    }
    void join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    std::vector<std::size_t> parent;
};
