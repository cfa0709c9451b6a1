/*
 * Computes the 3D view's geometry without a drawing context: coloured cell edges, the pivot, bond
 * cylinder placement and keyboard offsets. scenePoint carries a structure point through its shift,
 * its own turns and the trackball transform into eye space. fitCamera picks pan and distance for
 * such points, and screenPointOf projects them to pixels. Both use the same half-field tangent, so
 * a fit matches what the projection shows.
 */
#include "scene/scene_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

std::array<float, 3> cartesian(const CrystalStructure& s, float x, float y, float z) {
    float p[3];
    s.fracToCartesian(x, y, z, p);
    return {p[0], p[1], p[2]};
}

}  // namespace

std::vector<ColouredSegment> cellBoxEdges(const CrystalStructure& s) {
    // Each row is one edge as two fractional corners; the first three leave the origin along a, b
    // and c.
    static const float corners[12][2][3] = {
        {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}},
        {{1, 0, 0}, {1, 1, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 1, 0}, {0, 1, 1}}, {{1, 1, 0}, {1, 1, 1}},
        {{0, 0, 1}, {1, 0, 1}}, {{0, 0, 1}, {0, 1, 1}}, {{0, 1, 1}, {1, 1, 1}}, {{1, 0, 1}, {1, 1, 1}},
    };
    static const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<ColouredSegment> edges;
    for (int e = 0; e < 12; ++e) {
        ColouredSegment segment{};
        const auto from = cartesian(s, corners[e][0][0], corners[e][0][1], corners[e][0][2]);
        const auto to = cartesian(s, corners[e][1][0], corners[e][1][1], corners[e][1][2]);
        for (int i = 0; i < 3; ++i) {
            segment.from[i] = from[i];
            segment.to[i] = to[i];
            // Edge 0, from the origin to (1,0,0), takes colours[0], red; edges 3 to 11 get 0.5 in
            // every channel.
            segment.colour[i] = e < 3 ? colours[e][i] : 0.5f;
        }
        edges.push_back(segment);
    }
    return edges;
}

std::array<float, 3> cellCentre(const CrystalStructure& s) {
    const auto origin = cartesian(s, 0, 0, 0), corner = cartesian(s, 1, 1, 1);
    return {0.5f * (origin[0] + corner[0]), 0.5f * (origin[1] + corner[1]), 0.5f * (origin[2] + corner[2])};
}

CylinderPlacement bondCylinder(const float first[3], const float second[3]) {
    const float v[3] = {first[0] - second[0], first[1] - second[1], first[2] - second[2]};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated test also catches a NaN length; a zero-length bond gets angle and length 0.
    if (!(length > 0)) return {0, {0, 0, 1}, 0};
    // Half a turn about the bisector of z and v turns z onto v.
    std::array<float, 3> axis{v[0] / length, v[1] / length, v[2] / length + 1};
    // For v along −z the sum vanishes and x is used; half a turn about x also takes z to −z. For v
    // along +x the axis is (1,0,1), which swaps x and z.
    if (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]) < 1e-6f) axis = {1, 0, 0};
    return {180.0f, axis, length};
}

bool applyViewKey(ViewKey key, bool shiftHeld, ViewOffsets& offsets) {
    if (key == ViewKey::Reset) {
        offsets = ViewOffsets{};
        return true;
    }
    int axis;
    float sign;
    switch (key) {
        case ViewKey::Left: axis = 0; sign = -1; break;
        case ViewKey::Right: axis = 0; sign = 1; break;
        case ViewKey::Up: axis = 1; sign = 1; break;
        case ViewKey::Down: axis = 1; sign = -1; break;
        case ViewKey::In: axis = 2; sign = 1; break;
        case ViewKey::Out: axis = 2; sign = -1; break;
        default: return false;
    }
    // Shift+Left lowers rotationAngles[0] by 0.5 degrees; Left alone lowers shift[0] by 0.01 of
    // the cell.
    if (shiftHeld) offsets.rotationAngles[axis] += sign * 0.5f;
    else offsets.shift[axis] += sign * 0.01f;
    return true;
}

