#include "similarity/distance_angle_field.h"

#include "similarity/gaussian_window.h"
#include "similarity/stop_request.h"
#include "similarity/vector_exp.h"

#include <algorithm>
#include <cmath>

namespace {

// Mean angles of triangles lie in 0..60°; the grid ends a little above.
constexpr double angleSpan = 70;

std::size_t gridSize(double quotient) {
    if (!(quotient >= 0) || !(quotient < 1e9)) return 0;
    return static_cast<std::size_t>(quotient) + 1;
}

// trunc(v) held within 0..size; NaN counts as 0.
std::size_t clampedIndex(float v, std::size_t size) {
    if (!(v > 0)) return 0;
    return v >= static_cast<float>(size) ? size : static_cast<std::size_t>(v);
}

// The rows (or columns) a record touches.
struct Window {
    std::size_t first, end;
};

Window windowOf(float value, float step, float halfWindow, std::size_t size) {
    const float centre = value / step;
    return {clampedIndex(centre - halfWindow, size), clampedIndex(centre + halfWindow, size)};
}

// Grid coordinate of row or column i: a single-precision product, as the grid is laid out.
double gridCoordinate(std::size_t i, float step) { return static_cast<float>(i) * step; }

// The field while it is summed: double precision, so that it does not depend
// on the order or the number of its terms beyond rounding; row-major.
struct FieldSum {
    std::size_t columns;
    std::vector<double> values;
    double* row(std::size_t r) { return values.data() + r * columns; }
};

// One record, one exponential per grid point.
void addRecordDirect(FieldSum& field, const TriangleRecord& t, float weight, Window rows, Window columns,
                     const DistanceAngleSettings& s) {
    for (std::size_t r = rows.first; r < rows.end; ++r) {
        const double dr = gridCoordinate(r, s.step) - t.perimeter;
        for (std::size_t q = columns.first; q < columns.end; ++q) {
            const double dq = gridCoordinate(q, s.angleStep) - t.meanAngle;
            field.row(r)[q] += weight * std::exp(-s.sharpness * (dr * dr + dq * dq));
        }
    }
}

// cell += f·factor. Each element is one multiply and one add whatever the
// vector width, so the wider instructions of newer processors give the same bits.
__attribute__((target_clones("avx2", "default"))) void addScaledRow(double* cell, const double* factor, double f,
                                                                      std::size_t width) {
    for (std::size_t q = 0; q < width; ++q) cell[q] += f * factor[q];
}

// One record as the outer product of its row factors (weight included) and
// column factors: one exponential per row and per column, taken a vector at a time.
struct FactorisedAdder {
    std::vector<double> exponents, rowFactor, columnFactor;

    void operator()(FieldSum& field, const TriangleRecord& t, float weight, Window rows, Window columns,
                    const DistanceAngleSettings& s) {
        factors(rows, s.step, t.perimeter, s.sharpness, rowFactor);
        for (double& f : rowFactor) f *= weight;
        factors(columns, s.angleStep, t.meanAngle, s.sharpness, columnFactor);
        const std::size_t width = columnFactor.size();
        for (std::size_t r = rows.first; r < rows.end; ++r)
            addScaledRow(field.row(r) + columns.first, columnFactor.data(), rowFactor[r - rows.first], width);
    }

