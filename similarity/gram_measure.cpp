#include "similarity/gram_measure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

// What a thread reuses from one block pair to the next.
struct Workspace {
    std::vector<double> a, b, products;
    std::vector<float> values;
};

// Rows of one length, one after another, in single precision.
struct RowView {
    const float* values;
    std::size_t length;
    const float* row(std::size_t i) const { return values + i * length; }
};

// Rows [r0, r1) in double precision, the used columns [k0, k1) of them.
void convertRows(const RowView& rows, std::size_t r0, std::size_t r1, const std::vector<std::size_t>& columns,
                 std::size_t k0, std::size_t k1, std::vector<double>& out) {
    const std::size_t m = k1 - k0;
    out.resize((r1 - r0) * m);
    const bool contiguous = columns.size() == rows.length;
    for (std::size_t i = r0; i < r1; ++i) {
        const float* r = rows.row(i);
        double* o = out.data() + (i - r0) * m;
        if (contiguous) {
            for (std::size_t k = 0; k < m; ++k) o[k] = r[k0 + k];
        } else {
            for (std::size_t k = 0; k < m; ++k) o[k] = r[columns[k0 + k]];
        }
    }
}

std::vector<double> squaresOf(const RowView& rows, std::size_t count) {
    std::vector<double> squares(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const float* r = rows.row(i);
        double s = 0;
        for (std::size_t k = 0; k < rows.length; ++k) s += double(r[k]) * double(r[k]);
        squares[i] = s;
    }
    return squares;
}

// The measures of rows [r0, r1) of `a` against rows [c0, c1) of `b` into
// work.values (row-major, c1 − c0 a row). A block against itself
// (`symmetric`) fills only the entries with j >= i.
//
// Chunk by chunk of the used columns, each converted into buffers that stay
// in cache and added into the products: the rows are read once per block
// pair, never copied whole.
void blockMeasures(const RowView& a, const std::vector<double>& aSquares, std::size_t r0, std::size_t r1,
                   const RowView& b, const std::vector<double>& bSquares, std::size_t c0, std::size_t c1,
                   bool symmetric, const std::vector<std::size_t>& columns, std::size_t chunk, MeasureForm form,
                   Workspace& work) {
    const std::size_t nr = r1 - r0, nc = c1 - c0;
    work.products.assign(nr * nc, 0.0);
    for (std::size_t k0 = 0; k0 < columns.size(); k0 += chunk) {
        const std::size_t k1 = std::min(columns.size(), k0 + chunk);
        const int m = static_cast<int>(k1 - k0);
        convertRows(a, r0, r1, columns, k0, k1, work.a);
        if (symmetric) {
            // A block against itself is symmetric: its upper triangle is enough.
            cblas_dsyrk(CblasRowMajor, CblasUpper, CblasNoTrans, static_cast<int>(nr), m, 1.0, work.a.data(), m, 1.0,
                        work.products.data(), static_cast<int>(nc));
        } else {
            convertRows(b, c0, c1, columns, k0, k1, work.b);
            cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(nr), static_cast<int>(nc), m, 1.0,
                        work.a.data(), m, work.b.data(), m, 1.0, work.products.data(), static_cast<int>(nc));
        }
    }
    work.values.assign(nr * nc, 0.0f);
    for (std::size_t i = r0; i < r1; ++i)
        for (std::size_t j = symmetric ? std::max(c0, i) : c0; j < c1; ++j) {
            const std::size_t k = (i - r0) * nc + (j - c0);
            float v = fromSums(aSquares[i], bSquares[j], work.products[k], form);
            if (!(v >= recomputeBelow)) v = directMeasure(a.row(i), b.row(j), a.length, form);
            work.values[k] = v;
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

std::size_t gramBlockRows(std::size_t) {
    // The products go column chunk by column chunk (see gramChunkColumns), so
    // the rows need no copy of their own: a block is as large as its result
    // handles well (8 MB of products, the neighbours of 1024 rows at a time).
    return 1024;
}

std::size_t gramChunkColumns(std::size_t blockRows) {
    // Both blocks' chunks in double precision within 4 MB: they stay in cache
    // between being converted and being multiplied.
    return std::max<std::size_t>(64, (std::size_t(4) << 20) / sizeof(double) / (2 * std::max<std::size_t>(blockRows, 1)));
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
    const RowView view{rows.values.data(), length};
    const std::vector<double> squares = squaresOf(view, n);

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

    // Block pairs (I, J), I <= J, in row-major order.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t pairIndex = 0;
    for (std::size_t I = 0; I < blocks; ++I)
        for (std::size_t J = I; J < blocks; ++J, ++pairIndex)
            if (pairIndex % std::max<std::size_t>(share.workers, 1) == share.worker) pairs.emplace_back(I, J);
    std::atomic<bool> stopped{false};
    const std::size_t chunk = gramChunkColumns(blockRows);

    parallelFor(static_cast<int>(pairs.size()), threads, [&](int index) {
        if (stopped) return;
        if (stop && stop()) {
            stopped = true;
            return;
        }
        const auto [I, J] = pairs[static_cast<std::size_t>(index)];
        const std::size_t r0 = I * blockRows, r1 = std::min(n, r0 + blockRows);
        const std::size_t c0 = J * blockRows, c1 = std::min(n, c0 + blockRows);
        // Each thread keeps its buffers for the whole run: no fresh pages per block pair.
        thread_local Workspace work;
        blockMeasures(view, squares, r0, r1, view, squares, c0, c1, I == J, columns, chunk, form, work);
        const std::vector<float>& values = work.values;
        visit(MeasureBlock{r0, r1, c0, c1, values.data()});
    });
    return !stopped;
}

bool crossMeasures(const FingerprintRows& rows, const float* others, std::size_t otherCount, MeasureForm form,
                   unsigned threads, const std::function<void(const MeasureBlock&)>& visit,
                   const std::function<bool()>& stop) {
    singleThreadedBlas();
    const std::size_t n = rows.count, length = rows.length;
    if (n == 0 || otherCount == 0) return true;
    const RowView mine{rows.values.data(), length}, theirs{others, length};
    const std::vector<double> mySquares = squaresOf(mine, n), theirSquares = squaresOf(theirs, otherCount);
    std::vector<std::size_t> columns(length);
    for (std::size_t k = 0; k < length; ++k) columns[k] = k;
    const std::size_t blockRows = gramBlockRows(length), chunk = gramChunkColumns(blockRows);
    const std::size_t rowBlocks = (n + blockRows - 1) / blockRows, otherBlocks = (otherCount + blockRows - 1) / blockRows;
    std::atomic<bool> stopped{false};
    parallelFor(static_cast<int>(rowBlocks * otherBlocks), threads, [&](int index) {
        if (stopped) return;
        if (stop && stop()) {
            stopped = true;
            return;
        }
        const std::size_t I = static_cast<std::size_t>(index) / otherBlocks, J = static_cast<std::size_t>(index) % otherBlocks;
        const std::size_t r0 = I * blockRows, r1 = std::min(n, r0 + blockRows);
        const std::size_t c0 = J * blockRows, c1 = std::min(otherCount, c0 + blockRows);
        thread_local Workspace work;
        blockMeasures(mine, mySquares, r0, r1, theirs, theirSquares, c0, c1, false, columns, chunk, form, work);
        visit(MeasureBlock{r0, r1, c0, c1, work.values.data()});
    });
    return !stopped;
}