double aspectRatio(int width, int height) {
    return height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kHalfFieldTangent = std::tan(22.5 * kPi / 180.0);

std::array<double, 3> turnedAbout(std::array<double, 3> v, double degrees, int axis) {
    const double c = std::cos(degrees * kPi / 180.0), s = std::sin(degrees * kPi / 180.0);
    // i and j follow the axis cyclically, so each turn is right-handed: 90 degrees about z takes
    // (1,0,0) to (0,1,0).
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    const double vi = v[i], vj = v[j];
    v[i] = c * vi - s * vj;
    v[j] = s * vi + c * vj;
    return v;
}

}  // namespace

std::array<double, 3> scenePoint(const std::array<double, 3>& point, const std::array<double, 3>& shiftCartesian,
                                 const std::array<float, 3>& rotationAngles, const std::array<float, 3>& pivot,
                                 const Transform4& transform) {
    std::array<double, 3> v;
    // Subtracting the pivot makes both the structure's turns and the trackball's act about it.
    for (int k = 0; k < 3; ++k) v[k] = point[k] + shiftCartesian[k] - pivot[k];
    // glRotate x, then y, then z, as matrices applied to the point: z acts first.
    v = turnedAbout(v, rotationAngles[2], 2);
    v = turnedAbout(v, rotationAngles[1], 1);
    v = turnedAbout(v, rotationAngles[0], 0);
    std::array<double, 3> out;
    // Column-major product with the upper 3×4 of transform, whose translation sits in entries 12
    // to 14.
    for (int i = 0; i < 3; ++i)
        out[i] = double(transform[i]) * v[0] + double(transform[i + 4]) * v[1] + double(transform[i + 8]) * v[2] +
                 double(transform[i + 12]);
    return out;
}

bool screenPointOf(const std::array<double, 3>& eye, int width, int height, double& x, double& y) {
    if (width <= 0 || height <= 0 || !(eye[2] < 0)) return false;
    // Half the visible height at this depth: for eye (0, 4.14, −10), depth is about 4.14, ndcY is
    // 1 and y lands at pixel 0.
    const double depth = -eye[2] * kHalfFieldTangent;
    const double ndcX = eye[0] / (depth * aspectRatio(width, height)), ndcY = eye[1] / depth;
    x = (ndcX + 1) * 0.5 * width;
    y = (1 - ndcY) * 0.5 * height;
    return std::isfinite(x) && std::isfinite(y);
}

CameraFit fitCamera(const std::vector<std::array<double, 3>>& points, double aspect, double fraction) {
    CameraFit fit;
    if (!(fraction > 0) || !(aspect > 0)) return fit;
    double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const auto& p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int k = 0; k < 2; ++k) low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
    // With no finite point, low stays at HUGE_VAL and the default fit is returned.
    if (!(low[0] <= high[0])) return fit;
    fit.panX = -(low[0] + high[0]) / 2;
    fit.panY = -(low[1] + high[1]) / 2;
    // A point p at camera distance d lands at (p.x + pan) / ((d - p.z) tan · aspect)
    // of the half-width: within `fraction` for d beyond each of these.
    double d = 0;
    for (const auto& p : points) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        // For points x = ±2, z = 0, aspect 1 and fraction 0.8, the pan is 0 and d = 2 / (0.8 ·
        // 0.414) ≈ 6.04. The p.z + 0.5 term keeps every point at least half a unit in front.
        d = std::max({d, p[2] + 0.5, p[2] + std::fabs(p[1] + fit.panY) / (fraction * kHalfFieldTangent),
                      p[2] + std::fabs(p[0] + fit.panX) / (fraction * kHalfFieldTangent * aspect)});
    }
    // If no term rises above 0, the default 30 is used.
    fit.distance = d > 0 ? d : 30.0;
    return fit;
}
