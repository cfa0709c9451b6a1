/*
 * Checks, in order, whether the file was read, whether the cell lengths are usable, whether the
 * angles are usable and whether the cell has volume. It returns the first problem found as text,
 * or an empty string when the cell can be drawn.
 */
#include "scene/view_problem.h"

#include <cmath>

std::string viewProblem(const CrystalStructure& s, const std::string& unreadReason) {
    if (!unreadReason.empty()) return "its file was not read (" + unreadReason + ")";
    const double lengths[] = {s.a(), s.b(), s.c()}, angles[] = {s.alpha(), s.beta(), s.gamma()};
    // The test is negated so that NaN is rejected too, since every comparison with NaN is false.
    for (const double length : lengths)
        if (!(std::isfinite(length) && length > 0)) return "its cell has no lengths to draw";
    const double pi = std::acos(-1.0);
    double cosines[3];
    for (int k = 0; k < 3; ++k) {
        if (!(angles[k] > 0 && angles[k] < 180)) return "its cell angles are not between 0 and 180 degrees";
        cosines[k] = std::cos(angles[k] * pi / 180);
    }
    // The volume factor 1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ.
    const double factor = 1 - cosines[0] * cosines[0] - cosines[1] * cosines[1] - cosines[2] * cosines[2] +
                          2 * cosines[0] * cosines[1] * cosines[2];
    // For example, α = β = γ = 120° gives cosines of −0.5 and a factor of 1 − 0.75 − 0.25 = 0, so
    // the three angles lie flat and no cell is closed.
    if (!(factor > 1e-12)) return "its cell angles close no cell";
    return std::string();
}
