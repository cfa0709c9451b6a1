#include "similarity/histogram_fingerprint.h"

#include <algorithm>
#include <cmath>

HistogramFingerPrint::HistogramFingerPrint(std::shared_ptr<PairEnvironment> environment)
    : environment_(std::move(environment)) {}

int HistogramFingerPrint::binCount() const {
    // A non-positive width has no bins: empty histograms rather than a division by zero.
    if (!(binWidth_ > 0)) return 0;
    const double bins = std::floor(double(environment_->cutoffRadius()) / double(binWidth_));
    return bins > 0 ? static_cast<int>(bins) : 0;
}

void HistogramFingerPrint::linearBins(std::vector<double>& counts, std::vector<double>& weighted) const {
    const int nb = binCount();
    counts.assign(static_cast<std::size_t>(nb), 0.0);
    weighted.assign(static_cast<std::size_t>(nb), 0.0);
    const double w = binWidth_;
    for (const AtomPair& pair : environment_->pairs()) {
        if (!std::isfinite(pair.distance)) continue;
        // Shared between the two nearest bin centres (i + 1/2)·w, each taking
        // the more the closer it is.
        const double t = pair.distance / w - 0.5;
        const double lower = std::floor(t);
        const double upperShare = t - lower;
        const long i = static_cast<long>(lower);
        if (i >= 0 && i < nb) {
            counts[i] += (1 - upperShare) * pair.count;
            weighted[i] += (1 - upperShare) * pair.weight;
        }
        if (i + 1 >= 0 && i + 1 < nb) {
            counts[i + 1] += upperShare * pair.count;
            weighted[i + 1] += upperShare * pair.weight;
        }
    }
}

double HistogramFingerPrint::reachFor(int cutoffRadius, float binWidth) {
    // The last bin's share reaches half a bin beyond its upper edge.
    const double w = binWidth;
    if (!(w > 0)) return cutoffRadius;
    const double bins = std::floor(double(cutoffRadius) / w);
    return std::max(double(cutoffRadius), (bins + 0.5) * w) + 1e-3;
}

void HistogramFingerPrint::computeHistograms() {
    environment_->buildEnvironment();
    std::vector<double> counts, weighted;
    linearBins(counts, weighted);
    counts_.assign(counts.begin(), counts.end());
    weighted_.assign(weighted.begin(), weighted.end());
}

void HistogramFingerPrint::computeCumulativeHistograms() {
    environment_->buildEnvironment();
    std::vector<double> counts, weighted;
    linearBins(counts, weighted);
    const std::size_t nb = counts.size();
    cumulativeCounts_.assign(nb, 0.0f);
    cumulativeWeighted_.assign(nb, 0.0f);
    // Bin i sums the plain bins below it; bin 0 counts none.
    double countSum = 0, weightSum = 0;
    for (std::size_t i = 1; i < nb; ++i) {
        countSum += counts[i - 1];
        weightSum += weighted[i - 1];
        cumulativeCounts_[i] = static_cast<float>(countSum);
        cumulativeWeighted_[i] = static_cast<float>(weightSum);
    }
}
