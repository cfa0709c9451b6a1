/*
 * Enumerates the triangles of atoms around each centre atom for TriangleEnvironment.
 * collectTrianglesPlain pairs all other atoms, while collectTriangles first narrows each centre's
 * partners to those within about half the perimeter limit, with environment atoms found through a
 * NeighbourGrid; triangleBound counts those same partners to bound the record count.
 * computeDistAngleField checks that bound against the memory budget before collecting and logs
 * time and counts either way. The loops end early once a stop is requested on the calling thread.
 */
#include "similarity/triangle_environment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "geometry/work_budget.h"
#include "io/run_log.h"
#include "geometry/neighbour_grid.h"
#include "similarity/stop_request.h"

namespace {

// Every triangle of the centre with two of `others`, each weighted by the
// centre's share of the cell, `share` = multiplicity / N.
void addTrianglesOfPairs(const AtomSite& centre, double share, const std::vector<const AtomSite*>& others, float limit,
                         std::vector<TriangleRecord>& out) {
    // Each pair j < k is tried once: n partners give n(n-1)/2 calls, e.g. 50 partners give 1225.
    for (std::size_t j = 0; j < others.size(); ++j) {
        // A crowded centre alone can take seconds: the user's stop is looked at inside it too.
        if (j % 256 == 255 && stopRequested()) return;
        for (std::size_t k = j + 1; k < others.size(); ++k)
            if (std::optional<TriangleRecord> t = triangleRecord(centre, *others[j], *others[k], limit)) {
                // The triangle's own weight is scaled by the centre's share, e.g. weight 30 with
                // share 0.25 becomes 7.5.
                t->weight = static_cast<float>(double(t->weight) * share);
                out.push_back(*t);
            }
    }
}

// E.g. multiplicity 2 of a total 8 gives 0.25; both callers have already checked that the total is
// positive.
double shareOf(const AtomSite& centre, double total) { return double(centre.multiplicity()) / total; }

// Half the perimeter limit and a little more: a side computed in double
// precision from float coordinates may exceed its exact length by far less.
double neighbourRadius(float limit) { return 0.5 * double(limit) * (1 + 1e-9) + 1e-3; }

// Compares squared distance with squared radius, so no square root is taken; a point exactly at
// the radius counts as within.
bool within(const AtomSite& a, const AtomSite& b, double radius) {
    const double dx = double(a.x()) - b.x(), dy = double(a.y()) - b.y(), dz = double(a.z()) - b.z();
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

}  // namespace

// No distance filter: every other centre, then every environment atom, is a partner, so the work
// grows with the square of all atoms.
std::vector<TriangleRecord> collectTrianglesPlain(const std::vector<AtomSite>& centres,
                                                  const std::vector<AtomSite>& environment, float limit) {
    std::vector<TriangleRecord> records;
    std::vector<const AtomSite*> others;
    const double total = AtomEnvironment::centreWeightTotal(centres);
    if (!(total > 0)) return records;  // no atom of the cell to average over
    for (std::size_t i = 0; i < centres.size(); ++i) {
        others.clear();
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (c != i) others.push_back(&centres[c]);
        for (const AtomSite& e : environment) others.push_back(&e);
        addTrianglesOfPairs(centres[i], shareOf(centres[i], total), others, limit, records);
    }
    return records;
}

// A centre with 5 near atoms adds 5·4/2 = 10. Each record collectTriangles keeps comes from such a
// pair, so the sum bounds the record count.
double triangleBound(const std::vector<AtomSite>& centres, const std::vector<AtomSite>& environment, float limit) {
    if (!(limit > 0)) return 0;
    const double radius = neighbourRadius(limit);
    const NeighbourGrid grid(environment, radius);
    std::vector<std::size_t> found;
    double bound = 0;
    // On a stop request the loop ends and the sum so far is returned.
    for (std::size_t i = 0; i < centres.size() && !stopRequested(); ++i) {
        double near = 0;
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (c != i && within(centres[i], centres[c], radius)) ++near;
        found.clear();
        grid.collect(pointOf(centres[i]), radius, found);
        near += double(found.size());
        bound += near * (near - 1) / 2;
    }
    return bound;
}

std::vector<TriangleRecord> collectTriangles(const std::vector<AtomSite>& centres,
                                             const std::vector<AtomSite>& environment, float limit) {
    std::vector<TriangleRecord> records;
    // A NaN or non-positive limit keeps no triangle.
    if (!(limit > 0)) return records;
    const double radius = neighbourRadius(limit);
    const double total = AtomEnvironment::centreWeightTotal(centres);
    if (!(total > 0)) return records;  // no atom of the cell to average over
    // Only environment atoms go into the grid; centres are tested against each other directly
    // below.
    const NeighbourGrid grid(environment, radius);
    std::vector<const AtomSite*> near;
    std::vector<std::size_t> found;
    // Partners are the near centres in list order, then the near environment atoms, the same
    // relative order collectTrianglesPlain uses, so the records come out alike.
    for (std::size_t i = 0; i < centres.size() && !stopRequested(); ++i) {
        near.clear();
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (c != i && within(centres[i], centres[c], radius)) near.push_back(&centres[c]);
        found.clear();
        grid.collect(pointOf(centres[i]), radius, found);
        // Back into list order, which decides the order of the records.
        std::sort(found.begin(), found.end());
        for (std::size_t e : found) near.push_back(&environment[e]);
        addTrianglesOfPairs(centres[i], shareOf(centres[i], total), near, limit, records);
    }
    return records;
}

// E.g. cutoff 8 gives L = 13, so the base receives a reach of at least ≈ 6.501 Å.
TriangleEnvironment::TriangleEnvironment(const CrystalStructure& structure, int cutoffRadius, bool includeHydrogens,
                                         double reach)
    : AtomEnvironment(structure, cutoffRadius, includeHydrogens,
                      std::max(reach, neighbourRadius(trianglePerimeterLimit(cutoffRadius)))),
      limit_(trianglePerimeterLimit(cutoffRadius)) {}

// Here the base receives `reach` unraised; reach_ is raised afterwards to the neighbour radius of
// perimeterLimit.
TriangleEnvironment::TriangleEnvironment(const CrystalStructure& structure, int cutoffRadius, bool includeHydrogens,
                                         double reach, float perimeterLimit)
    : AtomEnvironment(structure, cutoffRadius, includeHydrogens, reach), limit_(perimeterLimit) {
    reach_ = std::max(reach, neighbourRadius(perimeterLimit));
}

// computeDistAngleField reads centreAtoms_ and environmentAtoms_, so it runs last.
void TriangleEnvironment::buildEnvironment() {
    // A refused or empty field leaves triangles_ empty, so a later call builds everything again.
    if (!triangles_.empty()) return;
    computeCellRange();
    collectEnvironmentAtoms();
    computeDistAngleField();
}

void TriangleEnvironment::computeDistAngleField() {
    if (!triangles_.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    // Refused before the list is built when it might not fit.
    const double bound = triangleBound(centreAtoms_, environmentAtoms_, perimeterLimit());
    // E.g. a bound of 1e8 with 12-byte records (three floats) is 1.2 GB; over budget, problem_ is
    // set and triangles_ stays empty.
    const double bytes = bound * sizeof(TriangleRecord), budget = structureBudgetBytes();
    if (bytes > budget) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "up to %.3g triangles of atoms within %.1f \xc3\x85 of the asymmetric unit (%s), more than the %s "
                      "one structure may use: %s",
                      bound, neighbourRadius(perimeterLimit()), byteAmount(bytes).c_str(), byteAmount(budget).c_str(),
                      crowdingAdvice().c_str());
        problem_ = text;
    } else {
        triangles_ = collectTriangles(centreAtoms_, environmentAtoms_, perimeterLimit());
    }
    const long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    char line[160];
    std::snprintf(line, sizeof line, "computeDistAngleField() time is: %ldms\n Atoms in: %d, out: %d, res size: %d\n",
                  elapsed, static_cast<int>(centreAtoms_.size()), static_cast<int>(environmentAtoms_.size()),
                  static_cast<int>(triangles_.size()));
    // Written for a refused field too, then with a result size of 0.
    appendToLog(line);
}
