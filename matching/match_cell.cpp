/*
 * Provides cell geometry for the matcher and turns a structure into a MatchCell. Lattices hold
 * cell vectors as rows. cartesianOf multiplies a fractional row vector by such a matrix, and given
 * the inverse it converts back. matchCellOf builds the lattice from the six parameters and rejects
 * flat or non-finite input. It then collects each kept cell atom, wrapped into the cell, with its
 * species and index.
 */
#include "matching/match_cell.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double degrees = 180.0 / 3.14159265358979323846;

double dot(const Vector3& u, const Vector3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

}  // namespace

RarestSpecies rarestSpecies(const std::vector<int>& species) {
    std::map<int, std::size_t> counts;
    for (int s : species) ++counts[s];
    RarestSpecies rarest{species.empty() ? 0 : species[0], 0};
    for (const auto& [kind, count] : counts)
        if (count < counts[rarest.species]) rarest.species = kind;
    rarest.first = static_cast<std::size_t>(std::find(species.begin(), species.end(), rarest.species) - species.begin());
    return rarest;
}

Lattice latticeOf(double a, double b, double c, double alpha, double beta, double gamma) {
    const double ca = std::cos(alpha / degrees), cb = std::cos(beta / degrees), cg = std::cos(gamma / degrees);
    const double sg = std::sin(gamma / degrees);
    // cx and cy follow from the angles of c with a and b; cz takes what is left of c's length.
    const double cx = c * cb, cy = c * (ca - cb * cg) / sg;
    const double cz2 = c * c - cx * cx - cy * cy;
    // A negative remainder from impossible angles gives cz = 0, a flat cell that matchCellOf
    // rejects by its volume.
    return Lattice{Vector3{a, 0, 0}, Vector3{b * cg, b * sg, 0}, Vector3{cx, cy, cz2 > 0 ? std::sqrt(cz2) : 0}};
}

// Signed triple product; never negative for cells latticeOf builds.
double volumeOf(const Lattice& l) {
    return l[0][0] * (l[1][1] * l[2][2] - l[1][2] * l[2][1]) - l[0][1] * (l[1][0] * l[2][2] - l[1][2] * l[2][0]) +
           l[0][2] * (l[1][0] * l[2][1] - l[1][1] * l[2][0]);
}

Lattice inverseOf(const Lattice& l) {
    const double det = volumeOf(l);
    Lattice inv{};
    // Adjugate over the determinant; a zero-volume lattice yields non-finite entries.
    inv[0][0] = (l[1][1] * l[2][2] - l[1][2] * l[2][1]) / det;
    inv[0][1] = (l[0][2] * l[2][1] - l[0][1] * l[2][2]) / det;
    inv[0][2] = (l[0][1] * l[1][2] - l[0][2] * l[1][1]) / det;
    inv[1][0] = (l[1][2] * l[2][0] - l[1][0] * l[2][2]) / det;
    inv[1][1] = (l[0][0] * l[2][2] - l[0][2] * l[2][0]) / det;
    inv[1][2] = (l[0][2] * l[1][0] - l[0][0] * l[1][2]) / det;
    inv[2][0] = (l[1][0] * l[2][1] - l[1][1] * l[2][0]) / det;
    inv[2][1] = (l[0][1] * l[2][0] - l[0][0] * l[2][1]) / det;
    inv[2][2] = (l[0][0] * l[1][1] - l[0][1] * l[1][0]) / det;
    return inv;
}

Vector3 cartesianOf(const Lattice& l, const Vector3& f) {
    Vector3 r{};
    for (int k = 0; k < 3; ++k) r[k] = f[0] * l[0][k] + f[1] * l[1][k] + f[2] * l[2][k];
    return r;
}

Vector3 fractionalOf(const Lattice& inverse, const Vector3& c) { return cartesianOf(inverse, c); }

std::array<double, 6> parametersOf(const Lattice& l) {
    const double a = std::sqrt(dot(l[0], l[0])), b = std::sqrt(dot(l[1], l[1])), c = std::sqrt(dot(l[2], l[2]));
    return {a, b, c, std::acos(dot(l[1], l[2]) / (b * c)) * degrees, std::acos(dot(l[0], l[2]) / (a * c)) * degrees,
            std::acos(dot(l[0], l[1]) / (a * b)) * degrees};
}

MatchCell matchCellOf(CrystalStructure& structure, bool includeHydrogens, std::string& problem) {
    MatchCell cell;
    cell.lattice = latticeOf(structure.a(), structure.b(), structure.c(), structure.alpha(), structure.beta(),
                             structure.gamma());
    const double volume = volumeOf(cell.lattice);
    // The negated test also rejects negative volumes.
    if (!std::isfinite(volume) || !(volume > 1e-6)) {
        problem = "the cell has no volume (" + std::to_string(structure.a()) + ", " + std::to_string(structure.b()) +
                  ", " + std::to_string(structure.c()) + " A)";
        return MatchCell{};
    }
    const std::vector<AtomSite>& atoms = structure.getCellAtoms();
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const AtomSite& atom = atoms[i];
        if (!includeHydrogens && atom.elementNumber() == 1) continue;
        const Vector3 f{atom.x(), atom.y(), atom.z()};
        if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2])) {
            problem = "atom " + atom.label() + " has coordinates that are not finite numbers";
            return MatchCell{};
        }
        // Wraps into [0, 1): −0.25 becomes 0.75 and 1.0 becomes 0.0.
        cell.frac.push_back({f[0] - std::floor(f[0]), f[1] - std::floor(f[1]), f[2] - std::floor(f[2])});
        cell.species.push_back(atom.elementNumber());
        // The index in the full atom list, hydrogens included, so it still names the atom when
        // hydrogens are skipped.
        cell.source.push_back(i);
    }
    if (cell.frac.empty()) {
        problem = includeHydrogens || atoms.empty() ? "no atoms" : "no atoms but hydrogen (compare with hydrogens)";
        return MatchCell{};
    }
    return cell;
}
