// The unit-cell content derived from the asymmetric unit, its caches and edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>
#include <string>

#include "model/crystal_structure.h"
#include "model/work_progress.h"
#include "symmetry/coincident_sites.h"

namespace {

// The cell is a by a+1 by a+2 with beta 100°, so its axes are not orthogonal and the three lengths
// differ; a defaults to 10 Å.
CrystalStructure withAtoms(const char* group, std::initializer_list<AtomSite> atoms, float a = 10) {
    CrystalStructure s;
    s.setCell(a, a + 1, a + 2, 90, 100, 90);
    s.setSpaceGroup(group);
    for (const AtomSite& atom : atoms) s.addAtom(atom);
    return s;
}

// The type string also gives the element, as "O" later gives element number 8; it is C unless
// given.
AtomSite atom(float x, float y, float z, const char* label, const char* type = "C") {
    return AtomSite(x, y, z, label, std::string(type));
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so coordinates reached by wrapping or
// adding 1/2 still compare equal.
void expectAt(const AtomSite& a, float x, float y, float z) {
    EXPECT_FLOAT_EQ(a.x(), x);
    EXPECT_FLOAT_EQ(a.y(), y);
    EXPECT_FLOAT_EQ(a.z(), z);
}

}  // namespace

// Two atoms under the four operations of P 21/c give 8 cell atoms, listed atom by atom with each
// atom followed by its three images.
TEST(StructureExpansion, P21cListsImagesAtomByAtomInOperationOrder) {
    CrystalStructure s = withAtoms("P 21/c", {atom(0.1f, 0.2f, 0.3f, "A", "O"), atom(0.4f, 0.1f, 0.2f, "B")});
    const std::vector<AtomSite> cell = s.getCellAtoms();
    ASSERT_EQ(cell.size(), 8u);
    expectAt(cell[0], 0.1f, 0.2f, 0.3f);
    expectAt(cell[1], 0.9f, 0.7f, 0.2f);  // -x, y+1/2, -z+1/2
    expectAt(cell[2], 0.9f, 0.8f, 0.7f);  // -x, -y, -z
    expectAt(cell[3], 0.1f, 0.3f, 0.8f);  // x, -y+1/2, z+1/2
    // Images keep the label and element of the atom they come from.
    EXPECT_EQ(cell[3].label(), "A");
    EXPECT_EQ(cell[3].elementNumber(), 8);
    expectAt(cell[4], 0.4f, 0.1f, 0.2f);
    EXPECT_EQ(cell[5].label(), "B");

    // getImageAtoms leaves out the asymmetric atoms themselves, 8 - 2 = 6, so images[3] is the
    // first image of B: (0.4, 0.1, 0.2) becomes (0.6, 0.6, 0.3).
    const std::vector<AtomSite> images = s.getImageAtoms();
    ASSERT_EQ(images.size(), 6u);
    expectAt(images[0], 0.9f, 0.7f, 0.2f);
    expectAt(images[3], 0.6f, 0.6f, 0.3f);  // B under the two-fold screw
}

TEST(StructureExpansion, ImagesCloserThanHalfAnAngstromAreOneAtom) {
    // P -1 in a 10 Å cell: the images of x lie 20·x Å apart. Exactly on the
    // centre a file's occupancy is the site's and stays; images that are apart
    // were separate atoms of the file's model, so their occupancies add (at most 1).
    const struct {
        // cellAtoms and the merged fields describe what remains after merging; positions counts
        // the images merged into the first atom.
        float x, occupancy;
        std::size_t cellAtoms;
        float mergedOccupancy, mergedX;
        int positions;  // merged into the first atom
    } cases[] = {
        {0, 0.5f, 1, 0.5f, 0, 1},       {0.5f, 1, 1, 1, 0.5f, 1},    {1 - 1e-5f, 1, 1, 1, 0, 1},
        {0.01f, 1, 1, 1, 0, 2},         {0.01f, 0.5f, 1, 1, 0, 2},   {0.01f, 0.25f, 1, 0.5f, 0, 2},
        {0.024f, 1, 1, 1, 0, 2},        {0.026f, 1, 2, 1, 0.026f, 1},
    };
    // Traced: at x = 0.024 the two images lie 0.48 Å apart and merge, at 0.026 they lie 0.52 Å
    // apart and stay two atoms. Occupancies of merged images add up to at most 1, so 0.25 gives
    // 0.5, 0.5 gives 1, and 1 stays 1. An atom exactly on the centre keeps 0.5.
    for (const auto& c : cases) {
        AtomSite a = atom(c.x, 0, 0, "Na", "Na");
        a.setOccupancy(c.occupancy);
        CrystalStructure s = withAtoms("P-1", {a});
        // Merging shows in every view: the cell list, the image list (one shorter than the cell
        // list), and the multiplicity of the asymmetric atom.
        ASSERT_EQ(s.getCellAtoms().size(), c.cellAtoms) << c.x;
        EXPECT_EQ(s.getImageAtoms().size(), c.cellAtoms - 1) << c.x;
        EXPECT_EQ(s.getAsymmetricAtoms()[0].multiplicity(), int(c.cellAtoms)) << c.x;
        EXPECT_FLOAT_EQ(s.getCellAtoms()[0].occupancy(), c.mergedOccupancy) << c.x;
        EXPECT_FLOAT_EQ(s.getAsymmetricAtoms()[0].occupancy(), c.mergedOccupancy) << c.x;
        EXPECT_NEAR(s.getCellAtoms()[0].x(), c.mergedX, 1e-6) << c.x;
        EXPECT_EQ(s.mergedImages()[0].positions, c.positions) << c.x;
    }
    // A site split over three images 0.35 Å apart around a three-fold axis, a
    // third each: one atom on the axis, whole.
    CrystalStructure split;
    // A gamma of 120° gives the hexagonal cell in which P 3 has its three-fold axis along c.
    split.setCell(10, 10, 6, 90, 90, 120);
    split.setSpaceGroup("P 3");
    // x = 0.02 of 10 Å puts each image 0.2 Å from the axis, and the three lie 0.2·√3 ≈ 0.35 Å
    // apart, under 0.5. They merge onto x = 0 with occupancy 3 × 1/3 = 1, and farthest records the
    // 0.2 Å.
    AtomSite third = atom(0.02f, 0, 0.3f, "O1", "O");
    third.setOccupancy(1.0f / 3);
    split.addAtom(third);
    ASSERT_EQ(split.getCellAtoms().size(), 1u);
    EXPECT_NEAR(split.getCellAtoms()[0].x(), 0, 1e-6);
    EXPECT_NEAR(split.getCellAtoms()[0].occupancy(), 1, 1e-6);
    EXPECT_EQ(split.mergedImages()[0].positions, 3);
    EXPECT_NEAR(split.mergedImages()[0].farthest, 0.2, 1e-5);
    // Two distinct atoms are never merged, however close.
    CrystalStructure two = withAtoms("P 1", {atom(0.1f, 0.1f, 0.1f, "C1"), atom(0.11f, 0.1f, 0.1f, "C2")});
    EXPECT_EQ(two.getCellAtoms().size(), 2u);
    // Rutile, P 42/mnm: Ti on 2a, O on 4f; six atoms, not 2 × 16.
    CrystalStructure rutile;
    rutile.setCell(4.594f, 4.594f, 2.959f, 90, 90, 90);
    rutile.setSpaceGroup("P 42/m n m");
    rutile.addAtom(AtomSite(0, 0, 0, "Ti1", std::string("Ti")));
    rutile.addAtom(AtomSite(0.3053f, 0.3053f, 0, "O1", std::string("O")));
    // Ti at the origin has 2 copies and O at (x, x, 0) has 4, so the 16 operations of P 42/m n m
    // collapse to 6 atoms.
    EXPECT_EQ(rutile.getCellAtoms().size(), 6u);
    EXPECT_EQ(rutile.getAsymmetricAtoms()[0].multiplicity(), 2);
    EXPECT_EQ(rutile.getAsymmetricAtoms()[1].multiplicity(), 4);
}

TEST(StructureExpansion, WrappingBringsCoordinatesIntoTheCell) {
    const struct {
        float in, out;
    } cases[] = {{1.25f, 0.25f}, {-0.25f, 0.75f}, {0.5f, 0.5f}, {-1e-9f, 1.0f}, {3.0f, 0.0f}, {-2.5f, 0.5f}};
    for (const auto& c : cases) {
        AtomSite a = atom(c.in, 0, 0, "X");
        wrapIntoCell(a);
        EXPECT_EQ(a.x(), c.out) << c.in;
    }
    // Nothing to reduce: left as it is, and the call returns.
    for (float odd : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e30f,
                      -3e12f}) {
        // Infinities and magnitudes such as 1e30 or -3e12, where a float holds no fractional part,
        // come back unchanged.
        AtomSite a = atom(odd, 0, 0, "X");
        wrapIntoCell(a);
        EXPECT_EQ(a.x(), odd);
    }
    // NaN stays NaN.
    AtomSite a = atom(std::nanf(""), 0, 0, "X");
    wrapIntoCell(a);
    EXPECT_TRUE(std::isnan(a.x()));
}

