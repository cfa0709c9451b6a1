// The matrix through inner products against the direct double-precision
// formula, on real fingerprints of all five methods, with identical and nearly
// identical pairs added, and for any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

namespace {

// The formulas written out, every sum in double precision.
double reference(const float* a, const float* b, std::size_t n, MeasureForm form) {
    // Four sums are built in one pass: the squared difference d, the self products aa and bb, and
    // the cross product ab. Converting a[k] to double before subtracting keeps float rounding out
    // of each difference.
    double d = 0, aa = 0, bb = 0, ab = 0;
    for (std::size_t k = 0; k < n; ++k) {
        d += (double(a[k]) - b[k]) * (double(a[k]) - b[k]);
        aa += double(a[k]) * a[k];
        bb += double(b[k]) * b[k];
        ab += double(a[k]) * b[k];
    }
    // sqrt(aa * bb) is |a|·|b|, so Signed divides by the product of the norms. For a == b, d is 0
    // and every form returns exactly 0.
    if (form == MeasureForm::Signed) return std::sqrt(d / std::sqrt(aa * bb));
    // Field divides by the raw cross product. The last form takes the absolute value first, so the
    // square root always gets a nonnegative ratio.
    if (form == MeasureForm::Field) return std::sqrt(d / ab);
    return std::sqrt(std::fabs(d / ab));
}

// Five fixture crystals load in this order. Index 0 (rutile) and index 1 (calcite) are the rows
// copied by the test below. The load report is not checked here.
std::vector<LoadedStructure> someCrystals() {
    std::vector<LoadedStructure> structures;
    for (const char* name : {"rutile__own", "calcite__own", "vo2__own", "rocksalt__p1", "brookite__own"}) {
        LoadedFile file = loadStructureFile(std::string(TESSARA_FIXTURES) + "/invariance/" + name + ".cif");
        structures.push_back(std::move(file.structure));
    }
    return structures;
}

// Row i of `rows` scaled by (1 + eps·u) sample by sample, appended.
void appendNearCopy(FingerprintRows& rows, std::size_t i, double eps, std::mt19937& random) {
    std::uniform_real_distribution<double> u(-1, 1);
    // The source row is copied out first because push_back on rows.values may reallocate, which
    // would leave the rows.row(i) pointer dangling mid-loop.
    const std::vector<float> source(rows.row(i), rows.row(i) + rows.length);
    for (float v : source) rows.values.push_back(static_cast<float>(v * (1 + eps * u(random))));
    // Bumping count after appending length values makes row(count − 1) span exactly the new
    // samples.
    ++rows.count;
}

}  // namespace

