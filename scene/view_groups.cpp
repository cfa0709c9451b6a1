/*
 * Builds what the 3D view shows of a structure and finds its bonds. buildViewGroups makes one
 * image of each group under each symmetry operation and moves each image by a whole cell so its
 * centroid lies in [0,1). It then converts the images to Cartesian molecules, which
 * distinctViewAtoms and computeBonds take. PlaceSet serves both deduplication and bond listing: an
 * atom is stored as its place plus three zeros, a bond as its two ends.
 */
#include "scene/view_groups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "geometry/geometry.h"

namespace {

// The whole-number shift that brings c into [0, 1); none for values that
// have no fractional part left.
float cellShift(float c) {
    // floor runs in double: c = −0.3 gives shift 1, and c = 1.7 gives −1.
    if (!std::isfinite(c) || std::fabs(c) >= 16777216.0f) return 0;
    return static_cast<float>(-std::floor(double(c)));
}

AtomSite imageUnderOperation(const AtomSite& atom, const SymmetryOperation& op) {
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<float>(double(op.m[i][0]) * atom.x() + double(op.m[i][1]) * atom.y() +
                                  double(op.m[i][2]) * atom.z() + double(op.m[i][3]));
    AtomSite image = atom;
    image.setXYZ(p[0], p[1], p[2]);
    return image;
}

// Remembers places and tells whether one is new, within the coincidence
// tolerance: a hash of grid cells of that size, searched with their neighbours.
class PlaceSet {
public:
    bool insertIfNew(const std::array<double, 6>& place) {
        const double t = atomCoincidenceTolerance;
        std::array<long, 3> cell;
        // Only the first three coordinates choose a grid cell; near checks all six.
        for (int k = 0; k < 3; ++k) cell[k] = static_cast<long>(std::floor(place[k] / t));
        // A stored place within t differs by less than t on each axis, so its cell index is at
        // most one off; the 27 neighbours cover every match.
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    const auto found = cells_.find(key({cell[0] + dx, cell[1] + dy, cell[2] + dz}));
                    if (found == cells_.end()) continue;
                    for (const std::array<double, 6>& other : found->second)
                        if (near(place, other)) return false;
                }
        cells_[key(cell)].push_back(place);
        return true;
    }

private:
    static bool near(const std::array<double, 6>& a, const std::array<double, 6>& b) {
        const double t = atomCoincidenceTolerance;
        double first = 0, second = 0;
        for (int k = 0; k < 3; ++k) {
            first += (a[k] - b[k]) * (a[k] - b[k]);
            second += (a[k + 3] - b[k + 3]) * (a[k + 3] - b[k + 3]);
        }
        // Both halves must lie strictly within t; for atoms the zero halves always agree, so only
        // the place counts.
        return first < t * t && second < t * t;
    }
    static std::string key(const std::array<long, 3>& cell) {
        return std::string(reinterpret_cast<const char*>(cell.data()), sizeof(long) * 3);
    }
    std::unordered_map<std::string, std::vector<std::array<double, 6>>> cells_;
};

bool finite(const AtomSite& atom) {
    return std::isfinite(atom.x()) && std::isfinite(atom.y()) && std::isfinite(atom.z());
}

}  // namespace

std::vector<AtomSite> distinctViewAtoms(const std::vector<AtomGroup>& molecules) {
    std::vector<AtomSite> atoms;
    PlaceSet places;
    for (const AtomGroup& group : molecules)
        for (const AtomSite& atom : group.atoms)
            if (!finite(atom) || places.insertIfNew({atom.x(), atom.y(), atom.z(), 0, 0, 0})) atoms.push_back(atom);
    return atoms;
}

const std::vector<float>& centroidOf(AtomGroup& group) {
    // Computed only while the cache is empty; a group with no atoms returns an empty centroid.
    if (group.centroid.empty() && !group.atoms.empty()) {
        double sum[3] = {0, 0, 0};
        for (const AtomSite& atom : group.atoms) {
            sum[0] += atom.x();
            sum[1] += atom.y();
            sum[2] += atom.z();
        }
        const double n = static_cast<double>(group.atoms.size());
        group.centroid = {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
    }
    return group.centroid;
}

void buildViewGroups(CrystalStructure& s) {
    if (s.viewGroups().empty()) s.viewGroups().push_back(AtomGroup{s.asymmetricAtoms(), {}});
    if (s.viewSymmetryGroups().empty()) {
        for (const AtomGroup& group : s.viewGroups())
            for (const SymmetryOperation& op : s.symmetryOperations()) {
                AtomGroup image;
                for (const AtomSite& atom : group.atoms) image.atoms.push_back(imageUnderOperation(atom, op));
                s.viewSymmetryGroups().push_back(std::move(image));
            }
        for (AtomGroup& group : s.viewSymmetryGroups()) {
            const std::vector<float>& c = centroidOf(group);
            if (c.empty()) continue;
            // All atoms of an image get the same whole-cell shift: centroid (1.2, −0.3, 0.5) moves
            // everything by (−1, 1, 0).
            const float shift[3] = {cellShift(c[0]), cellShift(c[1]), cellShift(c[2])};
            for (AtomSite& atom : group.atoms) atom.setXYZ(atom.x() + shift[0], atom.y() + shift[1], atom.z() + shift[2]);
        }
    }
    // One Cartesian molecule per shifted fractional image, in the same order.
    if (s.viewMolecules().empty())
        for (const AtomGroup& group : s.viewSymmetryGroups())
            s.viewMolecules().push_back(AtomGroup{s.toCartesianAtoms(group.atoms), {}});
}

bool bonded(const AtomSite& a, const AtomSite& b, double d) {
    // Radii in pm times 0.01 give Å: radii 76 and 76 with tolerances 0.1 each give r = 1.52 and t
    // = 0.2, so the pair is bonded for 1.32 < d < 1.72.
    const double r = double(a.element().covalentRadius + b.element().covalentRadius) * double(0.01f);
    const double t = double(a.element().bondTolerance) + double(b.element().bondTolerance);
    return r - t < d && d < r + t;
}

namespace {

// Adds the bond a–b unless listed; both ends in a fixed order, so that a
// bond is found whichever end comes first.
void addBondOnce(const std::array<float, 3>& a, const std::array<float, 3>& b, PlaceSet& listed,
                 std::vector<Bond>& bonds) {
    // std::array's < compares lexicographically, so both orders of one bond give the same key,
    // while the stored bond keeps a and b as passed.
    const bool aFirst = a < b;
    const std::array<float, 3>& p = aFirst ? a : b;
    const std::array<float, 3>& q = aFirst ? b : a;
    if (listed.insertIfNew({p[0], p[1], p[2], q[0], q[1], q[2]})) bonds.push_back(Bond{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}});
}

std::array<float, 3> placeOf(const AtomSite& atom) { return {atom.x(), atom.y(), atom.z()}; }

// How far a bond by the rule can reach: r + t of the pair.
double bondReach(const AtomSite& a, const AtomSite& b) {
    return double(a.element().covalentRadius + b.element().covalentRadius) * double(0.01f) +
           double(a.element().bondTolerance) + double(b.element().bondTolerance);
}

}  // namespace

