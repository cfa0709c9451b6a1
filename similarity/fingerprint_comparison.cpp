/*
 * Computes the dissimilarity of two sampled fingerprints. comparedSamples turns a distance range
 * into a range of sample indices, and each measure sums squared differences and a normaliser over
 * those samples.
 */
#include "similarity/fingerprint_comparison.h"

#include <cmath>

// `from` is cut to a whole number before dividing by step. With step 0.5, from 1.7 and to 3.2,
// start is 1·2 = 2 and end is floor(6.4) = 6, so samples 2 to 5 are compared. A NaN start gives 0;
// a NaN end, or one past the curve, gives size.
void comparedSamples(std::size_t size, float from, float to, float step, std::size_t& start, std::size_t& end) {
    const double inv = 1.0 / double(step);
    const double first = std::trunc(std::trunc(double(from)) * inv);
    const double last = std::trunc(std::floor(double(to) * inv));
    start = first > 0 ? static_cast<std::size_t>(std::fmin(first, double(size))) : 0;
    end = last < 0 || !(last <= double(size)) ? size : static_cast<std::size_t>(last);
}

float compareFingerPrints(const std::vector<float>& a, const std::vector<float>& b, float from, float to, float step) {
    if (a.size() != b.size()) return -1;
    std::size_t start, end;
    comparedSamples(a.size(), from, to, step, start, end);
    float sum = 0, total = 0;
    for (std::size_t p = start; p < end; ++p) {
        const double difference = double(a[p]) - double(b[p]);
        // Each term is formed in double, but both running sums are rounded back to float after
        // every addition.
        sum = static_cast<float>(double(sum) + difference * difference);
        total = static_cast<float>(double(total) + double(a[p]) * double(b[p]));
    }
    // The absolute value makes the result defined when Σa·b comes out negative.
    return static_cast<float>(std::pow(std::fabs(double(sum) / double(total)), 0.5));
}

float compareSignedFingerPrints(const std::vector<float>& a, const std::vector<float>& b, float from, float to,
                                float step) {
    if (a.size() != b.size()) return -1;
    std::size_t start, end;
    comparedSamples(a.size(), from, to, step, start, end);
    double sum = 0, squaresA = 0, squaresB = 0;
    for (std::size_t p = start; p < end; ++p) {
        const double x = a[p], y = b[p];
        sum += (x - y) * (x - y);
        squaresA += x * x;
        squaresB += y * y;
    }
    return static_cast<float>(std::sqrt(sum / std::sqrt(squaresA * squaresB)));
}
