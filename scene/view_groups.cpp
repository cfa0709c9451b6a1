#include "scene/view_groups.h"

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>

#include "geometry/geometry.h"

namespace {

// The whole-number shift that brings c into [0, 1); none for values that
// have no fractional part left.
float cellShift(float c) {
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
        for (int k = 0; k < 3; ++k) cell[k] = static_cast<long>(std::floor(place[k] / t));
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
            const float shift[3] = {cellShift(c[0]), cellShift(c[1]), cellShift(c[2])};
            for (AtomSite& atom : group.atoms) atom.setXYZ(atom.x() + shift[0], atom.y() + shift[1], atom.z() + shift[2]);
        }
    }
    if (s.viewMolecules().empty())
        for (const AtomGroup& group : s.viewSymmetryGroups())
            s.viewMolecules().push_back(AtomGroup{s.toCartesianAtoms(group.atoms), {}});
}

bool bonded(const AtomSite& a, const AtomSite& b, double d) {
    const double r = double(a.element().covalentRadius + b.element().covalentRadius) * double(0.01f);
    const double t = double(a.element().bondTolerance) + double(b.element().bondTolerance);
    return r - t < d && d < r + t;
}

std::vector<Bond> computeBonds(const std::vector<AtomGroup>& molecules) {
    std::vector<Bond> bonds;
    PlaceSet drawn;
    for (const AtomGroup& group : molecules)
        for (std::size_t i = 0; i < group.atoms.size(); ++i)
            for (std::size_t j = i + 1; j < group.atoms.size(); ++j) {
                const AtomSite& a = group.atoms[i];
                const AtomSite& b = group.atoms[j];
                if (!bonded(a, b, distanceBetween(pointOf(a), pointOf(b)))) continue;
                // Both ends in a fixed order, so that a bond is found whichever end comes first.
                const bool aFirst = std::make_tuple(a.x(), a.y(), a.z()) < std::make_tuple(b.x(), b.y(), b.z());
                const AtomSite& p = aFirst ? a : b;
                const AtomSite& q = aFirst ? b : a;
                if (drawn.insertIfNew({p.x(), p.y(), p.z(), q.x(), q.y(), q.z()}))
                    bonds.push_back(Bond{{a.x(), a.y(), a.z()}, {b.x(), b.y(), b.z()}});
            }
    return bonds;
}