TEST(GramMeasure, EveryEntryWithinAHairOfTheDirectFormula) {
    setRunLogEnabled(false);
    const std::vector<LoadedStructure> structures = someCrystals();
    // A fixed seed makes the near copies, and so any failure, repeat exactly from run to run.
    std::mt19937 random(11);
    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::Pdf, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Histogram, SimilarityMethod::Cumulative}) {
        const char* name = methodInfo(method).name;
        FingerprintSet set = computeFingerprints(structures, method, methodInfo(method).defaults);
        FingerprintRows& rows = set.rows;
        // Before anything is appended, there is one row per loaded structure.
        ASSERT_EQ(rows.count, structures.size()) << name;
        // An exact copy and near copies: b = a(1 + eps·u), eps down to 1e-9.
        rows.values.insert(rows.values.end(), rows.row(0), rows.row(0) + rows.length);
        ++rows.count;
        // This adds rows 6 to 9, copies of row 1 with eps from 1e-3 down to 1e-9. At 1e-9 the
        // change is far below float resolution, so each sample rounds to its source value or very
        // close to it, pushing the measure toward zero.
        for (double eps : {1e-3, 1e-5, 1e-7, 1e-9}) appendNearCopy(rows, 1, eps, random);

        // Only entries with j >= i are ever written, so the lower triangle keeps its zero fill and
        // is never read.
        std::vector<std::vector<float>> single(rows.count, std::vector<float>(rows.count)), two = single;
        // The same rows run once with one thread into single and once with two threads into two.
        // Each block callback copies its share of the upper triangle, diagonal included.
        for (auto [threads, out] : {std::pair<unsigned, std::vector<std::vector<float>>*>{1, &single}, {2, &two}})
            ASSERT_TRUE(gramMeasures(rows, set.form, threads, [out](const MeasureBlock& b) {
                for (std::size_t i = b.rowBegin; i < b.rowEnd; ++i)
                    for (std::size_t j = std::max(i, b.columnBegin); j < b.columnEnd; ++j) (*out)[i][j] = b.at(i, j);
            }));
        for (std::size_t i = 0; i < rows.count; ++i)
            for (std::size_t j = i; j < rows.count; ++j) {
                const double expected = reference(rows.row(i), rows.row(j), rows.length, set.form);
                const float got = single[i][j];
                // Within 1e-7, or half a float step where the value is larger than 1.
                const double tolerance = std::max(1e-7, std::fabs(expected) * 6e-8);
                EXPECT_NEAR(got, expected, tolerance) << name << " " << i << " " << j;
                // memcmp compares bit patterns, so one and two threads must give bitwise identical
                // floats, not just equal ones.
                EXPECT_EQ(std::memcmp(&got, &two[i][j], sizeof got), 0) << name << ": thread count changed " << i;
            }
        const std::size_t copy = structures.size();
        EXPECT_EQ(single[0][copy], 0.0f) << name << ": an identical pair";
        EXPECT_EQ(single[0][0], 0.0f) << name;
    }
    setRunLogEnabled(true);
}

TEST(GramMeasure, BlocksMeetWithoutASeam) {
    // More rows than one block holds: entries on both sides of a block edge
    // and across blocks, against the formula, for one and two threads.
    setRunLogEnabled(false);
    const FingerprintSet set =
        computeFingerprints(someCrystals(), SimilarityMethod::PdfModified, methodInfo(SimilarityMethod::PdfModified).defaults);
    setRunLogEnabled(true);
    // gramBlockRows gives how many rows one block takes at this row length. Seven rows more puts
    // the last rows into a second, partial block.
    const std::size_t n = gramBlockRows(set.rows.length) + 7;
    FingerprintRows rows = set.rows;
    std::mt19937 random(5);
    while (rows.count < n) appendNearCopy(rows, rows.count % set.rows.count, 1e-2, random);
    // Entries start at −1, which no square root can produce. An entry the callback never wrote
    // therefore fails the comparison below.
    std::vector<std::vector<float>> single(n, std::vector<float>(n, -1)), two = single;
    for (auto [threads, out] : {std::pair<unsigned, std::vector<std::vector<float>>*>{1, &single}, {2, &two}})
        ASSERT_TRUE(gramMeasures(rows, set.form, threads, [out](const MeasureBlock& b) {
            for (std::size_t i = b.rowBegin; i < b.rowEnd; ++i)
                for (std::size_t j = std::max(i, b.columnBegin); j < b.columnEnd; ++j) (*out)[i][j] = b.at(i, j);
        }));
    const std::size_t edge = gramBlockRows(set.rows.length);
    // Rows are taken on both sides of the block edge, plus the first and last rows. Each is
    // compared against every later column, so pairs that span two blocks are checked too.
    for (std::size_t i : {std::size_t(0), std::size_t(1), edge - 2, edge - 1, edge, edge + 1, n - 1})
        for (std::size_t j = i; j < n; ++j) {
            const double expected = reference(rows.row(i), rows.row(j), rows.length, set.form);
            ASSERT_NEAR(single[i][j], expected, std::max(1e-7, std::fabs(expected) * 6e-8)) << i << " " << j;
            ASSERT_EQ(std::memcmp(&single[i][j], &two[i][j], sizeof(float)), 0) << i << " " << j;
        }
}
