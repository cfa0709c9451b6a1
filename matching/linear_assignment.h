#pragma once

#include <vector>

// The assignment of n rows to n columns with the least total cost (the
// Hungarian method with potentials, O(n^3)): result[row] = column. `cost` is
// row-major n x n and finite.
std::vector<int> minimumCostAssignment(const std::vector<double>& cost, int n);
