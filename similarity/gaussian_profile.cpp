/*
 * Adds Gaussian peaks to double-precision profiles. window picks the samples a peak reaches. A
 * peak is added either with one exponential per sample, or with a precomputed table times a power
 * series when the constructor finds the settings fit the table.
 */
#include "similarity/gaussian_profile.h"

#include <cmath>

namespace {

// Takes samples from trunc(p − h) up to, but not including, trunc(p + h), with p = distance/step,
// clamped to [0, size]. For example, size 1000, p 123.4 and h 3.5 give samples 119 to 125. A zero
// step or a NaN distance makes p non-finite, and nothing is added.
bool window(std::size_t size, double distance, float step, float halfWindow, long& lo, long& hi) {
    const double p = distance / double(step);
    if (!std::isfinite(p)) return false;
    const double first = std::trunc(p - halfWindow), last = std::trunc(p + halfWindow);
    lo = first < 0 ? 0 : static_cast<long>(std::fmin(first, double(size)));
    hi = last > double(size) ? static_cast<long>(size) : static_cast<long>(std::fmax(last, 0.0));
    return lo < hi;
}

// Beyond this exponent the series' factors could overflow before the table's
// underflow cancels them.
constexpr double largestSeriesExponent = 200;

// profile[i] += w·table[i]·start·q^i for i < count. The powers come eight at
// a time, start·q^b for b < 8 times (q^8)^m, so the inner loop has no chain
// and every processor gives the same bits whatever its vector width.
__attribute__((target_clones("avx2", "default"))) void addSeriesProducts(double* profile, const double* table,
                                                                         long count, double w, double start,
                                                                         double q) {
    // The tail after the last full block restarts at first[0] with the scale reached so far. This
    // keeps every sample on the same grouping as within a full block.
    double first[8];
    first[0] = start;
    for (int b = 1; b < 8; ++b) first[b] = first[b - 1] * q;
    const double q2 = q * q, q4 = q2 * q2, q8 = q4 * q4;
    double scale = w;
    long i = 0;
    for (; i + 8 <= count; i += 8, scale *= q8)
        for (int b = 0; b < 8; ++b) profile[i + b] += scale * (table[i + b] * first[b]);
    for (int b = 0; i < count; ++i, ++b) profile[i] += scale * (table[i] * first[b]);
}

}  // namespace

void directGaussianPeak(std::vector<double>& profile, double distance, double weight, float step, float sharpness,
                        float halfWindow) {
    long lo, hi;
    if (!window(profile.size(), distance, step, halfWindow, lo, hi)) return;
    for (long j = lo; j < hi; ++j) {
        const double x = double(j) * double(step) - distance;
        // One exponential per sample; GaussianPeaks::add falls back to this when its table cannot
        // serve the window.
        profile[j] += weight * std::exp(-double(sharpness) * x * x);
    }
}

GaussianPeaks::GaussianPeaks(float step, float sharpness, float halfWindow)
    : step_(step), sharpness_(sharpness), halfWindow_(halfWindow) {
    const double k = sharpness, s = step;
    // A window [trunc(p − h), trunc(p + h)) lies within h + 2 samples of the nearest one.
    const double reach = std::isfinite(double(halfWindow)) && halfWindow > 0 ? std::ceil(double(halfWindow)) + 2 : 0;
    // Uses the direct formula when the table would be huge, when the largest table exponent
    // k·s²·reach exceeds 200, or when k is negative or NaN; the negated comparisons catch NaN. For
    // example, step 0.01, sharpness 100 and half-window 48 give reach 50, exponent 0.5, and a
    // table of 101 entries.
    direct_ = !(reach < 1e6) || !(k * s * s * reach <= largestSeriesExponent) || !(k >= 0);
    if (direct_) return;
    reach_ = static_cast<long>(reach);
    table_.resize(static_cast<std::size_t>(2 * reach_ + 1));
    for (long u = -reach_; u <= reach_; ++u) table_[static_cast<std::size_t>(u + reach_)] = std::exp(-k * s * s * double(u * u));
}

void GaussianPeaks::add(std::vector<double>& profile, double distance, double weight) {
    long lo, hi;
    if (!window(profile.size(), distance, step_, halfWindow_, lo, hi)) return;
    const double k = sharpness_, s = step_;
    const long nearest = std::lround(distance / s);
    // Falls back to one exponential per sample if the window's u range runs past either end of the
    // table.
    if (direct_ || lo - nearest < -reach_ || hi - 1 - nearest > reach_) {
        directGaussianPeak(profile, distance, weight, step_, sharpness_, halfWindow_);
        return;
    }
    const double delta = distance - double(nearest) * s;
    const double a = 2 * k * delta * s;
    const long first = lo - nearest, count = hi - lo;
    // start is the series factor at u = first, and q = exp(2kδ·step) is its ratio from one sample
    // to the next. The table pointer is offset so that its first entry is the one at u = first.
    addSeriesProducts(profile.data() + lo, table_.data() + (first + reach_), count, weight,
                      std::exp(-k * delta * delta + a * double(first)), std::exp(a));
}

std::vector<float> toSinglePrecision(const std::vector<double>& profile) {
    // Each sample is rounded to the nearest float.
    return std::vector<float>(profile.begin(), profile.end());
}
