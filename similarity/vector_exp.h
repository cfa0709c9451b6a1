#pragma once

#include <cstddef>

// y[i] = exp(x[i]) for i < n through glibc's vector math (libmvec): two or
// four at a time on the processor's widest unit, within 4 ulp of std::exp.
// The arrays must not overlap.
void expOfEach(const double* x, double* y, std::size_t n);
