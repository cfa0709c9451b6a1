#include "geometry/pair_environment.h"

#include "geometry/geometry.h"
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
    if (!(total > 0)) return;
    double share = 0;
    auto add = [&](const AtomSite& c, const AtomSite& other) {
        const double d = distanceBetween(pointOf(c), pointOf(other));
        if (!(d < reach_) || d < atomCoincidenceTolerance) return;
        const double count = share * double(c.occupancy()) * double(other.occupancy());
        pairs_.push_back({d, static_cast<float>(count * double(c.mass()) * double(other.mass())),
                          static_cast<float>(count)});
    };
    for (std::size_t i = 0; i < centreAtoms_.size() && !stopRequested(); ++i) {
        share = double(centreAtoms_[i].multiplicity()) / total;
        for (std::size_t j = 0; j < centreAtoms_.size(); ++j)
            if (i != j) add(centreAtoms_[i], centreAtoms_[j]);
        for (const AtomSite& e : environmentAtoms_) add(centreAtoms_[i], e);
    }
}
