// The symmetry expansion of a structure's asymmetric unit and the edits of it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "model/crystal_structure.h"
#include "model/work_progress.h"
#include "symmetry/coincident_sites.h"

namespace {

// Applies the operation's 3x4 matrix to the fractional coordinates in double precision, with the
// fourth column as the translation, and rounds to float only once per coordinate.
AtomSite imageOf(const AtomSite& atom, const SymmetryOperation& op) {
    const double x = atom.x(), y = atom.y(), z = atom.z();
    float image[3];
    for (int i = 0; i < 3; ++i)
        image[i] = static_cast<float>(static_cast<double>(op.m[i][0]) * x + static_cast<double>(op.m[i][1]) * y +
                                      static_cast<double>(op.m[i][2]) * z + static_cast<double>(op.m[i][3]));
    // A copy keeps label, type symbol and the element resolved from it.
    AtomSite result = atom;
    result.setXYZ(image[0], image[1], image[2]);
    return result;
}

// Moves a coordinate by whole cells into the unit cell: -0.25 becomes 0.75 and 1.5 becomes 0.5.
// NaN and infinity are returned unchanged.
float wrapped(float c) {
    // Beyond 2^24 a float has no fractional part and subtracting 1 changes nothing.
    if (!std::isfinite(c) || std::fabs(c) >= 16777216.0f) return c;
    const double old = c;
    const double reduced = old - std::floor(old);
    return static_cast<float>(old + (reduced - old));
}

}  // namespace

void wrapIntoCell(AtomSite& atom) { atom.setXYZ(wrapped(atom.x()), wrapped(atom.y()), wrapped(atom.z())); }

double CrystalStructure::siteDistance(const AtomSite& p, const AtomSite& q) const {
    double d[3] = {double(p.x()) - q.x(), double(p.y()) - q.y(), double(p.z()) - q.z()};
    for (double& c : d) c -= std::nearbyint(c);
    double length2 = 0;
    for (int i = 0; i < 3; ++i) {
        const double r = double(cell_.fracToCart[i][0]) * d[0] + double(cell_.fracToCart[i][1]) * d[1] +
                         double(cell_.fracToCart[i][2]) * d[2];
        length2 += r * r;
    }
    return std::sqrt(length2);
}

bool CrystalStructure::sameSite(const AtomSite& p, const AtomSite& q) const {
    return siteDistance(p, q) < atomCoincidenceTolerance;
}

namespace {

// The images of one asymmetric atom that fall on one place (within
// atomCoincidenceTolerance): one position of the atom, `count` operations deep.
struct Position {
    // The first image found at this place; later images are compared against it alone.
    AtomSite first;
    std::array<double, 3> sum;  // of the images, each moved next to `first`
    int count;
    // Stays -1 until the grouping pass assigns the position to a merged atom.
    int group;  // the merged atom it belongs to
};

// `value` moved by whole cells to lie nearest `reference`.
double nextTo(double value, double reference) {
    // For example, value 0.98 and reference 0.02 give d = 0.96, which rounds to 1, so the result
    // is -0.02.
    const double d = value - reference;
    return reference + (d - std::nearbyint(d));
}

}  // namespace

