#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// The three forms of the dissimilarity, written with the sums of squares
// aa = Σa², bb = Σb² and the product ab = Σa·b over the compared samples:
//   Ratio        sqrt(|(aa + bb − 2ab) / ab|)          the 1-D measure
//   Signed       sqrt((aa + bb − 2ab) / sqrt(aa·bb))    G(r), which changes sign
//   Field        sqrt((aa + bb − 2ab) / ab)             the 2-D distance-angle measure
//   Cosine       1 − ab / sqrt(aa·bb)                   powder patterns (de Gelder)
enum class MeasureForm { Ratio, Signed, Field, Cosine };

// n fingerprints of one length, each cut to its compared samples, row-major
// in single precision (a 2-D field is one long row).
struct FingerprintRows {
    std::size_t count = 0;
    std::size_t length = 0;
    std::vector<float> values;
    const float* row(std::size_t i) const { return values.data() + i * length; }
};

// The measure of two rows, every sum in double precision: the reference.
float directMeasure(const float* a, const float* b, std::size_t length, MeasureForm form);

// A block of results: rows [rowBegin, rowEnd) against columns [columnBegin,
// columnEnd), values row-major (columnEnd − columnBegin per row). Blocks come
// with rowBegin <= columnBegin; on the diagonal block only entries with
// column >= row are meaningful.
struct MeasureBlock {
    std::size_t rowBegin, rowEnd, columnBegin, columnEnd;
    const float* values;
    float at(std::size_t row, std::size_t column) const {
        return values[(row - rowBegin) * (columnEnd - columnBegin) + (column - columnBegin)];
    }
};

// Every pair i <= j measured once, through their inner products: a BLAS
// matrix product of two blocks of rows at a time, a chunk of columns at a
// time in double precision, then the form above per entry. Entries that come
// out below 1e-3, or not as a number, are computed again directly, so that cancellation never reaches the
// result: identical rows give exactly 0 and every entry is within 1e-7 of
// directMeasure. Blocks are handed out to `threads` threads (0: one per core),
// each block computed whole by one thread with a single-threaded BLAS, so the
// values do not depend on the thread count; `visit` is called for each block,
// from the thread that computed it, and must be safe to call concurrently.
// `stop`, when given, is asked between blocks; returning true ends the run.
// Returns false when stopped.
// With `share`, only this worker's share of the block pairs is computed: the
// pairs whose index in row-major order is `share.worker` modulo
// `share.workers`, so that several processes split the work and every pair is
// computed once, each exactly as a single process would.
struct BlockShare {
    std::size_t worker = 0, workers = 1;
};
bool gramMeasures(const FingerprintRows& rows, MeasureForm form, unsigned threads,
                  const std::function<void(const MeasureBlock&)>& visit,
                  const std::function<bool()>& stop = nullptr, BlockShare share = {});

// Every row of `rows` against each of `otherCount` rows of the same length
// at `others` (not within either set), computed as gramMeasures computes an
// entry. Blocks have rows of `rows` as their rows and the others as their
// columns, every entry meaningful.
bool crossMeasures(const FingerprintRows& rows, const float* others, std::size_t otherCount, MeasureForm form,
                   unsigned threads, const std::function<void(const MeasureBlock&)>& visit,
                   const std::function<bool()>& stop = nullptr);

// Rows per block: the same for every length, since a block pair is
// multiplied a chunk of columns at a time.
std::size_t gramBlockRows(std::size_t length);
// Columns per chunk for blocks of `blockRows` rows: both blocks' chunks in
// double precision take at most 4 MB.
std::size_t gramChunkColumns(std::size_t blockRows);
