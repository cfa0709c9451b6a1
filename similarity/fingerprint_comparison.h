#pragma once

#include <cstddef>
#include <vector>

// Dissimilarity of two sampled fingerprints over the samples from
// trunc(from)/step up to floor(to/step): sqrt(|Σ(a−b)² / Σ a·b|), 0 for
// identical ones. −1 when the lengths differ; NaN when the range is empty or
// both are zero in it. A negative `from` counts as 0.
float compareFingerPrints(const std::vector<float>& a, const std::vector<float>& b, float from, float to, float step);

// The measure for curves that change sign, such as a reduced pair distribution
// function, where Σ a·b may be near 0 or negative: over the same samples,
// sqrt(Σ(a−b)² / sqrt(Σa² · Σb²)), summed in double precision. Equals the
// measure above when one curve is a positive multiple of the other. −1 when
// the lengths differ; NaN when the range is empty or a curve is zero in it.
float compareSignedFingerPrints(const std::vector<float>& a, const std::vector<float>& b, float from, float to,
                                float step);

// The samples [start, end) of a curve of `size` samples that the 1-D measures
// compare: from trunc(from)/step up to floor(to/step), within the curve.
void comparedSamples(std::size_t size, float from, float to, float step, std::size_t& start, std::size_t& end);
