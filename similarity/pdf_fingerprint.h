#pragma once

#include <memory>
#include <vector>

#include "geometry/pair_environment.h"

// The reduced pair distribution function of a structure, sampled at r = j·step:
// G(r) = (1/(N r)) Σ_i Σ_j≠i (m_i m_j / <m>²) g(r − r_ij) − 4π r ρ0, g the
// unit-area Gaussian sqrt(k/π)·exp(−k x²), ρ0 = N / V the number density and
// <m> the mean mass of the cell, G(0) = 0; with an optional linear baseline
// removed by bisection.
class PdfFingerPrint {
public:
    explicit PdfFingerPrint(std::shared_ptr<PairEnvironment> environment);

    void setParameters(float step, float amplitude, float sharpness);
    // G(r); with `optimize` also the baseline-corrected curve and its slope.
    void compute(bool optimize);

    const std::vector<float>& g() const { return g_; }
    const std::vector<float>& corrected() const { return corrected_; }
    float slope() const { return slope_; }
    bool hasSlope() const { return hasSlope_; }
    float step() const { return step_; }
    const PairEnvironment& environment() const { return *environment_; }

    static float halfWindow(float step, float amplitude, float sharpness);

private:
    void fitBaseline();

    std::vector<float> g_;
    std::vector<float> corrected_;
    float step_ = 0.01f;
    float amplitude_ = 1.0f;
    float sharpness_ = 100.0f;
    std::shared_ptr<PairEnvironment> environment_;
    float slope_ = 0;
    bool hasSlope_ = false;
};

// Mean atomic mass and number density (atoms per Å³) of a structure's unit
// cell, occupancy-weighted, with or without hydrogen, cached in the structure
// (0 means not computed).
float meanCellMass(CrystalStructure& structure, bool includeHydrogens);
float cellNumberDensity(CrystalStructure& structure, bool includeHydrogens);
