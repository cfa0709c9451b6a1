/*
 * Decides whether two crystal structures are the same. Both become match cells, are compared by
 * reduced formula, and are reduced to primitive cells. The smaller primitive cell is laid over
 * every lattice mapping that fits the larger one with the right volume multiple. For each mapping,
 * each atom of the rarest species is tried as an origin, atoms are paired species by species by
 * least cost, and the mean displacement is removed. Distances are normalised by (V/N)^(1/3); the
 * smallest worst displacement decides, and the lowest RMS within tolerance is reported with its
 * pairing.
 */
#include "matching/structure_match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "matching/linear_assignment.h"
#include "matching/primitive_cell.h"
#include "model/cell_formula.h"

namespace {

// Positions within this many Å are one when looking for the primitive cell:
// enough for a copy with 0.1 Å of noise to reduce to its primitive cell (as
// matchers that allow 0.25 Å along each axis do), far below any distance
// between two atoms.
constexpr double primitiveTolerance = 0.35;

// Multiplies every component, so the volume scales by the factor cubed.
Lattice scaled(const Lattice& l, double factor) {
    Lattice out = l;
    for (Vector3& row : out)
        for (double& v : row) v *= factor;
    return out;
}

double wrapped(double f) { return f - std::floor(f); }

// Element counts reduced by their greatest common divisor, as text ("O2Si").
std::string reducedFormula(const MatchCell& cell, CrystalStructure& structure) {
    // cell.source indexes these atoms, so the symbols come from the structure's own list.
    const std::vector<AtomSite>& atoms = structure.getCellAtoms();
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < cell.species.size(); ++i)
        ++counts[elementSymbolOf(atoms[cell.source[i]])];
    int divisor = 0;
    // gcd(0, x) is x, so the divisor starts from the first count: Si 4 and O 8 give 4 and the text
    // "O2Si", symbols in map order and a count of 1 not written.
    for (const auto& [symbol, count] : counts) divisor = std::gcd(divisor, count);
    std::string text;
    for (const auto& [symbol, count] : counts)
        text += symbol + (count / divisor > 1 ? std::to_string(count / divisor) : std::string());
    return text;
}

// The fractional points of the smaller cell's lattice inside the matched cell
// (`multiple` of them): u · inverse(combination) for integer u, wrapped.
std::vector<Vector3> latticePointsInside(const IntegerMatrix& m, int multiple) {
    Lattice asReal{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) asReal[i][j] = m[i][j];
    // Its inverse maps integer vectors of the small lattice into fractions of the matched cell:
    // combination diag(2, 1, 1) with multiple 2 gives the points (0, 0, 0) and (0.5, 0, 0).
    const Lattice inverse = inverseOf(asReal);
    int reach = 0;
    for (const auto& row : m)
        for (int v : row) reach = std::max(reach, std::abs(v));
    std::vector<Vector3> points;
    // The loops stop as soon as `multiple` distinct points are found.
    for (int i = -reach; i <= reach && int(points.size()) < multiple; ++i)
        for (int j = -reach; j <= reach && int(points.size()) < multiple; ++j)
            for (int k = -reach; k <= reach && int(points.size()) < multiple; ++k) {
                Vector3 p = cartesianOf(inverse, {double(i), double(j), double(k)});
                // Rounding to 1e-9 first keeps a value like −1e-17 from wrapping to just below 1.
                for (double& c : p) c = wrapped(std::nearbyint(c * 1e9) / 1e9);
                const bool seen = std::any_of(points.begin(), points.end(), [&](const Vector3& q) {
                    double d = 0;
                    // Differences are compared modulo 1, so points a whole cell apart count once.
                    for (int c = 0; c < 3; ++c) d += std::fabs(p[c] - q[c] - std::nearbyint(p[c] - q[c]));
                    return d < 1e-6;
                });
                if (!seen) points.push_back(p);
            }
    return points;
}

// The Cartesian vector from p to q to the nearest image by rounding each
// fractional difference: exact for a reduced cell when the atoms are near,
// which is all the assignment needs.
Vector3 roundedVector(const Lattice& lattice, const Vector3& p, const Vector3& q) {
    return cartesianOf(lattice, {q[0] - p[0] - std::nearbyint(q[0] - p[0]), q[1] - p[1] - std::nearbyint(q[1] - p[1]),
                                 q[2] - p[2] - std::nearbyint(q[2] - p[2])});
}

