#include "symmetry/coincident_sites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

#include "model/union_find.h"
#include "model/work_progress.h"

namespace {

// Bins per axis no narrower than twice the tolerance, so that coincident
// atoms lie in the same or in neighbouring bins (periodically), and about one
// bin for every two atoms, so that a bin holds a few atoms whatever the cell
// (a small structure zeroes a small table); 0 for a degenerate cell.
std::array<int, 3> binsPerAxis(const UnitCell& cell, double tolerance, std::size_t atoms) {
    const std::array<double, 3> spacings = latticePlaneSpacings(cell);
    for (double spacing : spacings)
        if (!std::isfinite(spacing) || spacing <= 0) return {0, 0, 0};
    const double wanted = std::max(1.0, double(atoms) / 2);
    const double perLength = std::cbrt(wanted / (spacings[0] * spacings[1] * spacings[2]));
    std::array<int, 3> bins{};
    for (int k = 0; k < 3; ++k)
        bins[k] = static_cast<int>(std::clamp(std::min(std::ceil(spacings[k] * perLength),
                                                       std::floor(spacings[k] / (2 * tolerance))),
                                              1.0, 1024.0));
    return bins;
}

int binOf(float c, int bins) {
    const double wrapped = double(c) - std::floor(double(c));
    return std::clamp(static_cast<int>(wrapped * bins), 0, bins - 1);
}

}  // namespace

NearGroups nearCellAtomGroups(CrystalStructure& structure, double tolerance, bool sameElement) {
    const std::vector<AtomSite>& cell = structure.getCellAtoms();
    const std::vector<AtomSite> asymmetric = structure.getAsymmetricAtoms();
    NearGroups groups;
    groups.root.resize(cell.size());
    std::iota(groups.root.begin(), groups.root.end(), 0);
    groups.spread.assign(cell.size(), 0.0);
    const std::array<int, 3> bins = binsPerAxis(structure.cell(), tolerance, cell.size());
    if (bins[0] == 0 || asymmetric.size() < 2) return groups;

    // The cell list is atom-major: each asymmetric atom's images in a run of its multiplicity.
    std::vector<std::size_t> owner;
    owner.reserve(cell.size());
    for (std::size_t a = 0; a < asymmetric.size(); ++a)
        owner.insert(owner.end(), static_cast<std::size_t>(asymmetric[a].multiplicity()), a);
    if (owner.size() != cell.size()) return groups;
    UnionFind sets(cell.size());

    const std::size_t binCount = std::size_t(bins[0]) * bins[1] * bins[2];
    auto key = [&](const AtomSite& atom) {
        return (std::size_t(binOf(atom.x(), bins[0])) * bins[1] + binOf(atom.y(), bins[1])) * bins[2] +
               binOf(atom.z(), bins[2]);
    };
    std::vector<std::size_t> order, start(binCount + 1, 0);
    for (std::size_t i = 0; i < cell.size(); ++i)
        if (std::isfinite(cell[i].x()) && std::isfinite(cell[i].y()) && std::isfinite(cell[i].z())) {
            order.push_back(i);
            ++start[key(cell[i]) + 1];
        }
    for (std::size_t b = 0; b < binCount; ++b) start[b + 1] += start[b];
    std::vector<std::size_t> sorted(order.size());
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i : order) sorted[fill[key(cell[i])]++] = i;

    for (std::size_t n = 0; n < order.size(); ++n) {
        reportWorkEvery(1 << 15, "checking shared sites: atoms", n, order.size());
        const std::size_t i = order[n];
        const int home[3] = {binOf(cell[i].x(), bins[0]), binOf(cell[i].y(), bins[1]), binOf(cell[i].z(), bins[2])};
        // The 27 bins around, each once (fewer when an axis has under three bins).
        std::array<std::size_t, 27> neighbourBins{};
        std::size_t count = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const int b[3] = {(home[0] + dx + bins[0]) % bins[0], (home[1] + dy + bins[1]) % bins[1],
                                      (home[2] + dz + bins[2]) % bins[2]};
                    neighbourBins[count++] = (std::size_t(b[0]) * bins[1] + b[1]) * bins[2] + b[2];
                }
        std::sort(neighbourBins.begin(), neighbourBins.end());
        const auto last = std::unique(neighbourBins.begin(), neighbourBins.end());
        for (auto it = neighbourBins.begin(); it != last; ++it) {
            const std::size_t bin = *it;
            for (std::size_t s = start[bin]; s < start[bin + 1]; ++s) {
                const std::size_t j = sorted[s];
                if (owner[j] <= owner[i]) continue;
                if (sameElement && cell[i].elementNumber() != cell[j].elementNumber()) continue;
                // Atoms already joined are not measured again: many atoms on one
                // site cost one union each, not one note per pair.
                const std::size_t a = sets.find(i), b = sets.find(j);
                if (a == b) continue;
                const double d = structure.siteDistance(cell[i], cell[j]);
                if (!(d < tolerance)) continue;
                sets.join(a, b);
                const std::size_t low = std::min(a, b), high = std::max(a, b);
                groups.spread[low] = std::max({groups.spread[low], groups.spread[high], d});
            }
        }
    }
    for (std::size_t i = 0; i < cell.size(); ++i) groups.root[i] = sets.find(i);
    return groups;
}

std::vector<std::vector<std::size_t>> coincidentSites(CrystalStructure& structure) {
    const std::vector<AtomSite> asymmetric = structure.getAsymmetricAtoms();
    const NearGroups groups = nearCellAtomGroups(structure, atomCoincidenceTolerance, false);
    std::vector<std::size_t> owner;
    for (std::size_t a = 0; a < asymmetric.size(); ++a)
        owner.insert(owner.end(), static_cast<std::size_t>(asymmetric[a].multiplicity()), a);
    if (owner.size() != groups.root.size()) return {};
    // Asymmetric atoms joined through any of their images, as sets in atom order.
    UnionFind sets(asymmetric.size());
    for (std::size_t i = 0; i < owner.size(); ++i) sets.join(owner[i], owner[groups.root[i]]);
    std::map<std::size_t, std::vector<std::size_t>> members;
    for (std::size_t a = 0; a < asymmetric.size(); ++a) members[sets.find(a)].push_back(a);
    std::vector<std::vector<std::size_t>> sites;
    for (auto& [first, atoms] : members)
        if (atoms.size() > 1) sites.push_back(std::move(atoms));
    return sites;
}
