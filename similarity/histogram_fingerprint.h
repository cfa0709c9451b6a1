#pragma once

#include <memory>
#include <vector>

#include "geometry/pair_environment.h"

// Pair distances sorted into bins of equal width, counted and mass-weighted,
// plain and cumulative; per atom of the cell, each pair counting with its
// occupancies (AtomPair's `count` and `weight`). Bin i of the plain histograms
// is centred on (i + 1/2)·w: a pair shares itself between the two centres
// nearest its distance in proportion to its closeness (linear binning), so
// that a histogram changes continuously with the geometry and a distance on a
// bin edge counts half in each bin. Bin i of the cumulative ones sums the
// plain bins below i.
class HistogramFingerPrint {
public:
    explicit HistogramFingerPrint(std::shared_ptr<PairEnvironment> environment);

    void setBinWidth(float width) { binWidth_ = width; }
    float binWidth() const { return binWidth_; }

    void computeHistograms();
    void computeCumulativeHistograms();

    const std::vector<float>& counts() const { return counts_; }
    const std::vector<float>& weighted() const { return weighted_; }
    const std::vector<float>& cumulativeCounts() const { return cumulativeCounts_; }
    const std::vector<float>& cumulativeWeighted() const { return cumulativeWeighted_; }
    const PairEnvironment& environment() const { return *environment_; }

    // How far the pair list must reach for these bins: half a bin beyond the
    // last one's upper edge, where its share ends.
    static double reachFor(int cutoffRadius, float binWidth);

private:
    int binCount() const;
    void linearBins(std::vector<double>& counts, std::vector<double>& weighted) const;

    std::vector<float> counts_, weighted_, cumulativeCounts_, cumulativeWeighted_;
    float binWidth_ = 0.2f;
    std::shared_ptr<PairEnvironment> environment_;
};
