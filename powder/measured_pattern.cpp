/*
 * Prepares a measured powder pattern for comparison with a simulated one. measuredOnGrid checks
 * that the measurement covers the settings' 2θ grid. Unless told to keep the background, it
 * subtracts one, either by interpolating the file's background points or from snipBackground
 * applied to smoothed counts. It then resamples onto the grid. interpolate serves both the
 * background points and the resampling, so both x lists must increase.
 */
#include "powder/measured_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "powder/powder_pattern.h"

namespace {

// Linear interpolation in increasing x; x outside [xs.front(), xs.back()] takes the end value.
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
    // lower_bound finds the first xs not below x. With xs {10, 20}, ys {1, 3} and x = 15, k = 1
    // and t = 0.5, which gives 2. An exact hit on xs[k] gives t = 1, so the result is ys[k].
    const auto above = std::lower_bound(xs.begin(), xs.end(), x);
    if (above == xs.begin()) return ys.front();
    if (above == xs.end()) return ys.back();
    const std::size_t k = static_cast<std::size_t>(above - xs.begin());
    const double t = (x - xs[k - 1]) / (xs[k] - xs[k - 1]);
    return ys[k - 1] + t * (ys[k] - ys[k - 1]);
}

std::string degrees(double v) {
    char text[32];
    // %g drops trailing zeros, so 5.0 appears in the message as "5".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::vector<double> snipBackground(const std::vector<double>& intensity, std::size_t window) {
    const std::size_t n = intensity.size();
    // log(log(sqrt(y + 1) + 1) + 1) flattens the peaks' dynamic range.
    std::vector<double> v(n), next(n);
    // The max keeps the square root and logs defined when counts are negative.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::log(std::log(std::sqrt(std::max(0.0, intensity[i]) + 1) + 1) + 1);
    // For each half-width k from 1 to window, a point becomes the smaller of itself and the mean
    // of its neighbours k away. Points within k of either end keep their value. The pass reads v
    // and writes next, so it uses only the previous pass's values.
    for (std::size_t k = 1; k <= window; ++k) {
        next = v;
        for (std::size_t i = k; i + k < n; ++i) next[i] = std::min(v[i], (v[i - k] + v[i + k]) / 2);
        v.swap(next);
    }
    std::vector<double> background(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Undoes the forward transform step by step: exp(v) − 1 recovers log(sqrt(y + 1) + 1), the
        // next exp − 1 gives sqrt(y + 1), and squaring minus 1 gives y.
        const double e = std::exp(std::exp(v[i]) - 1) - 1;
        background[i] = e * e - 1;
    }
    return background;
}

std::vector<double> measuredOnGrid(const MeasuredPattern& m, const PowderSettings& s, bool keepBackground,
                                   std::string& problem) {
    const std::size_t n = powderGridSize(s);
    // The grid's last point: 5 to 50 in steps of 0.01 gives n = 4501 and last = 50.
    const double last = s.twoThetaMin + double(n - 1) * s.step;
    // The 1e-9 lets ends that differ only by rounding still count as covering the grid.
    if (m.twoTheta.size() < 2 || m.twoTheta.front() > s.twoThetaMin + 1e-9 || m.twoTheta.back() < last - 1e-9) {
        problem = "the measured pattern covers 2-theta " +
                  (m.twoTheta.empty() ? std::string("nothing")
                                      : degrees(m.twoTheta.front()) + " to " + degrees(m.twoTheta.back())) +
                  ", not the compared range " + degrees(s.twoThetaMin) + " to " + degrees(last) +
                  ": give --two-theta-min and --two-theta-max within it";
        return {};
    }
    std::vector<double> intensity = m.intensity;
    if (!keepBackground) {
        std::vector<double> background;
        if (!m.background.empty()) {
            std::vector<double> xs, ys;
            for (const auto& [x, y] : m.background) {
                xs.push_back(x);
                ys.push_back(y);
            }
            for (double x : m.twoTheta) background.push_back(interpolate(xs, ys, x));
        } else {
            // The SNIP window is 1 degree in the measurement's own steps. Clipping
            // follows the noise's lower edge, so the counts are first averaged
            // over two peak widths: the background then lies near the noise's
            // mean instead of a few standard deviations under it (with counting
            // noise, 26 counts under a background of 80 without the averaging).
            const double step = (m.twoTheta.back() - m.twoTheta.front()) / double(m.twoTheta.size() - 1);
            // Smoothing half-width in measurement points: fwhm 0.1 over a step of 0.02 gives 5, so
            // each mean spans up to 11 counts. Near the ends the window is cut and the mean uses
            // fewer counts.
            const std::size_t half = static_cast<std::size_t>(std::max(1.0, std::round(s.fwhm / step)));
            std::vector<double> smooth(intensity.size());
            for (std::size_t i = 0; i < intensity.size(); ++i) {
                const std::size_t lo = i >= half ? i - half : 0, hi = std::min(intensity.size(), i + half + 1);
                double sum = 0;
                for (std::size_t k = lo; k < hi; ++k) sum += intensity[k];
                smooth[i] = sum / double(hi - lo);
            }
            // The SNIP window is one degree of measurement points: a step of 0.02 gives 50
            // clipping passes.
            background = snipBackground(smooth, static_cast<std::size_t>(std::max(1.0, std::round(1.0 / step))));
        }
        // Both branches give one background value per measured point, so the indices line up.
        for (std::size_t i = 0; i < intensity.size(); ++i) intensity[i] -= background[i];
    }
    std::vector<double> grid(n);
    // Every grid point lies inside the measured range checked above, so the end-value fallback of
    // interpolate only takes over at rounding-level edges.
    for (std::size_t j = 0; j < n; ++j) grid[j] = interpolate(m.twoTheta, intensity, s.twoThetaMin + double(j) * s.step);
    return grid;
}