    // exp(−k·(coordinate − centre)²) over a window.
    void factors(Window w, float step, float centre, double sharpness, std::vector<double>& out) {
        exponents.clear();
        for (std::size_t i = w.first; i < w.end; ++i) {
            const double d = gridCoordinate(i, step) - centre;
            exponents.push_back(-sharpness * (d * d));
        }
        out.resize(exponents.size());
        expOfEach(exponents.data(), out.data(), exponents.size());
    }
};

// The half-windows, in rows and columns, of the settings' Gaussian.
float rowHalfWindow(const DistanceAngleSettings& s) {
    return gaussianHalfWindow(s.step, float(s.amplitude), float(s.sharpness), 0.0001);
}
float columnHalfWindow(const DistanceAngleSettings& s) {
    return gaussianHalfWindow(s.angleStep, float(s.amplitude), float(s.sharpness), 0.0001);
}

// The field summed into `sum` (rows × columns, reused from call to call).
template <typename AddRecord>
void sumField(const std::vector<TriangleRecord>& records, std::size_t rows, std::size_t columns,
              const DistanceAngleSettings& s, AddRecord&& addRecord, FieldSum& sum) {
    sum.columns = columns;
    sum.values.assign(rows * columns, 0.0);
    if (rows == 0 || columns == 0) return;
    const float hp = rowHalfWindow(s), ha = columnHalfWindow(s);
    std::size_t done = 0;
    for (const TriangleRecord& t : records) {
        if (++done % 4096 == 0 && stopRequested()) break;
        const Window rowWindow = windowOf(t.perimeter, s.step, hp, rows);
        const Window columnWindow = windowOf(t.meanAngle, s.angleStep, ha, columns);
        if (rowWindow.first >= rowWindow.end || columnWindow.first >= columnWindow.end) continue;
        addRecord(sum, t, static_cast<float>(t.weight * s.amplitude), rowWindow, columnWindow, s);
    }
}

template <typename AddRecord>
DistanceAngleField fieldOf(const std::vector<TriangleRecord>& records, int cutoffRadius,
                           const DistanceAngleSettings& s, AddRecord&& addRecord) {
    const std::size_t rows = distanceAngleRows(cutoffRadius, s.step);
    const std::size_t columns = distanceAngleColumns(s.angleStep);
    FieldSum sum;
    sumField(records, rows, columns, s, addRecord, sum);
    DistanceAngleField field(rows);
    for (std::size_t r = 0; r < rows; ++r) field[r].assign(sum.row(r), sum.row(r) + columns);
    return field;
}

}  // namespace

std::size_t distanceAngleRows(int cutoffRadius, float step) {
    return gridSize(std::trunc(static_cast<double>(cutoffRadius) / static_cast<double>(step)));
}

std::size_t distanceAngleColumns(float angleStep) {
    return gridSize(std::trunc(angleSpan / static_cast<double>(angleStep)));
}

double distanceAngleReach(int cutoffRadius, const DistanceAngleSettings& settings) {
    return cutoffRadius +
           static_cast<double>(gaussianHalfWindow(settings.step, float(settings.amplitude), float(settings.sharpness), 0.0001)) *
               settings.step;
}

DistanceAngleField distanceAngleField(const std::vector<TriangleRecord>& records, int cutoffRadius,
                                      const DistanceAngleSettings& s) {
    return fieldOf(records, cutoffRadius, s, FactorisedAdder{});
}

std::size_t distanceAngleReachedColumns(const DistanceAngleSettings& s) {
    // Half a degree more than 60° covers a mean angle rounded up in single precision.
    const double reached = std::floor(60.5 / double(s.angleStep) + double(columnHalfWindow(s))) + 1;
    const std::size_t columns = distanceAngleColumns(s.angleStep);
    return reached >= 0 && reached < double(columns) ? static_cast<std::size_t>(reached) : columns;
}

void distanceAngleFieldRows(const std::vector<TriangleRecord>& records, int cutoffRadius,
                            const DistanceAngleSettings& s, std::size_t firstRow, std::size_t endRow,
                            std::size_t width, float* out) {
    // A field is half a megabyte in double precision: each thread keeps its buffers.
    thread_local FieldSum sum;
    thread_local FactorisedAdder adder;
    const std::size_t rows = distanceAngleRows(cutoffRadius, s.step);
    const std::size_t columns = distanceAngleColumns(s.angleStep);
    sumField(records, rows, columns, s, adder, sum);
    width = std::min(width, columns);
    for (std::size_t r = firstRow; r < endRow && r < rows; ++r, out += width)
        for (std::size_t q = 0; q < width; ++q) out[q] = static_cast<float>(sum.row(r)[q]);
}

float distanceAngleFieldReach(int cutoffRadius, const DistanceAngleSettings& s) {
    // A record's rows start at trunc(perimeter / step − half-window), which must
    // be a row of the field; one row more covers the single-precision rounding.
    const double rows = double(distanceAngleRows(cutoffRadius, s.step));
    return static_cast<float>((rows + double(rowHalfWindow(s)) + 1) * double(s.step));
}

DistanceAngleField distanceAngleFieldDirect(const std::vector<TriangleRecord>& records, int cutoffRadius,
                                            const DistanceAngleSettings& s) {
    return fieldOf(records, cutoffRadius, s, addRecordDirect);
}
