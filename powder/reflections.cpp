/*
 * Lists the powder reflections of a crystal structure. reciprocalMetric turns the cell into G*,
 * and scatterersOf collects the cell atoms sorted by element. For every hkl in a box bounded by
 * the smallest spacing, squaredF sums the atoms' scattering. powderReflections then sorts by
 * spacing, merges equal spacings into one reflection with a multiplicity, applies
 * Lorentz-polarisation and drops reflections that are effectively zero. squaredStructureFactor
 * repeats these steps for a single hkl.
 */
#include "powder/reflections.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "powder/form_factors.h"

namespace {

constexpr double pi = 3.14159265358979323846;
double radians(double degrees) { return degrees * pi / 180; }
double degrees(double radians) { return radians * 180 / pi; }

// The reciprocal metric G* = G⁻¹ from the cell parameters, in double
// precision; false for a cell that closes no volume.
bool reciprocalMetric(const UnitCell& cell, double gStar[3][3]) {
    const double a = cell.a, b = cell.b, c = cell.c;
    const double ca = std::cos(radians(cell.alpha)), cb = std::cos(radians(cell.beta)), cg = std::cos(radians(cell.gamma));
    // The direct metric: g_ij is the dot product of cell axes i and j, using the cosine of the
    // angle between them.
    const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
    // The cofactor expansion along the first row gives det G, which equals the squared cell
    // volume.
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    // A non-positive, NaN or infinite determinant means the lengths and angles close no volume.
    if (!(det > 0) || !std::isfinite(det)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // Cyclic indices give the cofactors, and dividing them by det gives the inverse; the
            // [j][i] transpose makes no difference for a symmetric G.
            gStar[j][i] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
        }
    return true;
}

struct Scatterer {
    int element;
    double occupancy, x, y, z;
};

struct Raw {
    int h, k, l;
    double d, squaredF;
};

// The cell's atoms sorted by element, or why they cannot scatter.
std::string scatterersOf(CrystalStructure& structure, std::vector<Scatterer>& atoms) {
    // Appends to atoms, so callers pass an empty vector.
    for (const AtomSite& atom : structure.getCellAtoms()) {
        if (!hasXrayFormFactor(atom.elementNumber()))
            return "no X-ray form factor for " + atom.typeSymbol() + " (" + atom.label() +
                   "; the International Tables coefficients go from H to Cf), so it has no powder pattern";
        atoms.push_back({atom.elementNumber(), atom.occupancy(), atom.x(), atom.y(), atom.z()});
    }
    // Sorting puts atoms of the same element next to each other, so squaredF computes f once per
    // run of one element.
    std::sort(atoms.begin(), atoms.end(), [](const Scatterer& a, const Scatterer& b) { return a.element < b.element; });
    return std::string();
}

// |F|² at (sinθ/λ)² = q2/4, each element's f computed once and damped by the common B.
double squaredF(const std::vector<Scatterer>& atoms, double b, double q2, int h, int k, int l) {
    // q2 = 1/d² and sinθ/λ = 1/(2d), so (sinθ/λ)² = q2/4. Every atom shares one damping factor
    // exp(−B·stol2).
    const double stol2 = q2 / 4, damping = std::exp(-b * stol2);
    double re = 0, im = 0, f = 0;
    // No accepted atom has element 0, so the first atom always triggers the f computation.
    int element = 0;
    for (const Scatterer& atom : atoms) {
        if (atom.element != element) {
            element = atom.element;
            f = xrayFormFactor(element, stol2) * damping;
        }
        const double phase = 2 * pi * (h * atom.x + k * atom.y + l * atom.z);
        re += atom.occupancy * f * std::cos(phase);
        im += atom.occupancy * f * std::sin(phase);
    }
    return re * re + im * im;
}

double inverseSquaredD(const double gStar[3][3], int h, int k, int l) {
    const double v[3] = {double(h), double(k), double(l)};
    double q2 = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q2 += v[i] * gStar[i][j] * v[j];
    return q2;
}

}  // namespace

double squaredStructureFactor(CrystalStructure& structure, double b, int h, int k, int l) {
    double gStar[3][3];
    std::vector<Scatterer> atoms;
    // Either failure returns -1, and scatterersOf's message is dropped.
    if (!reciprocalMetric(structure.cell(), gStar) || !scatterersOf(structure, atoms).empty()) return -1;
    return squaredF(atoms, b, inverseSquaredD(gStar, h, k, l), h, k, l);
}

double lorentzPolarisation(double twoThetaDegrees, double monochromatorDegrees) {
    const double theta = radians(twoThetaDegrees / 2);
    const double c2 = std::cos(2 * theta), cm = std::cos(radians(monochromatorDegrees));
    const double s = std::sin(theta);
    // With no monochromator cm = 1, and the formula reduces to (1 + cos²2θ)/(2 sin²θ cosθ). At 2θ
    // = 90° this is 1/(2 · 0.5 · 0.7071) ≈ 1.414.
    return (1 + c2 * c2 * cm * cm) / (s * s * std::cos(theta) * (1 + cm * cm));
}

