// Built with -fno-math-errno -fopenmp-simd (see CMakeLists.txt) and without
// <cmath>: exp is declared here with its vector variants, which glibc's
// headers declare only under -ffast-math.
#include "similarity/vector_exp.h"

#pragma omp declare simd notinbranch
extern "C" double exp(double) noexcept;

__attribute__((target_clones("avx2", "default"))) void expOfEach(const double* __restrict x, double* __restrict y,
                                                                   std::size_t n) {
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) y[i] = exp(x[i]);
}