// The shortest Cartesian vector from p to q across cell faces (the rounded
// image and its 26 neighbours), in `lattice`.
Vector3 shortestVector(const Lattice& lattice, const Vector3& p, const Vector3& q) {
    Vector3 d{};
    for (int k = 0; k < 3; ++k) d[k] = q[k] - p[k] - std::nearbyint(q[k] - p[k]);
    Vector3 best{};
    double bestLength = INFINITY;
    // All 27 images around the rounded difference, compared by squared length.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                const Vector3 c = cartesianOf(lattice, {d[0] + i, d[1] + j, d[2] + k});
                const double length = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
                if (length < bestLength) {
                    bestLength = length;
                    best = c;
                }
            }
    return best;
}

struct Overlay {
    // Infinity marks no overlay yet: any real overlay beats it, and a value still infinite
    // afterwards means none was found.
    double largest = INFINITY, rms = INFINITY;  // normalised
    std::vector<int> partner;                   // larger-cell atom of each supercell atom
    std::vector<double> distances;              // normalised
    std::vector<std::size_t> smallAtom;         // the small cell's atom of each supercell atom
    double lengthScale = 0;                     // (V/N)^(1/3) of the averaged cell, Å
    IntegerMatrix transformation{};
    Vector3 shift{};
};

}  // namespace