ReflectionList powderReflections(CrystalStructure& structure, const PowderSettings& settings, double wavelength,
                                 double lowTwoTheta, double highTwoTheta) {
    ReflectionList out;
    double gStar[3][3];
    if (!reciprocalMetric(structure.cell(), gStar)) {
        out.problem = "the cell closes no volume, so it has no reflections";
        return out;
    }
    std::vector<Scatterer> atoms;
    out.problem = scatterersOf(structure, atoms);
    if (!out.problem.empty()) return out;

    // Capping at 179.999° keeps θ below 90°. dMin is the smallest spacing that still diffracts
    // within the range.
    const double highTheta = radians(std::min(highTwoTheta, 179.999) / 2);
    const double dMin = wavelength / (2 * std::sin(highTheta));
    // A low end at or below 0 puts no upper bound on d.
    const double dMax = lowTwoTheta > 0 ? wavelength / (2 * std::sin(radians(lowTwoTheta / 2))) : 1e300;
    // |h| = |a · g| <= a / dMin for a reciprocal vector g of length 1/d.
    const int limit[3] = {static_cast<int>(std::floor(double(structure.cell().a) / dMin)),
                          static_cast<int>(std::floor(double(structure.cell().b) / dMin)),
                          static_cast<int>(std::floor(double(structure.cell().c) / dMin))};
    std::vector<Raw> raw;
    // For λ 1.5406 and a 50° top, dMin ≈ 1.823 Å, so a 10 Å axis gives indices from −5 to 5.
    for (int h = -limit[0]; h <= limit[0]; ++h)
        for (int k = -limit[1]; k <= limit[1]; ++k)
            for (int l = -limit[2]; l <= limit[2]; ++l) {
                // The origin has no finite spacing.
                if (h == 0 && k == 0 && l == 0) continue;
                const double q2 = inverseSquaredD(gStar, h, k, l);
                const double d = 1 / std::sqrt(q2);
                // The negated test also rejects a NaN d.
                if (!(d >= dMin) || d > dMax) continue;
                raw.push_back({h, k, l, d, squaredF(atoms, settings.b, q2, h, k, l)});
            }
    // Sorting by d decreasing gives 2θ increasing. Equal d values are ordered by hkl, so the
    // result does not depend on input order.
    std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) {
        return a.d != b.d ? a.d > b.d : std::tie(a.h, a.k, a.l) > std::tie(b.h, b.k, b.l);
    });
    // Reflections absent by symmetry (or a supercell's extra ones) come out as
    // rounding noise, some 1e-30 of F(000)²: they are not reflections at all.
    double f000 = 0;
    for (const Scatterer& atom : atoms) f000 += atom.occupancy * atom.element;
    // The sum of occupancy times atomic number stands in for F(000). One Na and one Cl give 28, a
    // threshold of about 7.8e-10.
    const double absent = 1e-12 * f000 * f000;
    // One reflection per spacing: equivalents differ in d only by rounding.
    for (std::size_t first = 0; first < raw.size();) {
        std::size_t end = first + 1;
        while (end < raw.size() && raw[end].d > raw[first].d * (1 - 1e-9)) ++end;
        Reflection r;
        r.h = raw[first].h;
        r.k = raw[first].k;
        r.l = raw[first].l;
        double sum = 0, dSum = 0;
        for (std::size_t i = first; i < end; ++i) {
            sum += raw[i].squaredF;
            dSum += raw[i].d;
            // Keeps the lexically largest hkl, so (1,0,0) and (−1,0,0) are reported as (1,0,0).
            if (std::tie(raw[i].h, raw[i].k, raw[i].l) > std::tie(r.h, r.k, r.l)) std::tie(r.h, r.k, r.l) =
                std::tie(raw[i].h, raw[i].k, raw[i].l);
        }
        // Every merged hkl counts, Friedel mates included, so a cubic {100} gives 6.
        r.multiplicity = static_cast<int>(end - first);
        r.d = dSum / double(end - first);
        // d ≥ dMin keeps wavelength/(2d) below 1, so asin is defined.
        r.twoTheta = degrees(2 * std::asin(wavelength / (2 * r.d)));
        r.squaredF = sum / double(end - first);
        // The intensity uses the sum, that is multiplicity × mean |F|², the same product the
        // K-alpha2 copies rebuild.
        r.intensity = sum * lorentzPolarisation(r.twoTheta, settings.monochromator);
        // The mean |F|², not the sum, is compared with the threshold.
        if (r.squaredF > absent) out.reflections.push_back(r);
        first = end;
    }
    return out;
}
