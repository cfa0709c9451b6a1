#include "geometry/atom_environment.h"

#include "model/cell_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace {

// Beyond these a cell is too small (or broken) for the distances asked for.
constexpr double maxCellsPerAxis = 200;
constexpr double maxEnvironmentAtoms = 4.0e6;

std::vector<AtomSite> withoutHydrogen(std::vector<AtomSite> atoms, bool includeHydrogens) {
    if (!includeHydrogens)
        atoms.erase(std::remove_if(atoms.begin(), atoms.end(), [](const AtomSite& a) { return a.elementNumber() == 1; }),
                    atoms.end());
    return atoms;
}

// The centre atoms in fractional coordinates: each asymmetric atom's image
// under the identity, that is the atom brought into the home cell, with its
// multiplicity. Taken from the cell list so that the centres always stand
// where the environment leaves their place empty, whatever the wrapping switch.
std::vector<AtomSite> centresOf(CrystalStructure& structure, bool includeHydrogens) {
    const std::vector<AtomSite>& cell = structure.getCellAtoms();
    std::vector<AtomSite> centres = structure.getAsymmetricAtoms();
    std::size_t first = 0;
    for (AtomSite& centre : centres) {
        if (first >= cell.size()) break;
        centre.setXYZ(cell[first].x(), cell[first].y(), cell[first].z());
        first += static_cast<std::size_t>(centre.multiplicity());
    }
    return withoutHydrogen(std::move(centres), includeHydrogens);
}

}  // namespace

AtomEnvironment::AtomEnvironment(const CrystalStructure& structure, int cutoffRadius, bool includeHydrogens,
                                 double reach)
    : cutoffRadius_(cutoffRadius),
      includeHydrogens_(includeHydrogens),
      reach_(std::max<double>(reach, cutoffRadius)),
      structure_(structure) {}

void AtomEnvironment::computeCellRange() {
    const std::array<double, 3> spacings = latticePlaneSpacings(structure_.cell());
    // Fractional extent of the centre atoms (those the environment will use).
    double lowest[3] = {0, 0, 0}, highest[3] = {0, 0, 0};
    const std::vector<AtomSite> centres = centresOf(structure_, includeHydrogens_);
    for (std::size_t a = 0; a < centres.size(); ++a) {
        const double u[3] = {centres[a].x(), centres[a].y(), centres[a].z()};
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(u[k])) continue;
            lowest[k] = std::min(lowest[k], u[k]);
            highest[k] = std::max(highest[k], u[k]);
        }
    }
    // Angles that close no cell (a file's typo) can still give finite spacings.
    if (std::isfinite(spacings[0] + spacings[1] + spacings[2]) && spacings[0] > 0 && spacings[1] > 0 && spacings[2] > 0) {
        const std::string invalid = describeInvalidCell(structure_);
        if (!invalid.empty()) {
            degenerate_ = true;
            problem_ = invalid;
            return;
        }
    }
    double cells = 1;
    for (int k = 0; k < 3; ++k) {
        const double spacing = spacings[k];
        const double planes = reach_ / spacing;
        const double n = std::max(1.0, std::ceil(planes));
        // Cell t holds fractional coordinates t..t+1 along this axis; a centre at u
        // needs every t with t + 1 > u − planes and t <= u + planes.
        // Coordinates far outside the cell are the file's fault, not the range's.
        if (highest[k] - lowest[k] > 2 * maxCellsPerAxis) {
            degenerate_ = true;
            cellRange_ = CellRange{};
            std::ostringstream text;
            text << "atom coordinates along " << "abc"[k] << " run from " << lowest[k] << " to " << highest[k]
                 << ", more than " << 2 * maxCellsPerAxis << " cells apart: check the coordinates";
            problem_ = text.str();
            return;
        }
        const double low = std::min(-n, std::floor(lowest[k] - planes));
        const double high = std::max(n, std::floor(highest[k] + planes));
        if (!std::isfinite(spacing) || spacing <= 0 || !(high - low <= 2 * maxCellsPerAxis)) {
            degenerate_ = true;
            cellRange_ = CellRange{};
            std::ostringstream text;
            // A sound cell that the range asks too many copies of: the range is to blame.
            if (std::isfinite(spacing) && spacing >= 0.5)
                text << "the range needs " << (high - low + 1) << " cells along "
                     << "abc"[k] << " to reach " << reach_ << " \xc3\x85 (at most " << 2 * maxCellsPerAxis + 1
                     << "): lower 'to'";
            else
                text << "cell too small or degenerate to reach " << reach_ << " \xc3\x85";
            problem_ = text.str();
            return;
        }
        cellRange_.low[k] = static_cast<int>(low);
        cellRange_.high[k] = static_cast<int>(high);
        cells *= high - low + 1;
    }
    if (cells * static_cast<double>(structure_.getCellAtoms().size()) > maxEnvironmentAtoms) {
        degenerate_ = true;
        cellRange_ = CellRange{};
        std::ostringstream text;
        text << "the range needs about " << static_cast<long long>(cells * double(structure_.getCellAtoms().size()))
             << " atoms around the asymmetric unit to reach " << reach_ << " \xc3\x85 (at most "
             << static_cast<long long>(maxEnvironmentAtoms) << "): lower 'to'";
        problem_ = text.str();
    }
}