MatchResult matchStructures(CrystalStructure& a, CrystalStructure& b, const MatchOptions& options) {
    MatchResult result;
    std::string problem;
    const MatchCell cellA = matchCellOf(a, options.includeHydrogens, problem);
    if (!problem.empty()) {
        result.problem = "A: " + problem;
        return result;
    }
    // problem is still empty here, because the first call returned on failure.
    const MatchCell cellB = matchCellOf(b, options.includeHydrogens, problem);
    if (!problem.empty()) {
        result.problem = "B: " + problem;
        return result;
    }
    // The cells' formulas reduced are the primitive cells' too: checked first, as the cheapest "different".
    const std::string formulaA = reducedFormula(cellA, a), formulaB = reducedFormula(cellB, b);
    // A mismatch goes to reason as a verdict of different, while problem is kept for pairs that
    // cannot be judged.
    if (formulaA != formulaB) {
        result.reason = "different compositions: " + formulaA + " and " + formulaB;
        return result;
    }
    const MatchCell primitiveA = primitiveReducedCell(cellA, primitiveTolerance);
    const MatchCell primitiveB = primitiveReducedCell(cellB, primitiveTolerance);
    result.primitiveAtomsA = primitiveA.frac.size();
    result.primitiveAtomsB = primitiveB.frac.size();
    // Ties pick A.
    result.smallerIsA = primitiveA.frac.size() <= primitiveB.frac.size();
    const MatchCell& small = result.smallerIsA ? primitiveA : primitiveB;
    const MatchCell& large = result.smallerIsA ? primitiveB : primitiveA;
    const std::size_t n = large.frac.size();
    // Primitive cells of 4 and 6 atoms allow no supercell relation, while 4 and 12 give multiple
    // 3.
    if (n % small.frac.size() != 0) {
        result.reason = "primitive cells of " + std::to_string(small.frac.size()) + " and " + std::to_string(n) +
                        " atoms: no supercell relation";
        return result;
    }
    const int multiple = static_cast<int>(n / small.frac.size());
    result.supercell = multiple;
    if (multiple > options.largestSupercell) {
        result.problem = "a match would need a supercell of " + std::to_string(multiple) +
                         " primitive cells, more than the " + std::to_string(options.largestSupercell) + " allowed";
        return result;
    }
    double ratio = 1;
    if (options.scale)
        ratio = std::pow(volumeOf(large.lattice) / (volumeOf(small.lattice) * multiple), 1.0 / 6.0);
    const Lattice smallLattice = scaled(small.lattice, std::fabs(ratio));
    const Lattice largeLattice = scaled(large.lattice, 1 / std::fabs(ratio));

    // Origin shifts put the large cell's first atom of its rarest species on each such atom of the small one.
    const auto [rarest, anchor] = rarestSpecies(large.species);
    std::map<int, int> counts;
    // Iterated in ascending element number for the species-by-species assignment.
    for (int s : large.species) ++counts[s];

    Overlay bestLargest, bestRms;
    for (const LatticeMapping& mapping : latticeMappings(smallLattice, largeLattice, options.lengthTolerance,
                                                         options.angleTolerance, multiple)) {
        // The small cell's atoms in the matched cell, repeated over its lattice points.
        const Lattice inverse = inverseOf(mapping.vectors);
        std::vector<Vector3> supercell;
        std::vector<int> species;
        std::vector<std::size_t> origin;
        const std::vector<Vector3> points = latticePointsInside(mapping.combination, multiple);
        // A mapping that yields fewer than `multiple` points is skipped.
        if (int(points.size()) != multiple) continue;
        for (std::size_t i = 0; i < small.frac.size(); ++i) {
            // Each small-cell atom goes from small fractions to Cartesian to fractions of the
            // mapped cell, then is repeated at each lattice point, giving small.frac.size() ·
            // multiple = n atoms.
            const Vector3 f = fractionalOf(inverse, cartesianOf(smallLattice, small.frac[i]));
            for (const Vector3& p : points) {
                supercell.push_back({wrapped(f[0] + p[0]), wrapped(f[1] + p[1]), wrapped(f[2] + p[2])});
                species.push_back(small.species[i]);
                origin.push_back(i);
            }
        }
        const std::array<double, 6> mp = parametersOf(mapping.vectors), tp = parametersOf(largeLattice);
        // Distances are measured in the mean of the mapped cell's and the large cell's parameters,
        // so a small difference between the two cells is split between them.
        const Lattice average = latticeOf((mp[0] + tp[0]) / 2, (mp[1] + tp[1]) / 2, (mp[2] + tp[2]) / 2,
                                          (mp[3] + tp[3]) / 2, (mp[4] + tp[4]) / 2, (mp[5] + tp[5]) / 2);
        // normalisation = (N / V)^(1/3): 8 atoms in 160 Å³ give V/N = 20 Å³, (V/N)^(1/3) ≈ 2.71 Å
        // and normalisation ≈ 0.368.
        const double normalisation = std::cbrt(double(n) / std::fabs(volumeOf(average)));
        // With the numbers above and a site tolerance of 0.3, the reach is 2 · 0.3 · 2.71 ≈ 1.63
        // Å.
        const double reach = 2 * options.siteTolerance / normalisation;  // Å, before the mean shift is taken out
        for (std::size_t s = 0; s < supercell.size(); ++s) {
            // Each supercell atom of the large cell's rarest species is tried as the place the
            // anchor atom lands, which keeps the number of tries low.
            if (species[s] != rarest) continue;
            Vector3 t{};
            for (int k = 0; k < 3; ++k) t[k] = supercell[s][k] - large.frac[anchor][k];
            std::vector<Vector3> moved(n);
            // Moved positions stay unwrapped; the rounded and shortest vectors take out whole
            // cells.
            for (std::size_t j = 0; j < n; ++j)
                for (int k = 0; k < 3; ++k) moved[j][k] = large.frac[j][k] + t[k];
            // A quick look first: every atom of the large cell needs one of its species nearby.
            bool plausible = true;
            for (std::size_t j = 0; j < n && plausible; ++j) {
                plausible = false;
                // Stops at the first same-species atom within reach; a large atom with none
                // rejects the shift before the costlier assignment.
                for (std::size_t i = 0; i < n && !plausible; ++i) {
                    if (species[i] != large.species[j]) continue;
                    const Vector3 v = roundedVector(average, supercell[i], moved[j]);
                    plausible = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < reach * reach;
                }
            }
            if (!plausible) continue;
            // Species by species, the assignment with the least summed squared distance.
            std::vector<int> partner(n, -1);
            std::vector<Vector3> vectors(n);
            for (const auto& [kind, count] : counts) {
                std::vector<std::size_t> rows, columns;
                for (std::size_t i = 0; i < n; ++i)
                    if (species[i] == kind) rows.push_back(i);
                for (std::size_t j = 0; j < n; ++j)
                    if (large.species[j] == kind) columns.push_back(j);
                // Unequal counts of a species between the two sets rule out a one-to-one pairing,
                // so the shift is dropped.
                if (rows.size() != columns.size()) {
                    plausible = false;
                    break;
                }
                const int m = static_cast<int>(rows.size());
                // m × m row-major: row r is a supercell atom, column c a large-cell atom, cost the
                // squared rounded distance.
                std::vector<double> cost(static_cast<std::size_t>(m) * m);
                for (int r = 0; r < m; ++r)
                    for (int c = 0; c < m; ++c) {
                        const Vector3 v = roundedVector(average, supercell[rows[r]], moved[columns[c]]);
                        cost[std::size_t(r) * m + c] = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                    }
                const std::vector<int> assigned = minimumCostAssignment(cost, m);
                for (int r = 0; r < m; ++r) {
                    partner[rows[r]] = static_cast<int>(columns[assigned[r]]);
                    // The kept displacement is the shortest of 27 images, which may be shorter
                    // than the rounded one the cost used.
                    vectors[rows[r]] = shortestVector(average, supercell[rows[r]], moved[columns[assigned[r]]]);
                }
            }
            if (!plausible) continue;
            // The mean displacement is a shift of the origin, not a difference.
            Vector3 mean{};
            for (const Vector3& v : vectors)
                for (int k = 0; k < 3; ++k) mean[k] += v[k] / double(n);
            Overlay overlay;
            overlay.partner = partner;
            double squares = 0, largest = 0;
            for (const Vector3& v : vectors) {
                // Each distance is taken after the mean is removed and multiplied by
                // normalisation, so it is in units of (V/N)^(1/3).
                const double d =
                    std::sqrt((v[0] - mean[0]) * (v[0] - mean[0]) + (v[1] - mean[1]) * (v[1] - mean[1]) +
                              (v[2] - mean[2]) * (v[2] - mean[2])) * normalisation;
                overlay.distances.push_back(d);
                squares += d * d;
                largest = std::max(largest, d);
            }
            overlay.largest = largest;
            overlay.rms = std::sqrt(squares / double(n));
            overlay.transformation = mapping.combination;
            overlay.smallAtom = origin;
            // (V/N)^(1/3) in Å, to turn normalised values back into Å.
            overlay.lengthScale = 1 / normalisation;
            const Vector3 meanFraction = fractionalOf(inverseOf(average), mean);
            // The origin shift in fractions, wrapped to [−0.5, 0.5): −t − mean = 0.7 becomes −0.3.
            for (int k = 0; k < 3; ++k) overlay.shift[k] = wrapped(-t[k] - meanFraction[k] + 0.5) - 0.5;
            // bestLargest keeps the lowest worst-atom distance over all overlays; bestRms keeps
            // the lowest RMS among those already within the site tolerance.
            if (overlay.largest < bestLargest.largest) bestLargest = overlay;
            if (overlay.largest < options.siteTolerance && overlay.rms < bestRms.rms) bestRms = overlay;
        }
    }
    const bool same = bestLargest.largest < options.siteTolerance;
    // When same is true, some overlay passed the tolerance test, so bestRms holds a finite
    // overlay.
    const Overlay& chosen = same ? bestRms : bestLargest;
    result.same = same;
    // Infinite only when no shift passed the plausibility and species checks for any mapping.
    if (!std::isfinite(chosen.largest)) {
        char text[160];
        // snprintf cuts the text to fit the 160 bytes.
        std::snprintf(text, sizeof text,
                      "no overlay brings every atom within twice the site tolerance of one of its species (cell "
                      "lengths within %g, angles within %g degrees tried)",
                      options.lengthTolerance, options.angleTolerance);
        result.reason = text;
        return result;
    }
    result.rmsNormalised = chosen.rms;
    result.largestNormalised = chosen.largest;
    result.lengthScale = chosen.lengthScale;
    result.rms = chosen.rms * chosen.lengthScale;
    result.largest = chosen.largest * chosen.lengthScale;
    result.transformation = chosen.transformation;
    result.shift = chosen.shift;
    if (!same) {
        char text[160];
        std::snprintf(text, sizeof text, "an atom moves %.3g A (%.3g of (V/N)^(1/3)), more than the site tolerance %g",
                      result.largest, chosen.largest, options.siteTolerance);
        result.reason = text;
    }
    const std::vector<AtomSite>& atomsA = a.getCellAtoms();
    const std::vector<AtomSite>& atomsB = b.getCellAtoms();
    // One pairing per supercell atom: its small-cell atom and its partner large-cell atom, each
    // mapped back through source to the original cell atoms and given to A or B by which structure
    // had the smaller primitive cell.
    for (std::size_t i = 0; i < chosen.partner.size(); ++i) {
        const std::size_t smallSource = small.source[chosen.smallAtom[i]];
        const std::size_t largeSource = large.source[static_cast<std::size_t>(chosen.partner[i])];
        AtomPairing pairing;
        pairing.atomA = result.smallerIsA ? smallSource : largeSource;
        pairing.atomB = result.smallerIsA ? largeSource : smallSource;
        pairing.labelA = atomsA[pairing.atomA].label();
        pairing.labelB = atomsB[pairing.atomB].label();
        // In Å, after the mean shift is removed.
        pairing.displacement = chosen.distances[i] * chosen.lengthScale;
        result.mapping.push_back(pairing);
    }
    // With a supercell multiple above 1, an atom of the smaller cell appears once per lattice
    // point, so atomA or atomB repeats; the sort orders by A's atom, then B's.
    std::sort(result.mapping.begin(), result.mapping.end(), [](const AtomPairing& x, const AtomPairing& y) {
        return x.atomA != y.atomA ? x.atomA < y.atomA : x.atomB < y.atomB;
    });
    return result;
}