TEST(StructureExpansion, AsymmetricUnitWrapsOnlyWhenAsked) {
    for (bool wrap : {true, false}) {
        // Coordinates outside [0, 1) in P 1, so the only cell atom is the input atom itself.
        CrystalStructure s = withAtoms("P 1", {atom(1.25f, -0.25f, 0.5f, "X")});
        s.setWrapAsymmetricAtoms(wrap);
        // The cell list is wrapped whatever the setting; the asymmetric list is wrapped only when
        // it is on, and originalAtoms always keep the input.
        expectAt(s.getCellAtoms()[0], 0.25f, 0.75f, 0.5f);
        if (wrap) expectAt(s.asymmetricAtoms()[0], 0.25f, 0.75f, 0.5f);
        else expectAt(s.asymmetricAtoms()[0], 1.25f, -0.25f, 0.5f);
        expectAt(s.originalAtoms()[0], 1.25f, -0.25f, 0.5f);
    }
}

TEST(StructureExpansion, CartesianListsFollowTheFractionalOnes) {
    // One atom under P 21/c: 4 cell atoms, 3 images and 1 asymmetric atom, in the same order as
    // the fractional lists.
    CrystalStructure s = withAtoms("P 21/c", {atom(0.1f, 0.2f, 0.3f, "A")});
    const std::vector<AtomSite> cart = s.getCellAtomsCartesian();
    ASSERT_EQ(cart.size(), 4u);
    float expected[3];
    // The expected position comes from the structure's own conversion of the fractional cell atom,
    // so this checks that the lists correspond, not the conversion itself.
    s.fracToCartesian(s.getCellAtoms()[2].x(), s.getCellAtoms()[2].y(), s.getCellAtoms()[2].z(), expected);
    expectAt(cart[2], expected[0], expected[1], expected[2]);
    EXPECT_EQ(s.getImageAtomsCartesian().size(), 3u);
    EXPECT_EQ(s.getAsymmetricAtomsCartesian().size(), 1u);
}

