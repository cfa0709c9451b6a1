#include "geometry/pair_environment.h"

#include <algorithm>

#include "geometry/geometry.h"
#include "geometry/neighbour_grid.h"
#include "geometry/work_budget.h"
#include "similarity/stop_request.h"

PairEnvironment::PairEnvironment(const CrystalStructure& structure, int cutoffRadius, bool includeHydrogens,
                                 double reach)
    : AtomEnvironment(structure, cutoffRadius, includeHydrogens, reach) {
    buildEnvironment();
}

void PairEnvironment::buildEnvironment() {
    if (!pairs_.empty()) return;
    computeCellRange();
    collectEnvironmentAtoms();
    computePairs();
}

void PairEnvironment::computePairs() {
    const double total = centreWeightTotal();
    if (!(total > 0) || !problem_.empty()) return;
    // Only atoms within reach of a centre can pair with it: grids find them
    // without scanning every atom for every centre. The hits are put back into
    // list order, so that the pairs (and the sums over them) come in the same
    // order as a scan would give them.
    const NeighbourGrid centreGrid(centreAtoms_, reach_), environmentGrid(environmentAtoms_, reach_);
    std::vector<std::size_t> nearCentres, nearEnvironment;
    const auto collect = [&](std::size_t i) {
        const CartesianPoint p = pointOf(centreAtoms_[i]);
        nearCentres.clear();
        nearEnvironment.clear();
        centreGrid.collect(p, reach_, nearCentres);
        environmentGrid.collect(p, reach_, nearEnvironment);
    };
    // First only counted, so that a list too large is refused before it is
    // built: the atoms of the grid cells looked at bound it cheaply; only when
    // that bound is too large are the pairs counted one by one.
    const double budget = structureBudgetBytes();
    double candidates = 0;
    for (std::size_t i = 0; i < centreAtoms_.size(); ++i) {
        const CartesianPoint p = pointOf(centreAtoms_[i]);
        candidates += double(centreGrid.candidates(p, reach_) + environmentGrid.candidates(p, reach_));
    }
    if (candidates * sizeof(AtomPair) > budget) {
        candidates = 0;
        for (std::size_t i = 0; i < centreAtoms_.size() && !stopRequested(); ++i) {
            collect(i);
            candidates += double(nearCentres.size() + nearEnvironment.size());
        }
    }
    const double bytes = candidates * sizeof(AtomPair);
    if (bytes > budget) {
        problem_ = "about " + std::to_string(static_cast<long long>(candidates)) + " atom pairs within " +
                   std::to_string(static_cast<int>(reach_)) + " \xc3\x85 (" + byteAmount(bytes) + "), more than the " +
                   byteAmount(budget) + " one structure may use: " + crowdingAdvice();
        return;
    }
    double share = 0;
    auto add = [&](const AtomSite& c, const AtomSite& other) {
        const double d = distanceBetween(pointOf(c), pointOf(other));
        if (!(d < reach_) || d < atomCoincidenceTolerance) return;
        const double count = share * double(c.occupancy()) * double(other.occupancy());
        pairs_.push_back({d, static_cast<float>(count * double(c.mass()) * double(other.mass())),
                          static_cast<float>(count)});
    };
    for (std::size_t i = 0; i < centreAtoms_.size() && !stopRequested(); ++i) {
        collect(i);
        std::sort(nearCentres.begin(), nearCentres.end());
        std::sort(nearEnvironment.begin(), nearEnvironment.end());
        share = double(centreAtoms_[i].multiplicity()) / total;
        for (std::size_t j : nearCentres)
            if (i != j) add(centreAtoms_[i], centreAtoms_[j]);
        for (std::size_t e : nearEnvironment) add(centreAtoms_[i], environmentAtoms_[e]);
    }
}
