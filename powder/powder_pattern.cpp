/*
 * Simulates a powder pattern and compares patterns. simulatePowderPattern asks powderReflections
 * for the planes around the range and spreads each over the grid as a unit-area peak through
 * addPeaks, a second time for K-alpha2 when a ratio is set. It then scales the maximum to 100 and
 * keeps the K-alpha1 reflections inside the range. validatePowderSettings reports settings that
 * cannot give a pattern. deGelderSimilarity computes the triangle-weighted similarity directly,
 * while movingSum and deGelderPoints give the box-summed rows whose cosine gives the same measure.
 */
#include "powder/powder_pattern.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// Peak shapes of unit area and width `fwhm` at offset x.
double gaussian(double x, double fwhm) {
    // Unit area: the height is 2/fwhm · sqrt(ln2/π), about 0.939/fwhm, and at x = fwhm/2 the
    // exponent is −ln2, which halves it.
    const double c = 4 * std::log(2.0);
    return 2 / fwhm * std::sqrt(std::log(2.0) / pi) * std::exp(-c * x * x / (fwhm * fwhm));
}

// Height 2/(π·fwhm) at x = 0, halved at x = ±fwhm/2.
double lorentzian(double x, double fwhm) { return 2 / (pi * fwhm) / (1 + 4 * x * x / (fwhm * fwhm)); }

// How far from its centre a peak is drawn, in widths: a Gaussian is below
// 1e-30 of its height there; a Lorentzian's tail is cut at 1e-4 of it.
double reachInWidths(PeakShape shape) { return shape == PeakShape::Gaussian ? 5 : 50; }

void addPeaks(const std::vector<Reflection>& reflections, double wavelength, double scale, const PowderSettings& s,
              std::vector<double>& grid) {
    const double reach = reachInWidths(s.shape);
    for (const Reflection& r : reflections) {
        // Bragg's law sinθ = λ/2d. A spacing below λ/2 does not diffract, and the negated test
        // also skips NaN.
        const double sine = wavelength / (2 * r.d);
        if (!(sine < 1)) continue;
        // The zero shift moves only where the peak is drawn; the reflection's own twoTheta keeps
        // the unshifted angle.
        const double centre = 2 * std::asin(sine) * 180 / pi + s.zeroShift;
        const double width = peakWidthAt(s, centre);
        // A Caglioti width is 0 wherever U tan²θ + V tanθ + W ≤ 0, and such peaks are skipped.
        if (!(width > 0)) continue;
        const double area = scale * r.intensity;
        // Grid indices within reach of the centre. With centre 20, width 0.1, Gaussian reach 5,
        // start 5 and step 0.01, first = 1450 and last = 1550. A peak wholly off the grid gives
        // first > last, and nothing is added.
        const long first = std::max(0L, static_cast<long>(std::ceil((centre - reach * width - s.twoThetaMin) / s.step)));
        const long last = std::min(static_cast<long>(grid.size()) - 1,
                                   static_cast<long>(std::floor((centre + reach * width - s.twoThetaMin) / s.step)));
        for (long j = first; j <= last; ++j) {
            const double x = s.twoThetaMin + double(j) * s.step - centre;
            // Both shapes have unit area, so any eta mix keeps unit area. Each grid value is a
            // density per degree, sampled at the point.
            const double shape = s.shape == PeakShape::Gaussian
                                     ? gaussian(x, width)
                                     : s.eta * lorentzian(x, width) + (1 - s.eta) * gaussian(x, width);
            grid[static_cast<std::size_t>(j)] += area * shape;
        }
    }
}

}  // namespace

