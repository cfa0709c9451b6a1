// A file's own symmetry operators: the triplet parser, the group check, and
// how the CIF reader weighs them against the space-group symbol.
#include <gtest/gtest.h>

#include <sstream>

#include "io/load_report.h"
#include "io/structure_reader.h"
#include "symmetry/operation_parser.h"
#include "symmetry/space_group_setting.h"

namespace {

// Parses CIF text from memory under the name "test.cif". Problems, site findings and the refusal
// flag are collected in notes.
CrystalStructure readCif(const std::string& text, ReadNotes& notes) {
    std::istringstream in(text);
    return StructureReader().readCifStream(in, "test.cif", &notes);
}

// A cubic cell with one atom at a general position, the symbol and the
// operator loop as given.
std::string cif(const std::string& symbol, const std::string& operatorLoop) {
    // The operator loop goes between the cell parameters and the atom loop, so each case controls
    // only the symbol and the operators. C1 at (0.1, 0.2, 0.3) is the only atom.
    return "data_t\n_symmetry_space_group_name_H-M '" + symbol +
           "'\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n" +
           operatorLoop +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\nC1 C 0.1 0.2 0.3\n";
}

}  // namespace

TEST(OperationParser, Triplets) {
    using F = Fraction;
    // The rotation is row-major, one row per output coordinate: "x-y,x,z+1/6" gives the rows
    // (1,-1,0), (1,0,0), (0,0,1). Translations are reduced into [0, 1), so "+z-1/4" becomes 3/4.
    // Decimals snap to the nearest fraction, so 0.333 becomes 1/3 and -0.1458 becomes 41/48. Sums
    // are combined, so 1/3+1/8 becomes 11/24. Upper case, spaces, leading plus signs and
    // surrounding quotes are all accepted.
    const struct {
        const char* text;
        std::array<int, 9> rotation;
        std::array<Fraction, 3> translation;
    } good[] = {
        {"x,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {F{0, 1}, F{0, 1}, F{0, 1}}},
        {"-x+1/2, y, -z", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {F{1, 2}, F{0, 1}, F{0, 1}}},
        {"1/2+X,1/2-Y,Z", {1, 0, 0, 0, -1, 0, 0, 0, 1}, {F{1, 2}, F{1, 2}, F{0, 1}}},
        {"x-y,x,z+1/6", {1, -1, 0, 1, 0, 0, 0, 0, 1}, {F{0, 1}, F{0, 1}, F{1, 6}}},
        {"+x,+y,+z-1/4", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {F{0, 1}, F{0, 1}, F{3, 4}}},
        {"0.5+x, 0.333-y, z", {1, 0, 0, 0, -1, 0, 0, 0, 1}, {F{1, 2}, F{1, 3}, F{0, 1}}},
        {"'-y, -x, 3/4+z'", {0, -1, 0, -1, 0, 0, 0, 0, 1}, {F{0, 1}, F{0, 1}, F{3, 4}}},
        // An origin moved by (5/24, 1/3, 7/12), as files of such a setting list it.
        {"z+5/8,-x+13/24,y+1/4", {0, 0, 1, -1, 0, 0, 0, 1, 0}, {F{5, 8}, F{13, 24}, F{1, 4}}},
        {"x+0.2083,y-0.1458,z+1/5", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {F{5, 24}, F{41, 48}, F{1, 5}}},
        {"x+1/3+1/8,y,z", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {F{11, 24}, F{0, 1}, F{0, 1}}},
    };
    for (const auto& c : good) {
        const ParsedOperation p = parseOperationTriplet(c.text);
        // An empty error string means the parse succeeded.
        EXPECT_EQ(p.error, "") << c.text;
        EXPECT_EQ(p.operation.rotation, c.rotation) << c.text;
        // Fractions are compared with ==, and a failure prints the parsed numerator and
        // denominator.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(p.operation.translation[i] == c.translation[i])
                << c.text << " row " << i << ": " << p.operation.translation[i].num << "/"
                << p.operation.translation[i].den;
    }
    // Each text must be rejected: it has the wrong number of coordinates, a coefficient of 2, a
    // denominator beyond 48 (1/96, 1/49 or the long prime sum), a decimal with no nearby fraction,
    // a zero denominator, a repeated axis, an unknown letter, or an empty text or coordinate.
    for (const char* bad : {"x,y", "x,y,z,x", "2x,y,z", "x,y,z+1/96", "x,y,z+0.1234567", "x,y,z+1/0", "x,x,z",
                            "x,y,q", "", "x,,z", "x,y,z+1/49",
                            "x,y,z+1/47+1/43+1/41+1/37+1/31+1/29+1/23+1/19+1/17+1/13+1/11+1/7"})
        EXPECT_NE(parseOperationTriplet(bad).error, "") << bad;
}

TEST(OperationParser, GroupsAndLoops) {
    // The identity may appear anywhere in the list. A duplicate is dropped, so three texts give
    // two operations.
    EXPECT_EQ(operationsFromTexts({"-x,-y,-z", "x,y,z"}).operations.size(), 2u);  // identity moved first
    EXPECT_EQ(operationsFromTexts({"x,y,z", "-x,-y,-z", "x,y,z"}).operations.size(), 2u);
    // A list without the identity is refused, as is one that is not closed under products: -y,x,z
    // needs its square and cube. A pure centring translation does form a group.
    EXPECT_NE(operationsFromTexts({"-x,-y,-z"}).error, "");                   // no identity
    EXPECT_NE(operationsFromTexts({"x,y,z", "-y,x,z"}).error, "");            // 4-fold without its powers
    EXPECT_EQ(operationsFromTexts({"x,y,z", "x+1/2,y+1/2,z"}).error, "");      // C centring
    // A site id such as "1" or "2" starts a new operator. The tokens between ids are concatenated,
    // so the stray "+1/2" joins "-z".
    EXPECT_EQ(joinOperationTokens({"1", "x,", "y,", "z", "2", "-x,", "-y,", "-z", "+1/2"}),
              (std::vector<std::string>{"x,y,z", "-x,-y,-z+1/2"}));
}

TEST(CifOperators, TheFilesOperatorsWinWhenTheyFormAGroup) {
    // The inversion -x+1/2 fixes x = 1/4, so this is P -1 with its inversion centre at (1/4, 1/4,
    // 1/4) rather than at the origin.
    const std::string originChoice2 =
        "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x, y, z'\n2 '-x+1/2, -y+1/2, -z+1/2'\n";
    const struct {
        const char* name;
        std::string text;
        bool fromFile;
        std::size_t operations;
        // Only the first problem note is compared.
        const char* note;  // the expected first note, or empty
    } cases[] = {
        {"agreeing", cif("P -1", "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,-z\n"), false, 2, ""},
        {"another origin", cif("P -1", originChoice2), true, 2,
         "the file's symmetry operators differ from those of \"P -1\"; the file's operators are used"},
        // Centred triclinic cells are settings no table lists: the operators name them.
        {"centred triclinic", cif("C 1", "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\nx+1/2,y+1/2,z\n"), true, 2, ""},
        {"a symbol no table knows", cif("Q 1", "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y,-z\n"), true, 2,
         "space group \"Q 1\" not recognised; the file's 2 symmetry operators are used"},
        {"one unquoted operator", cif("P 1", "_symmetry_equiv_pos_as_xyz x,y,z\n"), false, 1, ""},
        // Coordinates written for operators that cannot be used are never expanded with others.
        {"broken operators", cif("P -1", "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y\n"), false, 0,
         "symmetry operators not usable (\"-x,-y\" has 2 coordinates, not 3); the structure is left out, since "
         "its atoms are written for those operators"},
        {"no group", cif("P -1", "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-y,x,z\n"), false, 0,
         "symmetry operators not usable (they do not form a group (a product is missing)); the structure is left "
         "out, since its atoms are written for those operators"},
        {"translation past 48ths", cif("P -1", "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z+1/96\n"), false,
         0, "symmetry operators not usable (\"-x,-y,-z+1/96\": translation in \"-z+1/96\" is no fraction with a "
            "denominator up to 48); the structure is left out, since its atoms are written for those operators"},
        {"inversion centre at (5/24, 1/3, 7/12)", cif("P -1", "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x+5/12,-y+2/3,-z+7/6\n"),
         true, 2, "the file's symmetry operators differ from those of \"P -1\"; the file's operators are used"},
    };
    // Loading must succeed exactly when operators are usable. A refused structure must keep no
    // atoms, and a structure that loads keeps its single atom.
    for (const auto& c : cases) {
        ReadNotes notes;
        CrystalStructure s = readCif(c.text, notes);
        // makeLoadReport turns the structure and its notes into the report that loadSucceeded
        // judges.
        EXPECT_EQ(loadSucceeded(makeLoadReport("t.cif", "t.cif", s, notes)), c.operations > 0) << c.name;
        EXPECT_EQ(s.operationsFromFile(), c.fromFile) << c.name;
        EXPECT_EQ(s.symmetryOperations().size(), c.operations) << c.name;
        EXPECT_EQ(notes.problems.empty() ? std::string() : notes.problems.front(), c.note) << c.name;
        EXPECT_EQ(notes.refused, c.operations == 0) << c.name;
        EXPECT_EQ(s.originalAtoms().size(), c.operations == 0 ? 0u : 1u) << c.name;
    }
    // Across the other origin the atom's inversion image is elsewhere: (0.4, 0.3, 0.2), not (0.9, 0.8, 0.7).
    ReadNotes notes;
    CrystalStructure s = readCif(cif("P -1", originChoice2), notes);
    ASSERT_EQ(s.getCellAtoms().size(), 2u);
    // Index 1 is the inversion image of the single atom. Only its x is checked: -0.1 + 1/2 = 0.4.
    EXPECT_NEAR(s.getCellAtoms()[1].x(), 0.4f, 1e-6);
    EXPECT_NE(s.spaceGroupSetting(), nullptr);  // the symbol still names the setting shown
}

// The 5000 occupancies of 0.0002 add up to exactly 1. The report names the first seven labels and
// counts the rest: 5000 - 7 = 4993.
TEST(Occupancy, ThousandsOfAtomsOnOneSiteAreOneShortLineAtOnce) {
    std::string text = "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 6\n"
                       "_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n_atom_site_occupancy\n";
    for (int i = 0; i < 5000; ++i) text += "C" + std::to_string(i) + " C 0.25 0.25 0.25 0.0002\n";
    ReadNotes notes;
    readCif(text, notes);
    EXPECT_EQ(notes.siteLines, std::vector<std::string>{"atoms C0, C1, C2, C3, C4, C5, C6 and 4993 more share one "
                                                        "site; all 5000 are kept with their occupancies"});
}

// With an inversion among the operators the number is 2, and without one it is 1. A group that is
// not triclinic gets 0. The symbol is kept as written, and the operators always come from the
// file.
TEST(CifOperators, CentredTriclinicCellsGetTheirGroupNumber) {
    const struct {
        const char* symbol;
        const char* operators;
        int number;
    } cases[] = {
        {"C 1", "x,y,z\nx+1/2,y+1/2,z\n", 1},
        {"C -1", "x,y,z\n-x,-y,-z\nx+1/2,y+1/2,z\n-x+1/2,-y+1/2,-z\n", 2},
        {"I -1", "x,y,z\n-x,-y,-z\nx+1/2,y+1/2,z+1/2\n-x+1/2,-y+1/2,-z+1/2\n", 2},
        {"F 1", "x,y,z\nx,y+1/2,z+1/2\nx+1/2,y,z+1/2\nx+1/2,y+1/2,z\n", 1},
        {"Q 2", "x,y,z\n-x,y,-z\n", 0},  // monoclinic: no triclinic number to give
    };
    for (const auto& c : cases) {
        ReadNotes notes;
        const CrystalStructure s = readCif(cif(c.symbol, std::string("loop_\n_symmetry_equiv_pos_as_xyz\n") + c.operators), notes);
        EXPECT_EQ(s.spaceGroupNumber(), c.number) << c.symbol;
        EXPECT_EQ(s.spaceGroupName(), c.symbol);
        EXPECT_TRUE(s.operationsFromFile()) << c.symbol;
    }
}

TEST(Occupancy, ReadWeightedAndReported) {
    // A 50/50 split site: two carbon positions 0.6 Å apart, each half there.
    const std::string split =
        "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_occupancy\n"
        "O1 O 0.5 0.5 0.5 1\nC1A C 0.6 0.5 0.5 0.5\nC1B C 0.5 0.6 0.5 0.5(1)\nN1 N 0.2 0.2 0.2 ?\n"
        "Na1 Na 0.1 0.1 0.1 0\nK1 K 0.3 0.3 0.3 1.2\n";
    ReadNotes notes;
    // The occupancy "0.5(1)" loses its uncertainty, and "?" counts as full occupancy. An occupancy
    // of 0 drops the atom with a note, and one above 1 is clamped to 1 with a note.
    CrystalStructure s = readCif(split, notes);
    ASSERT_EQ(s.originalAtoms().size(), 5u);  // Na1 skipped
    // The remaining atoms are O1, C1A, C1B, N1 and K1, in file order.
    const float expected[5] = {1, 0.5f, 0.5f, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.originalAtoms()[i].occupancy(), expected[i]) << i;
    EXPECT_EQ(notes.problems, (std::vector<std::string>{"atom Na1 skipped: occupancy 0", "atom K1: occupancy 1.2 taken as 1"}));

    // FOX writes Occup on every atom.
    std::istringstream fox(
        "<ObjCryst>\n  <Crystal Name=\"t\" SpaceGroup=\"P 1\">\n    <Par Name=\"a\">10</Par>\n"
        "    <Par Name=\"b\">10</Par>\n    <Par Name=\"c\">10</Par>\n    <Par Name=\"alpha\">90</Par>\n"
        "    <Par Name=\"beta\">90</Par>\n    <Par Name=\"gamma\">90</Par>\n"
        "    <Atom Name=\"A\" ScattPow=\"C\" x=\"0.1\" y=\"0.2\" z=\"0.3\" Occup=\"0.25\"/>\n"
        "    <Atom Name=\"B\" ScattPow=\"C\" x=\"0.5\" y=\"0.2\" z=\"0.3\"/>\n  </Crystal>\n</ObjCryst>\n");
    // An atom without an Occup attribute gets occupancy 1.
    const CrystalStructure f = StructureReader().readFoxXMLStream(fox, "t.xml");
    ASSERT_EQ(f.originalAtoms().size(), 2u);
    EXPECT_EQ(f.originalAtoms()[0].occupancy(), 0.25f);
    EXPECT_EQ(f.originalAtoms()[1].occupancy(), 1.0f);
}

TEST(Occupancy, SiteFindingsAreReportedALineEach) {
    // Fe1/Mg1 and Co1/Ni1/Zn1 are two mixed sites (inversion images of each
    // other's positions), never merged; O1 lies 0.1 Å off the inversion centre
    // at the origin, its two images one atom.
    const std::string mixed =
        "data_t\n_symmetry_space_group_name_H-M 'P -1'\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_occupancy\nFe1 Fe 0.1 0.2 0.3 0.5\nMg1 Mg 0.9 0.8 0.7 0.5\n"
        "Co1 Co 0.3 0.3 0.3 0.3\nNi1 Ni 0.3 0.3 0.3 0.3\nZn1 Zn 0.7 0.7 0.7 0.4\nO1 O 0.02 0 0 1\n";
    ReadNotes notes;
    // With a = 5, O1 at x = 0.02 is 0.1 Å from the origin, and its inversion image is 0.2 Å away.
    CrystalStructure s = readCif(mixed, notes);
    // P -1 gives each of the six atoms two images, 12 in all. O1's two images become one, which
    // leaves 11. Fe1's image falls on Mg1, but they are different atoms, so both are kept.
    EXPECT_EQ(s.getCellAtoms().size(), 11u);
    // Site findings go to siteLines, not to problems.
    EXPECT_EQ(notes.problems, std::vector<std::string>{});
    EXPECT_EQ(notes.siteLines,
              (std::vector<std::string>{"atoms Fe1 and Mg1 share one site; both are kept with their occupancies",
                                        "atoms Co1, Ni1 and Zn1 share one site; all 3 are kept with their occupancies",
                                        "O1 lies 0.10 A from a special position; its 2 images are taken as one atom"}));
    LoadReport report = makeLoadReport("t.cif", "t.cif", s, notes);
    // Each site line is prefixed with the file name and the lines are joined by newlines. Site
    // findings alone do not make the load fail.
    EXPECT_EQ(loadProblemLine(report),
              "t.cif: atoms Fe1 and Mg1 share one site; both are kept with their occupancies\n"
              "t.cif: atoms Co1, Ni1 and Zn1 share one site; all 3 are kept with their occupancies\n"
              "t.cif: O1 lies 0.10 A from a special position; its 2 images are taken as one atom");
    EXPECT_TRUE(loadSucceeded(report));
}