TEST(StructureExpansion, MovingAndMirroringRebuildFromTheEditedUnit) {
    CrystalStructure s = withAtoms("P-1", {atom(0.1f, 0.2f, 0.3f, "A")});
    // A copy of the inversion image taken before any move, used to check that moving back restores
    // it.
    const AtomSite before = s.getCellAtoms()[1];
    s.moveAsymmetricUnit(0, 0, 0);
    EXPECT_FALSE(s.cellAtoms().empty()) << "a zero move keeps the caches";

    // A nonzero move clears the cached cellAtoms list, which getCellAtoms rebuilds from the moved
    // unit.
    s.moveAsymmetricUnit(0.5f, 0, 0);
    EXPECT_TRUE(s.cellAtoms().empty());
    expectAt(s.originalAtoms()[0], 0.6f, 0.2f, 0.3f);
    // x = 0.6 inverted gives -0.6, which wraps to 0.4; y and z give 0.8 and 0.7 the same way.
    expectAt(s.getCellAtoms()[1], 0.4f, 0.8f, 0.7f);

    s.moveAsymmetricUnit(-0.5f, 0, 0);
    // 0.1 + 0.5 - 0.5 need not return exactly 0.1 in float, so this relies on expectAt's
    // tolerance.
    expectAt(s.getCellAtoms()[1], before.x(), before.y(), before.z());

    const float x = s.originalAtoms()[0].x();
    // Mirroring negates x of the original atoms and clears the caches; negating twice restores x
    // exactly.
    s.mirrorAsymmetricUnitX();
    EXPECT_TRUE(s.cellAtoms().empty());
    EXPECT_EQ(s.originalAtoms()[0].x(), -x);
    s.mirrorAsymmetricUnitX();
    EXPECT_EQ(s.originalAtoms()[0].x(), x);
}

