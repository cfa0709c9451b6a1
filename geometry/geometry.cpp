#include "geometry/geometry.h"

#include <algorithm>
#include <cmath>

double distanceBetween(const CartesianPoint& p, const CartesianPoint& q) {
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float angleAtVertex(const CartesianPoint& p, const CartesianPoint& v, const CartesianPoint& q) {
    const double u[3] = {double(q.x) - v.x, double(q.y) - v.y, double(q.z) - v.z};
    const double w[3] = {double(p.x) - v.x, double(p.y) - v.y, double(p.z) - v.z};
    const double dot = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
    const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double sine = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    if (dot == 0 && sine == 0) return 0;  // v coincides with p or q
    // atan2 keeps its accuracy for nearly straight or nearly closed angles,
    // where acos of a rounded cosine does not. The degree factor is the
    // single-precision one.
    return static_cast<float>(std::atan2(sine, dot) * double(57.295776f));
}
