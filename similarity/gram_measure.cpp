#include "similarity/gram_measure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <cblas.h>

#include "similarity/parallel_for.h"

namespace {

constexpr double recomputeBelow = 1e-3;

float fromSums(double aa, double bb, double ab, MeasureForm form) {
    const double difference = aa + bb - 2 * ab;
    switch (form) {
        case MeasureForm::Ratio: return static_cast<float>(std::sqrt(std::fabs(difference / ab)));
        case MeasureForm::Signed: return static_cast<float>(std::sqrt(difference / std::sqrt(aa * bb)));
        case MeasureForm::Field: return static_cast<float>(std::sqrt(difference / ab));
        case MeasureForm::Cosine: return static_cast<float>(1 - ab / std::sqrt(aa * bb));
    }
    return 0;
}

// Threads of our own run the blocks; OpenBLAS must not start its own inside them.
void singleThreadedBlas() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

// Every run has its own number, so that a thread's kept rows never serve another.
std::atomic<std::uint64_t> runs{0};

// What a thread reuses from one block pair to the next.
struct Workspace {
    std::uint64_t run = 0;  // the run whose rows `a` holds a block of
    std::size_t rowBlock = 0;
    std::vector<double> a, b, products;
    std::vector<float> values;
};

// Rows [r0, r1) in double precision, only the given columns.
void convertRows(const FingerprintRows& rows, std::size_t r0, std::size_t r1, const std::vector<std::size_t>& columns,
                 std::vector<double>& out) {
    const std::size_t m = columns.size();
    out.resize((r1 - r0) * m);
    for (std::size_t i = r0; i < r1; ++i) {
        const float* r = rows.row(i);
        double* o = out.data() + (i - r0) * m;
        if (m == rows.length) {
            for (std::size_t k = 0; k < m; ++k) o[k] = r[k];
        } else {
            for (std::size_t k = 0; k < m; ++k) o[k] = r[columns[k]];
        }
    }
}

}  // namespace

float directMeasure(const float* a, const float* b, std::size_t length, MeasureForm form) {
    double difference = 0, aa = 0, bb = 0, ab = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const double x = a[k], y = b[k];
        difference += (x - y) * (x - y);
        aa += x * x;
        bb += y * y;
        ab += x * y;
    }
    switch (form) {
        case MeasureForm::Ratio: return static_cast<float>(std::sqrt(std::fabs(difference / ab)));
        case MeasureForm::Signed: return static_cast<float>(std::sqrt(difference / std::sqrt(aa * bb)));
        case MeasureForm::Field: return static_cast<float>(std::sqrt(difference / ab));
        case MeasureForm::Cosine: {
            // 2·sqrt(aa·bb)·(1 − cos) = |a − b|² − (|a| − |b|)²: no cancellation for close rows,
            // and exactly 0 for identical ones.
            const double gap = std::sqrt(aa) - std::sqrt(bb), norms = std::sqrt(aa * bb);
            if (!(norms > 0)) return std::nanf("");  // an empty pattern is like none
            return static_cast<float>(std::max(0.0, (difference - gap * gap) / (2 * norms)));
        }
    }
    return 0;
}

std::size_t gramBlockRows(std::size_t length) {
    // Each block pair converts its rows to double: the larger the blocks, the
    // smaller that cost against the product (one conversion per row and block
    // pair, 2·rows multiply-adds per sample).
    // 64 MB a block: two per thread, next to n rows of a distance-angle field.
    const std::size_t budget = (std::size_t(64) << 20) / sizeof(double);
    return std::clamp<std::size_t>(budget / std::max<std::size_t>(length, 1), 16, 1024);
}

bool gramMeasures(const FingerprintRows& rows, MeasureForm form, unsigned threads,
                  const std::function<void(const MeasureBlock&)>& visit, const std::function<bool()>& stop,
                  BlockShare share) {
    singleThreadedBlas();
    const std::size_t n = rows.count, length = rows.length;
    if (n == 0) return true;
    const std::size_t blockRows = gramBlockRows(length);
    const std::size_t blocks = (n + blockRows - 1) / blockRows;

    // Σa² of every row, in double precision.
    std::vector<double> squares(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const float* r = rows.row(i);
        double s = 0;
        for (std::size_t k = 0; k < length; ++k) s += double(r[k]) * double(r[k]);
        squares[i] = s;
    }

    // Columns that are zero in every row add nothing to any product: they are
    // left out of the double-precision copies (a field's far corners are).
    std::vector<char> used(length, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const float* r = rows.row(i);
        for (std::size_t k = 0; k < length; ++k) used[k] |= r[k] != 0.0f;
    }
    std::vector<std::size_t> columns;
    for (std::size_t k = 0; k < length; ++k)
        if (used[k]) columns.push_back(k);

    const std::uint64_t run = ++runs;

    // Block pairs (I, J), I <= J, in row-major order.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t pairIndex = 0;
    for (std::size_t I = 0; I < blocks; ++I)
        for (std::size_t J = I; J < blocks; ++J, ++pairIndex)
            if (pairIndex % std::max<std::size_t>(share.workers, 1) == share.worker) pairs.emplace_back(I, J);
    std::atomic<bool> stopped{false};

    parallelFor(static_cast<int>(pairs.size()), threads, [&](int index) {
        if (stopped) return;
        if (stop && stop()) {
            stopped = true;
            return;
        }
        const auto [I, J] = pairs[static_cast<std::size_t>(index)];
        const std::size_t r0 = I * blockRows, r1 = std::min(n, r0 + blockRows);
        const std::size_t c0 = J * blockRows, c1 = std::min(n, c0 + blockRows);
        const std::size_t nr = r1 - r0, nc = c1 - c0;
        // Each thread keeps its buffers for the whole run (no fresh pages per
        // block pair) and its row block while the next pair shares it.
        thread_local Workspace work;
        if (work.run != run || work.rowBlock != I) {
            convertRows(rows, r0, r1, columns, work.a);
            work.run = run;
            work.rowBlock = I;
        }
        const int m = static_cast<int>(columns.size());
        work.products.resize(nr * nc);
        if (m > 0 && I == J) {
            // A block against itself is symmetric: its upper triangle is enough.
            cblas_dsyrk(CblasRowMajor, CblasUpper, CblasNoTrans, static_cast<int>(nr), m, 1.0, work.a.data(), m, 0.0,
                        work.products.data(), static_cast<int>(nc));
        } else if (m > 0) {
            convertRows(rows, c0, c1, columns, work.b);
            cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(nr), static_cast<int>(nc), m, 1.0,
                        work.a.data(), m, work.b.data(), m, 0.0, work.products.data(), static_cast<int>(nc));
        } else {
            std::fill(work.products.begin(), work.products.end(), 0.0);
        }
        const std::vector<double>& products = work.products;
        std::vector<float>& values = work.values;
        values.assign(nr * nc, 0.0f);
        for (std::size_t i = r0; i < r1; ++i)
            for (std::size_t j = std::max(c0, i); j < c1; ++j) {
                const std::size_t k = (i - r0) * nc + (j - c0);
                float v = fromSums(squares[i], squares[j], products[k], form);
                if (!(v >= recomputeBelow)) v = directMeasure(rows.row(i), rows.row(j), length, form);
                values[k] = v;
            }
        visit(MeasureBlock{r0, r1, c0, c1, values.data()});
    });
    return !stopped;
}
