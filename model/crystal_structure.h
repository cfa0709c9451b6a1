#pragma once

#include <string>
#include <vector>

#include "model/atom_group.h"
#include "model/atom_site.h"
#include "model/unit_cell.h"
#include "symmetry/symmetry_operation.h"

struct SpaceGroupSetting;

// Two images of one atom closer than this (Å, lattice translations included)
// are the same atom. Files give coordinates to four decimals, so the images of
// an atom on a special position of a 14 Å hexagonal cell (x = 0.3333 for 1/3)
// land up to 2e-3 Å apart; two real atoms are never closer than 0.5 Å.
constexpr double atomCoincidenceTolerance = 0.01;
// Images of one atom closer than this (Å) are one atom at their mean position:
// a structure-solution program that places an atom near a special position
// means one atom there. Two distinct atoms are never merged, however close.
constexpr double imageMergeDistance = 0.5;

// Atoms of one element whose images overlap (closer than imageMergeDistance)
// in a structure that shares such sites: their occupancies were scaled by
// `factor` so that each site holds one atom at most.
struct SharedOverlap {
    std::vector<std::size_t> atoms;  // asymmetric-atom indices, ascending
    double distance = 0;             // Å, the largest distance of two of their images on one site
    double factor = 1;
};

// What the expansion merged for one asymmetric atom: how many of its
// positions (images more than atomCoincidenceTolerance apart) became one
// atom, at most, and how far the farthest of them lay from that atom (Å).
struct MergedImages {
    int positions = 1;
    double farthest = 0;
};

// One crystal structure: cell, space group and asymmetric unit as read, with
// the unit-cell content derived from them lazily and cached. A plain value:
// copying copies every list.
class CrystalStructure {
public:
    CrystalStructure() = default;

    // --- construction by the readers ---
    void setCell(float a, float b, float c, float alpha, float beta, float gamma);
    // Stores the text, appends the operations of the setting it resolves to and
    // computes the cell matrices from the cell stored now. Text that resolves to
    // no setting adds no operations and marks the space group as not recognised.
    void setSpaceGroup(const std::string& name);
    // Replaces the operations by a file's own list (identity first, a group
    // modulo lattice translations); the resolved setting, if any, stays for display.
    void setSymmetryOperations(std::vector<SymmetryOperation> operations);
    // Whether overlapping images of distinct atoms of one element share their
    // site (occupancies scaled to sum to one there), as FOX's dynamical
    // occupancy correction counts a site that its model describes twice.
    void setSharesOverlappingSites(bool share) { sharesOverlappingSites_ = share; }
    bool sharesOverlappingSites() const { return sharesOverlappingSites_; }
    // True when the operations are the file's own rather than the symbol's.
    bool operationsFromFile() const { return operationsFromFile_; }
    void addAtom(const AtomSite& atom);

    // --- cell ---
    float a() const { return cell_.a; }
    float b() const { return cell_.b; }
    float c() const { return cell_.c; }
    float alpha() const { return cell_.alpha; }
    float beta() const { return cell_.beta; }
    float gamma() const { return cell_.gamma; }
    const UnitCell& cell() const { return cell_; }
    void fracToCartesian(float x, float y, float z, float out[3]) const;
    void cartesianToFrac(float x, float y, float z, float out[3]) const;
    float cellVolume();

    // A title the file gives the structure (SHELX's TITL), empty when none.
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // --- identity and space group ---
    int id() const { return id_; }
    void setId(int id) { id_ = id; }
    const std::string& spaceGroupName() const { return spaceGroupName_; }
    const std::vector<SymmetryOperation>& symmetryOperations() const { return symmetryOperations_; }
    // The setting of the last text that resolved, or null.
    const SpaceGroupSetting* spaceGroupSetting() const { return setting_; }
    // False once a space-group text failed to resolve.
    bool spaceGroupRecognised() const { return !spaceGroupUnrecognised_; }
    // The International Tables number: the setting's, or for a file's own
    // operators of a centred triclinic cell ("C 1", "I -1"), which no table
    // lists, 1 or 2; 0 when unknown.
    int spaceGroupNumber() const;

    // --- atom lists ---
    const std::vector<AtomSite>& originalAtoms() const { return originalAtoms_; }
    const std::vector<AtomSite>& cellAtoms() const { return cellAtoms_; }
    const std::vector<AtomSite>& imageAtoms() const { return imageAtoms_; }
    const std::vector<AtomSite>& asymmetricAtoms() const { return asymmetricAtoms_; }