std::string validatePowderSettings(const PowderSettings& s) {
    // Each check is written negated so that NaN values fail it as well.
    if (!(s.wavelength > 0) || !std::isfinite(s.wavelength)) return "the wavelength must be a positive number of angstrom";
    if (!(s.twoThetaMin >= 0 && s.twoThetaMax <= 180 && s.twoThetaMin < s.twoThetaMax))
        return "the 2-theta range must lie within 0 to 180 degrees, its start below its end";
    if (!(s.step > 0) || (s.twoThetaMax - s.twoThetaMin) / s.step > 1e6)
        return "the 2-theta step must be positive and leave at most 1,000,000 points";
    // Only a fixed width is held to the step; Caglioti widths vary with angle and are not checked
    // here.
    if (!s.caglioti && !(s.fwhm >= s.step)) return "the peak width must be at least the step";
    if (!(s.eta >= 0 && s.eta <= 1)) return "the pseudo-Voigt mixing must lie between 0 and 1";
    if (!(s.b >= 0) || !std::isfinite(s.b)) return "B must be 0 or more";
    if (!(s.alpha2Ratio >= 0) || !(s.alpha2Wavelength > 0)) return "the K-alpha2 ratio and wavelength must be positive";
    if (!(s.triangleWidth >= s.step) || !std::isfinite(s.triangleWidth))
        return "the triangle width must be at least the step";
    return std::string();
}

std::size_t powderGridSize(const PowderSettings& s) {
    // The 1e-9 stops a quotient that lands just under a whole number from losing a point. (50 −
    // 5)/0.01 may come out as 4499.999…; with the bias the floor gives 4500, and adding 1 gives
    // 4501 points, both ends included.
    return static_cast<std::size_t>(std::floor((s.twoThetaMax - s.twoThetaMin) / s.step + 1e-9)) + 1;
}

double peakWidthAt(const PowderSettings& s, double twoThetaDegrees) {
    if (!s.caglioti) return s.fwhm;
    // θ is half of 2θ, converted to radians.
    const double t = std::tan(twoThetaDegrees / 2 * pi / 180);
    const double squared = s.u * t * t + s.v * t + s.w;
    return squared > 0 ? std::sqrt(squared) : 0;
}

PowderPattern simulatePowderPattern(CrystalStructure& structure, const PowderSettings& s) {
    PowderPattern pattern;
    pattern.twoThetaMin = s.twoThetaMin;
    pattern.step = s.step;
    // Reflections just outside the range still reach into it with their peaks.
    const double widest = s.caglioti ? std::max(peakWidthAt(s, s.twoThetaMin), peakWidthAt(s, s.twoThetaMax)) : s.fwhm;
    // Gaussian, fwhm 0.1 and zero shift 0.02 give a margin of 5 × 0.1 + 0.02 = 0.52°.
    const double margin = reachInWidths(s.shape) * widest + std::fabs(s.zeroShift);
    const double low = s.twoThetaMin - margin, high = s.twoThetaMax + margin;
    // One list of planes serves both wavelengths: |F|² depends on d alone.
    // It reaches the spacings K-alpha2 puts into the range as well.
    const double doublet = s.alpha2Ratio > 0 ? s.alpha2Wavelength / s.wavelength : 1;
    // Maps a K-alpha2 angle to the K-alpha1 angle of the same spacing, sinθ1 = sinθ2 · λ1/λ2,
    // clamped at 1. The min and max then take whichever range is wider. Angles at or below 0,
    // possible once the margin is subtracted, pass through unchanged.
    const auto alpha1Angle = [&](double twoTheta) {
        if (twoTheta <= 0) return twoTheta;
        const double sine = std::min(1.0, std::sin(twoTheta / 2 * pi / 180) / doublet);
        return 2 * std::asin(sine) * 180 / pi;
    };
    const ReflectionList alpha1 = powderReflections(structure, s, s.wavelength, std::min(low, alpha1Angle(low)),
                                                    std::max(high, alpha1Angle(high)));
    if (!alpha1.problem.empty()) {
        pattern.problem = alpha1.problem;
        return pattern;
    }
    // The grid is allocated only after the reflections succeed, so a pattern with a problem has
    // empty intensities.
    pattern.intensity.assign(powderGridSize(s), 0.0);
    addPeaks(alpha1.reflections, s.wavelength, 1, s, pattern.intensity);
    if (s.alpha2Ratio > 0) {
        // The same planes at the K-alpha2 wavelength: only their positions and polarisation change.
        std::vector<Reflection> alpha2;
        // Each copy keeps d and squaredF. The intensity is recomputed because Lorentz-polarisation
        // depends on the angle, and squaredF × multiplicity equals the sum used for K-alpha1.
        for (Reflection r : alpha1.reflections) {
            const double sine = s.alpha2Wavelength / (2 * r.d);
            if (!(sine < 1)) continue;
            r.twoTheta = 2 * std::asin(sine) * 180 / pi;
            r.intensity = r.squaredF * r.multiplicity * lorentzPolarisation(r.twoTheta, s.monochromator);
            alpha2.push_back(r);
        }
        addPeaks(alpha2, s.alpha2Wavelength, s.alpha2Ratio, s, pattern.intensity);
    }
    // A valid range gives at least one grid point, so there is a maximum to take.
    const double top = *std::max_element(pattern.intensity.begin(), pattern.intensity.end());
    // An all-zero pattern is left as it is instead of being divided by zero.
    if (top > 0)
        for (double& v : pattern.intensity) v *= 100 / top;
    // The filter uses the unshifted twoTheta, so the zero shift does not change which reflections
    // are listed.
    for (const Reflection& r : alpha1.reflections)
        if (r.twoTheta >= s.twoThetaMin && r.twoTheta <= s.twoThetaMax) pattern.reflections.push_back(r);
    return pattern;
}

