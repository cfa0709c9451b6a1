// The matrix kernel's speed against what one core of this machine can do:
//  - peak: independent fused multiply-adds on registers (8 doubles wide where
//    the processor has AVX-512, 4 with AVX2), the ceiling no kernel passes;
//  - dgemm: OpenBLAS on one large square product, single-threaded;
//  - kernel: gramMeasures on N random rows of L samples, one thread, counting
//    2·L flops for each of the N(N+1)/2 entries it computes.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <cblas.h>
// GCC 12's AVX-512 header trips its own uninitialised-value warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "similarity/gram_measure.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double seconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Twelve independent chains of fused multiply-adds: enough to keep both FMA
// units busy through their latency.
__attribute__((target("avx512f,fma"))) double fma512(long iterations) {
    __m512d acc[12];
    const __m512d mul = _mm512_set1_pd(0.999999), add = _mm512_set1_pd(1e-9);
    for (__m512d& a : acc) a = _mm512_set1_pd(1.0);
    for (long i = 0; i < iterations; ++i)
        for (__m512d& a : acc) a = _mm512_fmadd_pd(a, mul, add);
    double sum = 0;
    for (const __m512d& a : acc) sum += _mm512_reduce_add_pd(a);
    return sum;
}

__attribute__((target("avx2,fma"))) double fma256(long iterations) {
    __m256d acc[12];
    const __m256d mul = _mm256_set1_pd(0.999999), add = _mm256_set1_pd(1e-9);
    for (__m256d& a : acc) a = _mm256_set1_pd(1.0);
    for (long i = 0; i < iterations; ++i)
        for (__m256d& a : acc) a = _mm256_fmadd_pd(a, mul, add);
    alignas(32) double lanes[4];
    double sum = 0;
    for (const __m256d& a : acc) {
        _mm256_store_pd(lanes, a);
        sum += lanes[0];
    }
    return sum;
}

double peakGflops() {
    const long iterations = 200000000;
    const bool wide = __builtin_cpu_supports("avx512f");
    double sink = 0;
    const double t = seconds([&] { sink = wide ? fma512(iterations) : fma256(iterations); });
    const double lanes = wide ? 8 : 4;
    if (sink == 12345) std::printf(" ");
    return 2.0 * 12 * lanes * double(iterations) / t / 1e9;
}

double dgemmGflops(int n) {
    std::vector<double> a(std::size_t(n) * n, 1.0 / 3), b = a, c(a.size());
    openblas_set_num_threads(1);
    const double t = seconds([&] {
        cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0, a.data(), n, b.data(), n, 0.0, c.data(), n);
    });
    return 2.0 * n * double(n) * n / t / 1e9;
}

double kernelGflops(std::size_t n, std::size_t length) {
    FingerprintRows rows;
    rows.count = n;
    rows.length = length;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0.5f, 2.0f);
    rows.values.resize(n * length);
    for (float& v : rows.values) v = value(random);
    const double t = seconds([&] { gramMeasures(rows, MeasureForm::Ratio, 1, [](const MeasureBlock&) {}); });
    return double(n) * double(n + 1) / 2 * 2 * double(length) / t / 1e9;
}

}  // namespace

int main() {
    const double peak = peakGflops();
    std::printf("peak (FMA on registers, one core): %.1f GFLOP/s\n", peak);
    const double gemm = dgemmGflops(2048);
    std::printf("OpenBLAS dgemm 2048^3, one thread: %.1f GFLOP/s (%.0f%% of peak)\n", gemm, 100 * gemm / peak);
    for (auto [n, length] : {std::pair<std::size_t, std::size_t>{4000, 1000}, {1500, 64337}}) {
        const double k = kernelGflops(n, length);
        std::printf("kernel, %zu rows of %zu samples, one thread: %.1f GFLOP/s (%.0f%% of peak)\n", n, length, k,
                    100 * k / peak);
    }
    return 0;
}
