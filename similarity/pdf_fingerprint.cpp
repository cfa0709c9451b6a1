/*
 * Computes the reduced pair distribution function of one structure and, on request, a copy with a
 * baseline removed. compute builds the pair list, spreads each pair's weight as a Gaussian peak
 * over the samples, divides by r and subtracts the density term. meanCellMass and
 * cellNumberDensity supply the mass scale and the density and cache both in the structure, so
 * later calls reuse them. fitBaseline then bisects for the slope whose line, subtracted from G(r),
 * leaves a sum close to zero.
 */
#include "similarity/pdf_fingerprint.h"

#include "similarity/stop_request.h"

#include <cmath>

#include "similarity/gaussian_profile.h"
#include "similarity/gaussian_window.h"

namespace {

// Occupancy-weighted sums of mass and of atoms over the unique atoms of the
// cell, hydrogen left out unless asked for.
void cellMasses(CrystalStructure& s, bool includeHydrogens, double& massSum, double& atomSum) {
    massSum = 0;
    atomSum = 0;
    for (const AtomSite& atom : s.getCellAtoms()) {
        // With hydrogen excluded, an atom counts only if its element number exceeds 1.01. The
        // negated test also skips an element number that is NaN.
        if (!includeHydrogens && !(atom.elementNumber() > 1.01)) continue;
        massSum += double(atom.mass()) * atom.occupancy();
        atomSum += atom.occupancy();
    }
}

constexpr double pi = 3.14159265358979323846;

}  // namespace

float meanCellMass(CrystalStructure& s, bool includeHydrogens) {
    if (s.meanMass() == 0) {
        double massSum, atomSum;
        cellMasses(s, includeHydrogens, massSum, atomSum);
        // With no counted atoms the mean stays 0, so the next call computes it again.
        if (atomSum > 0) s.setMeanMass(static_cast<float>(massSum / atomSum));
    }
    return s.meanMass();
}

float cellNumberDensity(CrystalStructure& s, bool includeHydrogens) {
    if (s.density() == 0) {
        double massSum, atomSum;
        cellMasses(s, includeHydrogens, massSum, atomSum);
        const double volume = s.cellVolume();
        // A degenerate cell has no density; G(r) then keeps its pair part only.
        if (volume > 0 && std::isfinite(volume)) s.setDensity(static_cast<float>(atomSum / volume));
    }
    return s.density();
}

PdfFingerPrint::PdfFingerPrint(std::shared_ptr<PairEnvironment> environment) : environment_(std::move(environment)) {}

void PdfFingerPrint::setParameters(float step, float amplitude, float sharpness) {
    step_ = step;
    amplitude_ = amplitude;
    sharpness_ = sharpness;
}

float PdfFingerPrint::halfWindow(float step, float amplitude, float sharpness) {
    return gaussianHalfWindow(step, amplitude, sharpness, 0.00001);
}

void PdfFingerPrint::compute(bool optimize) {
    environment_->buildEnvironment();
    const int nb = sampleCount(environment_->cutoffRadius(), step_);
    std::vector<double> sum(static_cast<std::size_t>(nb), 0.0);
    const float h = halfWindow(step_, amplitude_, sharpness_);
    CrystalStructure& structure = environment_->structure();
    const bool hydrogens = environment_->includeHydrogens();
    const auto& pairs = environment_->pairs();
    if (!pairs.empty()) {
        const double mean = meanCellMass(structure, hydrogens);
        // Pair weights already carry 1/N; the Gaussian has unit area. Atoms
        // of no known element weigh nothing: with only those the pair part is
        // zero, not zero over zero.
        const double scale = mean > 0 ? std::sqrt(double(sharpness_) / pi) / (mean * mean) : 0.0;
        GaussianPeaks peaks(step_, sharpness_, h);
        StopPoll stop;
        for (const AtomPair& pair : pairs) {
            // A stop request ends the sum early, and the partial sums are still turned into G(r)
            // below.
            if (stop()) break;
            peaks.add(sum, pair.distance, pair.weight * scale);
        }
    }
    const double rho = cellNumberDensity(structure, hydrogens);
    g_.assign(static_cast<std::size_t>(nb), 0.0f);
    // The loop starts at j = 1 because sample 0 would divide by r = 0; g_[0] keeps 0, which gives
    // G(0) = 0.
    for (int j = 1; j < nb; ++j) {
        const double r = double(j) * double(step_);
        g_[j] = static_cast<float>(sum[j] / r - 4 * pi * r * rho);
    }
    if (optimize) fitBaseline();
}

void PdfFingerPrint::fitBaseline() {
    const std::size_t nb = g_.size();
    corrected_.assign(nb, 0.0f);
    // Bisection on the slope s within [-1000, 1000], starting at s = 1000. A sum ≤ 0 there makes
    // 1000 the upper bound and tries s = 0 next, then 500 or -500, and so on; a larger s lowers
    // the sum.
    float lower = -1000, upper = 1000, s = 1000;
    for (int pass = 1; pass <= 10000; ++pass) {
        float sum = 0;
        for (std::size_t j = 1; j < nb; ++j) {
            const float r = static_cast<float>(double(j) * double(step_));
            corrected_[j] = static_cast<float>(double(g_[j]) - double(s) * double(r));
            sum += corrected_[j];
        }
        float gap;
        if (sum > 0) {
            gap = upper - s;
            lower = s;
            s = s + (upper - s) / 2;
        } else {
            gap = s - lower;
            upper = s;
            s = lower + (s - lower) / 2;
        }
        // The loop stops once the sum lies within 1 of zero or the bracket just halved is under
        // 1e-5. Otherwise it ends after 10000 passes, and the last s stands.
        if ((sum > -1 && sum < 1) || gap < 0.00001f) break;
    }
    slope_ = s;
    hasSlope_ = true;
}