double deGelderSimilarity(const std::vector<double>& f, const std::vector<double>& g, std::size_t points) {
    // For each lag r from −(m − 1) to m − 1, sums x[i]·y[i + r] over the indices valid in the
    // shorter vector, weighted by 1 − |r|/m. With points = 3 the lags −2 to 2 get weights 1/3,
    // 2/3, 1, 2/3 and 1/3.
    const auto weighted = [&](const std::vector<double>& x, const std::vector<double>& y) {
        double sum = 0;
        const long n = static_cast<long>(std::min(x.size(), y.size())), m = static_cast<long>(points);
        for (long r = -(m - 1); r <= m - 1; ++r) {
            const double w = 1 - double(std::labs(r)) / double(m);
            double c = 0;
            for (long i = std::max(0L, -r); i < n && i + r < n; ++i) c += x[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i + r)];
            sum += w * c;
        }
        return sum;
    };
    const double fg = weighted(f, g), ff = weighted(f, f), gg = weighted(g, g);
    // Scaling either pattern by a positive factor leaves the result unchanged, and identical
    // patterns give 1.
    return fg / std::sqrt(ff * gg);
}

std::vector<float> movingSum(const std::vector<double>& pattern, std::size_t points) {
    // Every window that overlaps the pattern: n + points − 1 sums, so that no
    // lag of the triangle is lost at the ends.
    const std::size_t n = pattern.size();
    // With n = 5 and points = 3 there are 7 sums: the first holds pattern[0] alone and the last
    // holds pattern[4] alone.
    std::vector<float> sums(n + points - 1);
    double running = 0;
    for (std::size_t j = 0; j < sums.size(); ++j) {
        if (j < n) running += pattern[j];
        // Once the window is full, the value leaving it is taken away, so sums[j] is the sum of
        // pattern[j − points + 1 … j] over the indices that exist.
        if (j >= points && j - points < n) running -= pattern[j - points];
        // The running total is kept in double precision; only the stored sums are single
        // precision.
        sums[j] = static_cast<float>(running);
    }
    return sums;
}

std::size_t deGelderPoints(const PowderSettings& s) {
    // triangleWidth 1 and step 0.01 give 100. lround rounds halves away from zero, and the max
    // keeps the result at least 1.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(s.triangleWidth / s.step)));
}
