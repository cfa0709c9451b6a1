#include "similarity/histogram_fingerprint.h"

#include <cmath>

HistogramFingerPrint::HistogramFingerPrint(std::unique_ptr<PairEnvironment> environment)
    : environment_(std::move(environment)) {}

int HistogramFingerPrint::binCount() const {
    // A non-positive width has no bins: empty histograms rather than a division by zero.
    if (!(binWidth_ > 0)) return 0;
    const double bins = std::floor(double(environment_->cutoffRadius()) / double(binWidth_));
    return bins > 0 ? static_cast<int>(bins) : 0;
}

long HistogramFingerPrint::binOf(double distance) const {
    const double w = binWidth_, d = distance;
    long i = static_cast<long>(std::floor(d / w));
    while (i > 0 && double(i) * w > d) --i;
    while (double(i + 1) * w <= d) ++i;
    return i;
}

void HistogramFingerPrint::computeHistograms() {
    environment_->buildEnvironment();
    const int nb = binCount();
    counts_.assign(nb, 0.0f);
    weighted_.assign(nb, 0.0f);
    if (nb == 0) return;
    std::vector<double> counts(static_cast<std::size_t>(nb), 0.0), weighted(static_cast<std::size_t>(nb), 0.0);
    for (const AtomPair& pair : environment_->pairs()) {
        if (!std::isfinite(pair.distance)) continue;
        const long i = binOf(pair.distance);
        if (i < 0 || i >= nb) continue;
        counts[i] += pair.count;
        weighted[i] += pair.weight;
    }
    counts_.assign(counts.begin(), counts.end());
    weighted_.assign(weighted.begin(), weighted.end());
}

void HistogramFingerPrint::computeCumulativeHistograms() {
    environment_->buildEnvironment();
    const int nb = binCount();
    cumulativeCounts_.assign(nb, 0.0f);
    cumulativeWeighted_.assign(nb, 0.0f);
    if (nb == 0) return;
    // Per bin first, then summed up: bin i counts the pairs with i·w > d, that
    // is those whose plain bin lies below i; bin 0 counts none.
    std::vector<double> counts(static_cast<std::size_t>(nb) + 1, 0.0), weighted(static_cast<std::size_t>(nb) + 1, 0.0);
    for (const AtomPair& pair : environment_->pairs()) {
        if (!std::isfinite(pair.distance)) continue;
        const long i = binOf(pair.distance);
        if (i < 0 || i >= nb) continue;
        counts[i + 1] += pair.count;
        weighted[i + 1] += pair.weight;
    }
    double countSum = 0, weightSum = 0;
    for (int i = 1; i < nb; ++i) {
        countSum += counts[i];
        weightSum += weighted[i];
        cumulativeCounts_[i] = static_cast<float>(countSum);
        cumulativeWeighted_[i] = static_cast<float>(weightSum);
    }
}
