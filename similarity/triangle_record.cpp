#include "similarity/triangle_record.h"

#include <algorithm>
#include <cmath>

#include "geometry/geometry.h"
#include "model/crystal_structure.h"

namespace {
constexpr double collinearTolerance = 1e-4;  // Å
}  // namespace

std::optional<TriangleRecord> triangleRecord(const AtomSite& a1, const AtomSite& a2, const AtomSite& a3, float limit) {
    const CartesianPoint p1 = pointOf(a1), p2 = pointOf(a2), p3 = pointOf(a3);
    const double d23 = distanceBetween(p2, p3);
    // Written as negations so that a NaN side or perimeter rejects too.
    if (!(d23 < limit)) return std::nullopt;
    const double d12 = distanceBetween(p1, p2), d13 = distanceBetween(p1, p3);
    const double perimeter = d12 + d13 + d23;
    if (!(perimeter < limit)) return std::nullopt;
    if (d12 < atomCoincidenceTolerance || d13 < atomCoincidenceTolerance || d23 < atomCoincidenceTolerance)
        return std::nullopt;
    // Three atoms that symmetry puts on one line come out of single-precision
    // coordinates a few 1e-6 Å off it, and the cube root below turns such a
    // sliver into a mean angle of 0.003° that depends on the file. Within
    // 1e-4 Å of a line they count as on it: mean angle 0.
    const double u[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
    const double v[3] = {double(p3.x) - p1.x, double(p3.y) - p1.y, double(p3.z) - p1.z};
    const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double height = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) /
                          std::max({d12, d13, d23});
    float meanAngle = 0;
    if (height >= collinearTolerance) {
        const double product =
            double(angleAtVertex(p2, p1, p3)) * angleAtVertex(p1, p3, p2) * angleAtVertex(p1, p2, p3);
        // A single-precision third: the mean angle of an equilateral triangle is 59.99974, not 60.
        meanAngle = static_cast<float>(std::pow(product, static_cast<double>(0.333333f)));
    }
    const double weight = (double(a1.mass()) + a2.mass() + a3.mass()) * double(a1.occupancy()) * a2.occupancy() *
                          a3.occupancy();
    return TriangleRecord{static_cast<float>(perimeter), meanAngle, static_cast<float>(weight)};
}
