/*
 * Implements the reader-facing setters, the space-group number and the fractional/Cartesian
 * conversions through the cell's stored matrices. setSpaceGroup and setSymmetryOperations both
 * compute those matrices from the cell stored at that moment. setCell leaves them untouched, so a
 * cell set afterwards does not reach the conversions.
 */
#include "model/crystal_structure.h"

#include <cmath>

#include "symmetry/space_group_operations.h"
#include "symmetry/space_group_setting.h"

int triclinicGroupNumber(const std::vector<SymmetryOperation>& operations) {
    bool inversion = false;
    for (const SymmetryOperation& op : operations)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Every rotation must be its own [0][0] entry times the identity. Any nonzero
                // off-diagonal entry or differing diagonal entry returns 0 at once; a twofold axis
                // diag(-1, 1, -1), for example, fails at [1][1].
                const long entry = std::lround(op.m[i][j]), diagonal = std::lround(op.m[0][0]);
                if (entry != (i == j ? diagonal : 0)) return 0;
                if (diagonal == -1) inversion = true;
            }
    return operations.empty() ? 0 : inversion ? 2 : 1;
}

int CrystalStructure::spaceGroupNumber() const {
    // A failed text sets the flag for good, and from then on only a file's own operations yield a
    // number, through the triclinic test.
    if (setting_ && !spaceGroupUnrecognised_) return setting_->number;
    return operationsFromFile_ ? triclinicGroupNumber(symmetryOperations_) : 0;
}

void CrystalStructure::setCell(float a, float b, float c, float alpha, float beta, float gamma) {
    cell_.a = a;
    cell_.b = b;
    cell_.c = c;
    cell_.alpha = alpha;
    cell_.beta = beta;
    cell_.gamma = gamma;
}

void CrystalStructure::setSpaceGroup(const std::string& name) {
    spaceGroupName_ = name;
    const ResolvedSpaceGroup resolved = resolveSpaceGroup(name);
    if (resolved.setting) setting_ = resolved.setting;
    else spaceGroupUnrecognised_ = true;
    // Operations are appended, not replaced, so every call adds its setting's list to whatever is
    // already there.
    symmetryOperations_.insert(symmetryOperations_.end(), resolved.operations->begin(), resolved.operations->end());
    computeCellMatrices(cell_);
}

void CrystalStructure::setSymmetryOperations(std::vector<SymmetryOperation> operations) {
    symmetryOperations_ = std::move(operations);
    operationsFromFile_ = true;
    computeCellMatrices(cell_);
    // The derived atom lists are dropped because they were built from the previous operations.
    resetDerivedAtoms();
}

void CrystalStructure::addAtom(const AtomSite& atom) {
    // Both lists start with the same atom but hold separate copies.
    originalAtoms_.push_back(atom);
    asymmetricAtoms_.push_back(atom);
}

void CrystalStructure::fracToCartesian(float x, float y, float z, float out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = cell_.fracToCart[i][0] * x + cell_.fracToCart[i][1] * y + cell_.fracToCart[i][2] * z;
}

void CrystalStructure::cartesianToFrac(float x, float y, float z, float out[3]) const {
    for (int i = 0; i < 3; ++i)
        out[i] = cell_.cartToFrac[i][0] * x + cell_.cartToFrac[i][1] * y + cell_.cartToFrac[i][2] * z;
}
