#include "similarity/triangle_record.h"

#include <algorithm>
#include <cmath>

#include "geometry/geometry.h"
#include "model/crystal_structure.h"

namespace {

// Angles below this (degrees) enter the mean as angle² / flatteningAngle.
constexpr double flatteningAngle = 1.0;

// The cube root of a product of angles has a vertical slope where two of them
// vanish: a triangle nearly on a line (every chain in a crystal makes such
// triangles, and single-precision coordinates bend them by 1e-6 Å) would move
// the fingerprint far more than any other under a tiny displacement. Squared
// below 1°, the mean angle goes to the flat triangle's 0 as height^(4/3), with
// a vanishing slope; from 1° up it is the plain cube root.
double flattened(double angle) { return angle >= flatteningAngle ? angle : angle * angle / flatteningAngle; }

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
    const double product = flattened(angleAtVertex(p2, p1, p3)) * flattened(angleAtVertex(p1, p3, p2)) *
                           flattened(angleAtVertex(p1, p2, p3));
    // A single-precision third: the mean angle of an equilateral triangle is 59.99974, not 60.
    const float meanAngle = static_cast<float>(std::pow(product, static_cast<double>(0.333333f)));
    const double weight = (double(a1.mass()) + a2.mass() + a3.mass()) * double(a1.occupancy()) * a2.occupancy() *
                          a3.occupancy();
    return TriangleRecord{static_cast<float>(perimeter), meanAngle, static_cast<float>(weight)};
}