// Expands each asymmetric atom by every operation. Its images are clustered into positions, the
// positions are joined into groups, and each group becomes one cell atom at the count-weighted
// mean. The cell atoms of one asymmetric atom are appended together. The first of them stands for
// the asymmetric atom itself, and the rest are its images, so shareOverlappingSites depends on
// this order and on the multiplicities set here.
void CrystalStructure::expandAsymmetricUnit() {
    if (!cellAtoms_.empty()) resetDerivedAtoms();
    // One record per asymmetric atom, overwritten for every atom in the loop below.
    mergedImages_.assign(asymmetricAtoms_.size(), MergedImages{});
    for (std::size_t a = 0; a < asymmetricAtoms_.size(); ++a) {
        reportWorkEvery(1 << 14, "expanding the cell: atoms", a, asymmetricAtoms_.size());
        AtomSite& atom = asymmetricAtoms_[a];
        // An atom on a special position is its own image under some operations:
        // those images are one atom. Files round coordinates (0.6667 for 2/3), so
        // such images lie a little apart; the atom is placed at their mean, the
        // position the symmetry implies, whichever of them the file wrote.
        std::vector<Position> positions;
        for (std::size_t k = 0; k < symmetryOperations_.size(); ++k) {
            AtomSite image = imageOf(atom, symmetryOperations_[k]);
            wrapIntoCell(image);
            std::size_t i = 0;
            while (i < positions.size() && !sameSite(positions[i].first, image)) ++i;
            const double p[3] = {image.x(), image.y(), image.z()};
            if (i == positions.size()) {
                positions.push_back(Position{image, {p[0], p[1], p[2]}, 1, -1});
                continue;
            }
            const AtomSite& kept = positions[i].first;
            const double q[3] = {kept.x(), kept.y(), kept.z()};
            // Images are moved next to the kept first image before summing, so images that
            // straddle a cell face average correctly: 0.999 and 0.001 give 1.0, not 0.5.
            for (int c = 0; c < 3; ++c) positions[i].sum[c] += nextTo(p[c], q[c]);
            ++positions[i].count;
        }
        // Positions of one atom closer than imageMergeDistance are one atom too:
        // structure-solution programs place atoms freely near special positions
        // and count overlapping images once. Joined transitively, in image order.
        int groups = 0;
        std::vector<std::size_t> pending;
        // Depth-first flood fill with a stack. Positions before i are already grouped, so only
        // later ones are scanned. Membership is transitive, so a chain of close positions becomes
        // one group even when its ends lie farther apart than imageMergeDistance.
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (positions[i].group >= 0) continue;
            positions[i].group = groups;
            pending.assign(1, i);
            while (!pending.empty()) {
                const std::size_t member = pending.back();
                pending.pop_back();
                for (std::size_t j = i + 1; j < positions.size(); ++j)
                    if (positions[j].group < 0 &&
                        siteDistance(positions[member].first, positions[j].first) < imageMergeDistance) {
                        positions[j].group = groups;
                        pending.push_back(j);
                    }
            }
            ++groups;
        }
        // Index where this atom's cell atoms begin in cellAtoms_.
        const std::size_t first = cellAtoms_.size();
        double farthest = 0;
        int mostPositions = 1;
        for (int g = 0; g < groups; ++g) {
            std::array<double, 3> sum{};
            int images = 0, members = 0;
            const Position* anchor = nullptr;
            for (const Position& position : positions) {
                if (position.group != g) continue;
                if (!anchor) anchor = &position;
                const AtomSite& reference = anchor->first;
                const double r[3] = {reference.x(), reference.y(), reference.z()};
                // Each position's own mean, moved next to the group's first.
                for (int c = 0; c < 3; ++c)
                    sum[c] += position.count * nextTo(position.sum[c] / position.count, r[c]);
                images += position.count;
                ++members;
            }
            // The copy keeps the anchor's label, type and other fields; only coordinates,
            // occupancy and multiplicity change below.
            AtomSite merged = anchor->first;
            merged.setXYZ(static_cast<float>(sum[0] / images), static_cast<float>(sum[1] / images),
                          static_cast<float>(sum[2] / images));
            wrapIntoCell(merged);
            // Images that were separate atoms of the file's model share out the
            // site: their occupancies add, and a site holds one atom at most.
            if (members > 1) merged.setOccupancy(std::min(1.0f, atom.occupancy() * static_cast<float>(members)));
            // The largest distance of any merged position from its group's mean, across all groups
            // of this atom, is kept in mergedImages_.
            if (members > 1)
                for (const Position& position : positions)
                    if (position.group == g) farthest = std::max(farthest, siteDistance(position.first, merged));
            mostPositions = std::max(mostPositions, members);
            merged.setMultiplicity(1);
            cellAtoms_.push_back(std::move(merged));
        }
        // With no operations there are no groups: the atom gets multiplicity 0 and no cell atom.
        if (cellAtoms_.size() > first) {
            // Only the cell atoms after the first count as images.
            imageAtoms_.insert(imageAtoms_.end(), cellAtoms_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                               cellAtoms_.end());
            // The asymmetric atom takes the occupancy of its first group, which may have been
            // raised by merging.
            atom.setOccupancy(cellAtoms_[first].occupancy());
        }
        atom.setMultiplicity(static_cast<int>(cellAtoms_.size() - first));
        mergedImages_[a] = MergedImages{mostPositions, farthest};
    }
    // Only the working copy is wrapped; originalAtoms_ keeps the file's coordinates, and
    // resetDerivedAtoms restores them.
    if (wrapAsymmetricAtoms_)
        for (AtomSite& atom : asymmetricAtoms_) wrapIntoCell(atom);
    // Set before shareOverlappingSites runs, so the sharing step cannot start a second expansion
    // through the getters.
    expanded_ = true;
    sharedOverlaps_.clear();
    if (sharesOverlappingSites_) shareOverlappingSites();
}

