/*
 * Solves the square assignment problem one row at a time. A shortest-path search over the reduced
 * costs cost − u − v finds the cheapest way to seat the new row. The potentials u and v are then
 * adjusted so that edges already used keep zero reduced cost, and the path is flipped.
 */
#include "matching/linear_assignment.h"

#include <limits>

std::vector<int> minimumCostAssignment(const std::vector<double>& cost, int n) {
    // Rows and columns counted from 1; column 0 is the free start of each augmenting path.
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> u(static_cast<std::size_t>(n) + 1, 0), v(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> rowOf(static_cast<std::size_t>(n) + 1, 0), way(static_cast<std::size_t>(n) + 1, 0);
    for (int row = 1; row <= n; ++row) {
        // The new row sits on dummy column 0, where the search starts.
        rowOf[0] = row;
        int column = 0;
        std::vector<double> least(static_cast<std::size_t>(n) + 1, infinity);
        std::vector<char> used(static_cast<std::size_t>(n) + 1, 0);
        do {
            used[column] = 1;
            const int r = rowOf[column];
            double delta = infinity;
            int next = 0;
            for (int j = 1; j <= n; ++j) {
                if (used[j]) continue;
                const double reduced = cost[static_cast<std::size_t>(r - 1) * n + (j - 1)] - u[r] - v[j];
                if (reduced < least[j]) {
                    least[j] = reduced;
                    way[j] = column;
                }
                if (least[j] < delta) {
                    delta = least[j];
                    next = j;
                }
            }
            // Shifting u up and v down by delta over the search tree keeps its reduced costs at
            // zero while the nearest unreached column's least cost drops to zero.
            for (int j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[rowOf[j]] += delta;
                    v[j] -= delta;
                } else {
                    least[j] -= delta;
                }
            }
            column = next;
        } while (rowOf[column] != 0);
        // Walks `way` back to column 0, moving each row one column along the path.
        do {
            const int previous = way[column];
            rowOf[column] = rowOf[previous];
            column = previous;
        } while (column != 0);
    }
    // n = 0 gives an empty result.
    std::vector<int> assignment(static_cast<std::size_t>(n), -1);
    for (int j = 1; j <= n; ++j)
        if (rowOf[j] > 0) assignment[static_cast<std::size_t>(rowOf[j] - 1)] = j - 1;
    return assignment;
}