TEST(StructureExpansion, CellVolume) {
    CrystalStructure cube;
    cube.setCell(10, 10, 10, 90, 90, 90);
    cube.setSpaceGroup("P 1");
    EXPECT_NEAR(cube.cellVolume(), 1000.0f, 1e-3);

    CrystalStructure mono;
    mono.setCell(5, 6, 7, 90, 120, 90);
    mono.setSpaceGroup("P 21/c");
    // With alpha and gamma at 90°, V = abc·sin beta = 210 · sin 120° ≈ 181.87.
    EXPECT_NEAR(mono.cellVolume(), 5 * 6 * 7 * std::sin(120 * M_PI / 180), 1e-3);
}

TEST(StructureExpansion, EmptyStructuresExpandToNothing) {
    CrystalStructure s;
    // A structure with no cell, group or atoms gives empty lists rather than failing.
    EXPECT_TRUE(s.getCellAtoms().empty());
    EXPECT_TRUE(s.getImageAtomsCartesian().empty());
    EXPECT_TRUE(s.getAsymmetricAtoms().empty());
}

// A cell of many atoms says how far its expansion and shared-site check are,
// in steps that only grow, towards the atom count.
TEST(StructureExpansion, LargeCellsReportTheirProgress) {
    CrystalStructure s;
    s.setCell(200, 200, 200, 90, 90, 90);
    s.setSpaceGroup("P 1");
    // Atoms on a grid: x and y step by 1/41, z by 1/42 every 1681 atoms, giving layers 0 to 41
    // with the last one partial, so no two atoms coincide.
    const std::size_t n = 70000;
    for (std::size_t i = 0; i < n; ++i)
        s.addAtom(AtomSite(float(i % 41) / 41, float(i / 41 % 41) / 41, float(i / 1681) / 42, "C" + std::to_string(i),
                           std::string("C")));
    std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> reports;
    // The callback records each report by stage name as a (done, total) pair.
    setWorkProgress([&](const char* stage, std::size_t done, std::size_t total) { reports[stage].push_back({done, total}); });
    coincidentSites(s);
    // Cleared before the map goes out of scope, so no later work calls a callback holding a
    // reference to it.
    setWorkProgress(nullptr);
    // Each stage must report at least twice. Every total must be the atom count, and done must
    // rise strictly yet stay below the total, so the count n itself never appears as done.
    for (const char* stage : {"expanding the cell: atoms", "checking shared sites: atoms"}) {
        const auto& steps = reports[stage];
        ASSERT_GE(steps.size(), 2u) << stage;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            EXPECT_EQ(steps[k].second, n) << stage;
            EXPECT_LT(steps[k].first, n) << stage;
            if (k > 0) {
                EXPECT_GT(steps[k].first, steps[k - 1].first) << stage;
            }
        }
    }
}
