#pragma once

#include <vector>

// Adds weight·exp(−sharpness·(j·step − d)²) to samples j of `profile` with
// |j − d/step| < halfWindow (the window cut at 0 and at the profile's end).
// Sums are kept in double precision, so that a profile does not depend on the
// order or the number of its terms beyond rounding.
//
// Around the sample j0 nearest to d, with u = j − j0 and δ = d − j0·step,
//   exp(−k(u·step − δ)²) = exp(−kδ² + 2kδ·step·u) · exp(−k·step²·u²):
// the last factor is a table made once for the settings, the first a power
// series made from two exponentials per peak in blocks of eight, so that the
// loops have no chain from sample to sample and vectorise. Within 1e-12
// relative of the direct formula, which directGaussianPeak keeps as the reference.
class GaussianPeaks {
public:
    GaussianPeaks(float step, float sharpness, float halfWindow);
    void add(std::vector<double>& profile, double distance, double weight);

private:
    float step_, sharpness_, halfWindow_;
    long reach_ = 0;              // table entries each side of u = 0
    bool direct_ = false;         // peaks too sharp for the series: one exp per sample
    std::vector<double> table_;  // exp(−k·step²·u²) at index u + reach_
};

void directGaussianPeak(std::vector<double>& profile, double distance, double weight, float step, float sharpness,
                        float halfWindow);

// The profile rounded to single precision, as fingerprints store it.
std::vector<float> toSinglePrecision(const std::vector<double>& profile);
