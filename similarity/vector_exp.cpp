// Built with -fno-math-errno -fopenmp-simd (see CMakeLists.txt) and without
// <cmath>: exp is declared here with its vector variants, which glibc's
// headers declare only under -ffast-math.
#include "similarity/vector_exp.h"

extern "C" {
#pragma omp declare simd notinbranch
double exp(double) noexcept;
}

namespace {

// Cloned for the processor's widest unit; internal, since clang emits no
// external symbol for a cloned function declared elsewhere without clones.
__attribute__((target_clones("avx2", "default"))) void expLoop(const double* __restrict x, double* __restrict y,
                                                                 std::size_t n) {
// GCC maps the loop onto glibc's vector exp; clang, without a vector
// library named, keeps the scalar calls (the same values within 4 ulp).
#if !defined(__clang__)
#pragma omp simd
#endif
    for (std::size_t i = 0; i < n; ++i) y[i] = exp(x[i]);
}

}  // namespace

void expOfEach(const double* x, double* y, std::size_t n) { expLoop(x, y, n); }