std::vector<Bond> computeBonds(const std::vector<AtomGroup>& molecules) {
    std::vector<Bond> bonds;
    PlaceSet listed;
    for (const AtomGroup& group : molecules)
        for (std::size_t i = 0; i < group.atoms.size(); ++i)
            for (std::size_t j = i + 1; j < group.atoms.size(); ++j) {
                const AtomSite& a = group.atoms[i];
                const AtomSite& b = group.atoms[j];
                if (bonded(a, b, distanceBetween(pointOf(a), pointOf(b))))
                    addBondOnce(placeOf(a), placeOf(b), listed, bonds);
            }
    return bonds;
}

std::vector<Bond> bondsAcrossImages(const std::vector<AtomSite>& drawn, const UnitCell& cell) {
    const std::array<double, 3> spacing = latticePlaneSpacings(cell);
    double reach = 0;
    // Each pair's reach is the mean of the two self reaches, so the largest self reach bounds them
    // all.
    for (const AtomSite& a : drawn) reach = std::max(reach, bondReach(a, a));
    for (double s : spacing)
        if (!(s > 0) || !std::isfinite(s) || reach / s > 8) return {};

    std::vector<std::array<double, 3>> frac;
    for (const AtomSite& atom : drawn) {
        std::array<double, 3> f{};
        for (int i = 0; i < 3; ++i)
            f[i] = double(cell.cartToFrac[i][0]) * atom.x() + double(cell.cartToFrac[i][1]) * atom.y() +
                   double(cell.cartToFrac[i][2]) * atom.z();
        frac.push_back(f);
    }
    std::vector<Bond> bonds;
    PlaceSet listed;
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = 0; j < drawn.size(); ++j) {
            const double r = bondReach(drawn[i], drawn[j]);
            std::array<long, 3> low{}, high{};
            std::array<double, 3> d{};
            bool finiteDifference = true;
            for (int k = 0; k < 3; ++k) {
                d[k] = frac[j][k] - frac[i][k];
                // A pair with a non-finite or huge difference is skipped before the casts to long.
                finiteDifference = finiteDifference && std::isfinite(d[k]) && std::fabs(d[k]) < 1e6;
                if (!finiteDifference) break;
                // The range keeps each offset d + n within r/spacing cells on its axis: with d =
                // 0.9 and r/spacing = 0.5, only n = −1 remains.
                low[k] = static_cast<long>(std::ceil(-d[k] - r / spacing[k]));
                high[k] = static_cast<long>(std::floor(-d[k] + r / spacing[k]));
            }
            if (!finiteDifference) continue;
            for (long n0 = low[0]; n0 <= high[0]; ++n0)
                for (long n1 = low[1]; n1 <= high[1]; ++n1)
                    for (long n2 = low[2]; n2 <= high[2]; ++n2) {
                        const double f[3] = {d[0] + double(n0), d[1] + double(n1), d[2] + double(n2)};
                        double v[3];
                        for (int k = 0; k < 3; ++k)
                            v[k] = double(cell.fracToCart[k][0]) * f[0] + double(cell.fracToCart[k][1]) * f[1] +
                                   double(cell.fracToCart[k][2]) * f[2];
                        if (!bonded(drawn[i], drawn[j], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) continue;
                        const std::array<float, 3> a = placeOf(drawn[i]);
                        // The far end is atom i plus the lattice-shifted vector, so it can lie
                        // outside the drawn set.
                        const std::array<float, 3> b{static_cast<float>(a[0] + v[0]), static_cast<float>(a[1] + v[1]),
                                                     static_cast<float>(a[2] + v[2])};
                        // The same segment found from j's side has its ends swapped and is dropped
                        // here.
                        addBondOnce(a, b, listed, bonds);
                    }
        }
    return bonds;
}
