#pragma once

#include <vector>

// Adds weight·exp(−sharpness·(j·step − d)²) to samples j of `profile` with
// |j − d/step| < halfWindow (the window cut at 0 and at the profile's end).
// Sums are kept in double precision, so that a profile does not depend on the
// order or the number of its terms beyond rounding. The Gaussian is stepped by a recurrence in double
// precision instead of one exp per sample: within 1e-12 relative of the direct
// formula, which directGaussianPeak keeps as the reference.
void addGaussianPeak(std::vector<double>& profile, double distance, double weight, float step, float sharpness,
                     float halfWindow);
void directGaussianPeak(std::vector<double>& profile, double distance, double weight, float step, float sharpness,
                        float halfWindow);

// The profile rounded to single precision, as fingerprints store it.
std::vector<float> toSinglePrecision(const std::vector<double>& profile);