// Scales down the occupancies of cell atoms from different asymmetric atoms that lie within
// imageMergeDistance of one another, so that each site holds at most one atom in total. It records
// each set of sharing atoms once in sharedOverlaps_.
void CrystalStructure::shareOverlappingSites() {
    // owner maps each cell atom to its asymmetric atom, and firstImage gives each asymmetric
    // atom's first cell atom, using the contiguous order from expansion.
    std::vector<std::size_t> owner, firstImage;
    for (std::size_t a = 0; a < asymmetricAtoms_.size(); ++a) {
        firstImage.push_back(owner.size());
        owner.insert(owner.end(), static_cast<std::size_t>(asymmetricAtoms_[a].multiplicity()), a);
    }
    // The mapping holds only when the multiplicities still match cellAtoms_; otherwise nothing is
    // changed.
    if (owner.size() != cellAtoms_.size()) return;
    // root[i] names the group of cell atom i, and spread is indexed by that root.
    const NearGroups near = nearCellAtomGroups(*this, imageMergeDistance, true);
    const std::vector<std::size_t>& root = near.root;
    const std::vector<double>& spread = near.spread;
    std::map<std::size_t, std::vector<std::size_t>> sites;
    for (std::size_t i = 0; i < root.size(); ++i) sites[root[i]].push_back(i);
    std::map<std::vector<std::size_t>, SharedOverlap> found;
    for (const auto& [site, members] : sites) {
        if (members.size() < 2) continue;
        double total = 0;
        for (std::size_t m : members) total += cellAtoms_[m].occupancy();
        // For example, occupancies 0.8 and 0.6 total 1.4, so each is multiplied by 1/1.4, giving
        // about 0.571 and 0.429. Totals of 1 or less keep factor 1 but are still recorded.
        const double factor = total > 1 ? 1 / total : 1;
        std::vector<std::size_t> atoms;
        for (std::size_t m : members) {
            cellAtoms_[m].setOccupancy(static_cast<float>(cellAtoms_[m].occupancy() * factor));
            atoms.push_back(owner[m]);
        }
        std::sort(atoms.begin(), atoms.end());
        atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
        // Keyed by the sorted, deduplicated owners, so every site shared by the same atoms adds to
        // one record: the distance is the largest spread, and the factor is that of the last such
        // site.
        SharedOverlap& overlap = found[atoms];
        overlap.atoms = atoms;
        overlap.distance = std::max(overlap.distance, spread[site]);
        overlap.factor = factor;
    }
    for (auto& [atoms, overlap] : found) sharedOverlaps_.push_back(overlap);
    // Symmetry gives every image of an atom the same share; the centre's stands for all.
    for (std::size_t a = 0; a < asymmetricAtoms_.size(); ++a)
        if (asymmetricAtoms_[a].multiplicity() > 0)
            asymmetricAtoms_[a].setOccupancy(cellAtoms_[firstImage[a]].occupancy());
    // Rebuilt because imageAtoms_ holds copies taken before the occupancies were scaled.
    imageAtoms_.clear();
    for (std::size_t a = 0; a < asymmetricAtoms_.size(); ++a)
        for (int k = 1; k < asymmetricAtoms_[a].multiplicity(); ++k)
            imageAtoms_.push_back(cellAtoms_[firstImage[a] + static_cast<std::size_t>(k)]);
}

// Drops every cached derived list and restores the asymmetric atoms from originalAtoms_, which
// undoes wrapping and the occupancy and multiplicity changes made by expansion.
void CrystalStructure::resetDerivedAtoms() {
    asymmetricAtomsCartesian_.clear();
    viewGroups_.clear();
    viewSymmetryGroups_.clear();
    viewMolecules_.clear();
    cellAtoms_.clear();
    cellAtomsCartesian_.clear();
    imageAtoms_.clear();
    imageAtomsCartesian_.clear();
    asymmetricAtoms_ = originalAtoms_;
    expanded_ = false;
}

// Unlike resetDerivedAtoms, swapping with empty vectors frees the memory as well as the contents.
void CrystalStructure::releaseDerivedAtoms() {
    for (std::vector<AtomSite>* list : {&asymmetricAtomsCartesian_, &cellAtoms_, &cellAtomsCartesian_, &imageAtoms_,
                                        &imageAtomsCartesian_})
        std::vector<AtomSite>().swap(*list);
    for (std::vector<AtomGroup>* groups : {&viewGroups_, &viewSymmetryGroups_, &viewMolecules_})
        std::vector<AtomGroup>().swap(*groups);
    std::vector<MergedImages>().swap(mergedImages_);
    std::vector<SharedOverlap>().swap(sharedOverlaps_);
    asymmetricAtoms_ = originalAtoms_;
    asymmetricAtoms_.shrink_to_fit();
    expanded_ = false;
}