    bool wrapAsymmetricAtoms() const { return wrapAsymmetricAtoms_; }
    void setWrapAsymmetricAtoms(bool wrap) { wrapAsymmetricAtoms_ = wrap; }

    // --- symmetry expansion (lazy, cached until an edit) ---
    // Every asymmetric atom becomes its distinct images in the cell (coincident
    // images merged) and gets their number as its multiplicity.
    void expandAsymmetricUnit();
    void shareOverlappingSites();
    // Whether two fractional positions are one site of this cell.
    bool sameSite(const AtomSite& p, const AtomSite& q) const;
    // Their distance in Å, across cell faces (each fractional difference taken to its nearest whole).
    double siteDistance(const AtomSite& p, const AtomSite& q) const;
    // One entry per asymmetric atom once expanded, in asymmetric-atom order.
    const std::vector<MergedImages>& mergedImages() const { return mergedImages_; }
    // What sharing overlapping sites scaled, once expanded.
    const std::vector<SharedOverlap>& sharedOverlaps() const { return sharedOverlaps_; }
    void resetDerivedAtoms();
    // The same, and the memory of every derived list given back: the structure
    // keeps its original atoms and expands again when next asked.
    void releaseDerivedAtoms();
    // What the atom lists hold now, in bytes.
    std::size_t atomListBytes() const;
    const std::vector<AtomSite>& getCellAtoms();
    std::vector<AtomSite> getImageAtoms();
    std::vector<AtomSite> getAsymmetricAtoms();
    std::vector<AtomSite> getCellAtomsCartesian();
    std::vector<AtomSite> getImageAtomsCartesian();
    std::vector<AtomSite> getAsymmetricAtomsCartesian();
    std::vector<AtomSite> toCartesianAtoms(const std::vector<AtomSite>& atoms) const;
    void moveAsymmetricUnit(float dx, float dy, float dz);
    void mirrorAsymmetricUnitX();

    // --- caches of the pair-distribution methods (0 = not computed) ---
    float density() const { return density_; }
    void setDensity(float value) { density_ = value; }
    float meanMass() const { return meanMass_; }
    void setMeanMass(float value) { meanMass_ = value; }

    // --- groups of the 3D view, emptied with the derived lists ---
    std::vector<AtomGroup>& viewGroups() { return viewGroups_; }
    std::vector<AtomGroup>& viewSymmetryGroups() { return viewSymmetryGroups_; }
    std::vector<AtomGroup>& viewMolecules() { return viewMolecules_; }
    const std::vector<AtomGroup>& viewMolecules() const { return viewMolecules_; }

private:
    std::vector<AtomSite> originalAtoms_;
    std::vector<AtomSite> asymmetricAtoms_;
    std::vector<AtomSite> asymmetricAtomsCartesian_;
    std::vector<AtomSite> cellAtoms_;
    std::vector<AtomSite> imageAtoms_;
    std::vector<AtomSite> cellAtomsCartesian_;
    std::vector<AtomSite> imageAtomsCartesian_;
    std::vector<AtomGroup> viewGroups_, viewSymmetryGroups_, viewMolecules_;
    std::vector<MergedImages> mergedImages_;
    std::vector<SharedOverlap> sharedOverlaps_;
    bool sharesOverlappingSites_ = false;
    std::string spaceGroupName_;
    std::string title_;
    std::vector<SymmetryOperation> symmetryOperations_;
    UnitCell cell_;
    float volume_ = 0;
    float density_ = 0;
    float meanMass_ = 0;
    bool wrapAsymmetricAtoms_ = true;
    int id_ = -1;
    const SpaceGroupSetting* setting_ = nullptr;
    bool spaceGroupUnrecognised_ = false;
    bool operationsFromFile_ = false;
    // Set by the expansion, cleared by a reset: a P1 structure's image list is
    // legitimately empty, so emptiness cannot tell whether the cache is built.
    bool expanded_ = false;
};

// 1 when every operation's rotation is the identity, 2 when some are the
// inversion and the rest the identity (a triclinic group in any centred
// cell), else 0.
int triclinicGroupNumber(const std::vector<SymmetryOperation>& operations);

// Brings each fractional coordinate into [0, 1) as c - floor(c). A coordinate
// a hair below 0 comes out as exactly 1 in single precision; NaN, infinite and
// huge coordinates (no fractional part left in single precision) stay as they are.
void wrapIntoCell(AtomSite& atom);
