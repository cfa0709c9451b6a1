#pragma once

#include <string>
#include <vector>

#include "model/crystal_structure.h"
#include "powder/powder_settings.h"
#include "powder/reflections.h"

// A simulated pattern on the settings' 2θ grid (twoThetaMin + k·step, its
// largest value 100), with the K-alpha1 reflections that made it.
struct PowderPattern {
    double twoThetaMin = 0, step = 0;
    std::vector<double> intensity;
    std::vector<Reflection> reflections;
    std::string problem;  // why there is no pattern; the intensities are then empty
};
PowderPattern simulatePowderPattern(CrystalStructure& structure, const PowderSettings& settings);

// The grid's point count: from twoThetaMin to twoThetaMax in steps.
std::size_t powderGridSize(const PowderSettings& settings);

// The peak width (FWHM, degrees) at a reflection's 2θ.
double peakWidthAt(const PowderSettings& settings, double twoThetaDegrees);

// de Gelder's similarity of two patterns on one grid (J. Comput. Chem. 22
// (2001) 273) with a triangle weight of half-width `points` samples:
// Σ w c_fg / sqrt(Σ w c_ff · Σ w c_gg) over the lags r, w = 1 − |r|/points,
// c the cross-correlation. Computed directly, as the reference.
double deGelderSimilarity(const std::vector<double>& f, const std::vector<double>& g, std::size_t points);

// The same similarity as a cosine: the triangle is a box convolved with
// itself, so S12 is the cosine of the two patterns after a moving sum of
// `points` samples. This row (the moving sum, in single precision) is what
// the comparison keeps.
std::vector<float> movingSum(const std::vector<double>& pattern, std::size_t points);

// The triangle's half-width in samples for the settings' width and step (at least 1).
std::size_t deGelderPoints(const PowderSettings& settings);