// Counts reserved capacity times element size, not the number of elements in use, and nothing the
// elements own.
std::size_t CrystalStructure::atomListBytes() const {
    std::size_t atoms = 0;
    for (const std::vector<AtomSite>* list : {&originalAtoms_, &asymmetricAtoms_, &asymmetricAtomsCartesian_,
                                              &cellAtoms_, &cellAtomsCartesian_, &imageAtoms_, &imageAtomsCartesian_})
        atoms += list->capacity();
    return atoms * sizeof(AtomSite) + mergedImages_.capacity() * sizeof(MergedImages) +
           sharedOverlaps_.capacity() * sizeof(SharedOverlap);
}

// Expands on first use and returns a reference that stays valid until the next reset or release.
const std::vector<AtomSite>& CrystalStructure::getCellAtoms() {
    if (!expanded_) expandAsymmetricUnit();
    return cellAtoms_;
}

std::vector<AtomSite> CrystalStructure::getImageAtoms() {
    if (!expanded_) expandAsymmetricUnit();
    return imageAtoms_;
}

std::vector<AtomSite> CrystalStructure::getAsymmetricAtoms() {
    // Expanded first: the expansion gives every atom its multiplicity.
    if (!expanded_) expandAsymmetricUnit();
    return asymmetricAtoms_;
}

// The cache is filled on first use and cleared by reset and release; an empty result is recomputed
// on every call.
std::vector<AtomSite> CrystalStructure::getCellAtomsCartesian() {
    if (cellAtomsCartesian_.empty()) cellAtomsCartesian_ = toCartesianAtoms(getCellAtoms());
    return cellAtomsCartesian_;
}

std::vector<AtomSite> CrystalStructure::getImageAtomsCartesian() {
    if (imageAtomsCartesian_.empty()) imageAtomsCartesian_ = toCartesianAtoms(getImageAtoms());
    return imageAtomsCartesian_;
}

std::vector<AtomSite> CrystalStructure::getAsymmetricAtomsCartesian() {
    if (asymmetricAtomsCartesian_.empty()) asymmetricAtomsCartesian_ = toCartesianAtoms(getAsymmetricAtoms());
    return asymmetricAtomsCartesian_;
}

// Each copy keeps every field of the atom except its coordinates, which become Cartesian.
std::vector<AtomSite> CrystalStructure::toCartesianAtoms(const std::vector<AtomSite>& atoms) const {
    std::vector<AtomSite> cartesian;
    cartesian.reserve(atoms.size());
    for (const AtomSite& atom : atoms) {
        float p[3];
        fracToCartesian(atom.x(), atom.y(), atom.z(), p);
        cartesian.push_back(atom);
        cartesian.back().setXYZ(p[0], p[1], p[2]);
    }
    return cartesian;
}

// A zero shift keeps the current expansion. Otherwise the originals are moved, without wrapping,
// and everything is expanded again on next use.
void CrystalStructure::moveAsymmetricUnit(float dx, float dy, float dz) {
    if (dx == 0 && dy == 0 && dz == 0) return;
    resetDerivedAtoms();
    for (AtomSite& atom : originalAtoms_) atom.setXYZ(atom.x() + dx, atom.y() + dy, atom.z() + dz);
    asymmetricAtoms_ = originalAtoms_;
}

void CrystalStructure::mirrorAsymmetricUnitX() {
    resetDerivedAtoms();
    for (AtomSite& atom : originalAtoms_) atom.setXYZ(-atom.x(), atom.y(), atom.z());
    asymmetricAtoms_ = originalAtoms_;
}

// The triple product a·(b×c) of the cell vectors, cached in volume_. Zero marks it as not yet
// computed, and a left-handed basis gives a negative value.
float CrystalStructure::cellVolume() {
    if (volume_ == 0) {
        float a[3], b[3], c[3];
        fracToCartesian(1, 0, 0, a);
        fracToCartesian(0, 1, 0, b);
        fracToCartesian(0, 0, 1, c);
        const float cross[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2], b[0] * c[1] - b[1] * c[0]};
        volume_ = a[0] * cross[0] + a[1] * cross[1] + a[2] * cross[2];
    }
    return volume_;
}