void AtomEnvironment::collectEnvironmentAtoms() {
    if (degenerate_ || (!centreAtoms_.empty() && !environmentAtoms_.empty())) return;
    // Each neighbour's position is computed from its fractional coordinates and
    // cell index in double precision and rounded once, so that the same atom of
    // the crystal lands on the same float however the file's cell was chosen.
    const std::vector<AtomSite> cell = withoutHydrogen(structure_.getCellAtoms(), includeHydrogens_);
    const auto& m = structure_.cell().fracToCart;
    auto placed = [&m](const AtomSite& atom, int i, int j, int k) {
        const double f[3] = {double(atom.x()) + i, double(atom.y()) + j, double(atom.z()) + k};
        AtomSite copy = atom;
        float p[3];
        for (int row = 0; row < 3; ++row)
            p[row] = static_cast<float>(double(m[row][0]) * f[0] + double(m[row][1]) * f[1] + double(m[row][2]) * f[2]);
        copy.setXYZ(p[0], p[1], p[2]);
        return copy;
    };
    environmentAtoms_.clear();
    const CellRange& range = cellRange_;
    std::size_t cells = 1;
    for (int k = 0; k < 3; ++k) cells *= static_cast<std::size_t>(range.high[k] - range.low[k] + 1);
    environmentAtoms_.reserve(cells * cell.size());
    for (const AtomSite& atom : withoutHydrogen(structure_.getImageAtoms(), includeHydrogens_))
        environmentAtoms_.push_back(placed(atom, 0, 0, 0));
    const CellRange& r = cellRange_;
    for (int i = r.low[0]; i <= r.high[0]; ++i)
        for (int j = r.low[1]; j <= r.high[1]; ++j)
            for (int k = r.low[2]; k <= r.high[2]; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                // A copy, not a rebuild from the element number: an unknown element
                // shares its number with Lr and would gain Lr's mass in every cell but
                // its own.
                for (const AtomSite& atom : cell) environmentAtoms_.push_back(placed(atom, i, j, k));
            }
    centreAtoms_.clear();
    for (const AtomSite& atom : centresOf(structure_, includeHydrogens_)) centreAtoms_.push_back(placed(atom, 0, 0, 0));
}

double AtomEnvironment::centreWeightTotal(const std::vector<AtomSite>& centres) {
    double total = 0;
    for (const AtomSite& c : centres) total += double(c.multiplicity()) * double(c.occupancy());
    return total;
}

std::string AtomEnvironment::crowdingAdvice() {
    const double volume = double(structure_.cellVolume());
    const double density = double(structure_.getCellAtoms().size()) / volume;
    if (!(volume > 0) || !(density <= 1)) {
        std::ostringstream text;
        text << "the cell holds " << density << " atoms per \xc3\x85\xc2\xb3, far more than any crystal: check its cell";
        return text.str();
    }
    return "lower 'to'";
}
