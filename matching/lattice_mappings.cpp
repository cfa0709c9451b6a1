/*
 * Finds cells of the source lattice whose edges resemble the target cell's. Lattice points of
 * source up to the longest target length are enumerated and binned by which target edge length
 * each fits. Triples from the three bins are then filtered by the angles gamma, alpha and beta and
 * by the size of their integer determinant. Results come out in loop order, so the output is fixed
 * for given inputs.
 */
#include "matching/lattice_mappings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double degrees = 180.0 / 3.14159265358979323846;

struct Candidate {
    Vector3 cartesian;
    std::array<int, 3> combination;
    double length;
};

double dot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Rounding can push the cosine just past ±1, where acos would return NaN.
double angle(const Candidate& u, const Candidate& v) {
    double c = dot(u.cartesian, v.cartesian) / (u.length * v.length);
    c = std::max(-1.0, std::min(1.0, c));
    return std::acos(c) * degrees;
}

int determinant(const IntegerMatrix& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

std::vector<LatticeMapping> latticeMappings(const Lattice& source, const Lattice& target, double ltol,
                                            double angleTolerance, int multiple, std::size_t limit) {
    const std::array<double, 6> wanted = parametersOf(target);
    // The largest target length, stretched by the tolerance, bounds every vector worth
    // enumerating.
    const double longest = std::max({wanted[0], wanted[1], wanted[2]}) * (1 + ltol);
    // Lattice points within the longest length: along each axis as many cells
    // as the planes across it allow.
    const Lattice inverse = inverseOf(source);
    std::array<int, 3> reach{};
    for (int k = 0; k < 3; ++k) {
        // The length of inverse column k is the reciprocal of the spacing between planes of
        // constant fractional coordinate k, so a vector of length L changes that coordinate by at
        // most L / spacing; a cubic cell of 5 Å with longest 5.5 Å gives reach ceil(1.1) = 2.
        const double spacing = 1 / std::sqrt(inverse[0][k] * inverse[0][k] + inverse[1][k] * inverse[1][k] +
                                             inverse[2][k] * inverse[2][k]);
        reach[k] = static_cast<int>(std::ceil(longest / spacing));
        if (reach[k] > 64) return {};  // a cell far too skewed or far too small to search
    }
    std::array<std::vector<Candidate>, 3> byLength;
    for (int i = -reach[0]; i <= reach[0]; ++i)
        for (int j = -reach[1]; j <= reach[1]; ++j)
            for (int k = -reach[2]; k <= reach[2]; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                Candidate c{cartesianOf(source, {double(i), double(j), double(k)}), {i, j, k}, 0};
                c.length = std::sqrt(dot(c.cartesian, c.cartesian));
                for (int axis = 0; axis < 3; ++axis) {
                    const double ratio = c.length / wanted[axis];
                    // Strict bounds; one point may land in several bins, as in a cubic cell where
                    // all three target lengths are equal.
                    if (ratio < 1 + ltol && ratio > 1 / (1 + ltol)) byLength[axis].push_back(c);
                }
            }
    std::vector<LatticeMapping> mappings;
    for (const Candidate& a : byLength[0])
        for (const Candidate& b : byLength[1]) {
            // wanted[5] is gamma, the angle between a and b, checked before the third loop to
            // prune it.
            if (std::fabs(angle(a, b) - wanted[5]) >= angleTolerance) continue;
            for (const Candidate& c : byLength[2]) {
                if (std::fabs(angle(b, c) - wanted[3]) >= angleTolerance ||
                    std::fabs(angle(a, c) - wanted[4]) >= angleTolerance)
                    continue;
                const IntegerMatrix m{a.combination, b.combination, c.combination};
                // A zero determinant means coplanar vectors; otherwise |det| is the new cell's
                // volume in source cells, and both signs pass.
                if (std::abs(determinant(m)) != multiple) continue;
                mappings.push_back(LatticeMapping{{a.cartesian, b.cartesian, c.cartesian}, m});
                if (limit && mappings.size() >= limit) return mappings;
            }
        }
    return mappings;
}
