// CIF files: the atom loop read by its header, whole data names, space-group
// names old and new, data blocks, and the log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "io/cif_syntax.h"
#include "io/element_symbol.h"
#include "io/parse_float.h"
#include "io/structure_reader.h"
#include "scratch_directory.h"
#include "symmetry/space_group_setting.h"

namespace {

// Wraps the text in a string stream and reads it as a file called "test.cif", the name that later
// appears in the log lines. notes may stay null when a test does not look at the problems.
CrystalStructure readCif(const std::string& text, ReadNotes* notes = nullptr) {
    std::istringstream in(text);
    return StructureReader().readCifStream(in, "test.cif", notes);
}

// Six cell items shared by most tests. a and beta carry standard uncertainties in parentheses, so
// the tests that expect 10.234 and 100.5 also check that the "(3)" and "(2)" are dropped.
const char* const cellLines =
    "_cell_length_a 10.234(3)\n_cell_length_b 11\n_cell_length_c 12\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 100.5(2)\n_cell_angle_gamma 90\n";

// Reads log.txt from the current directory as one string. Tests that compare it exactly first
// create a ScratchDirectory, so the file holds only the lines their own reads wrote.
std::string logText() {
    std::ifstream log("log.txt");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

}  // namespace

// parseFloat keeps the longest number it can read. It drops a trailing uncertainty, skips leading
// spaces, reads the unknown markers "?" and "." as 0, accepts "+.5", and ignores junk after the
// number: "-2e-1x" gives -0.2.
TEST(CifSyntax, ValuesNumbersAndTokens) {
    EXPECT_EQ(parseFloat("0.1234(5)"), 0.1234f);
    EXPECT_EQ(parseFloat("  10.234"), 10.234f);
    EXPECT_EQ(parseFloat("?"), 0.0f);
    EXPECT_EQ(parseFloat("."), 0.0f);
    EXPECT_EQ(parseFloat("+.5"), 0.5f);
    EXPECT_EQ(parseFloat("-2e-1x"), -0.2f);
    // 1e308 fits a double but is far beyond the float limit of about 3.4e38, so the float result
    // overflows to infinity rather than being clamped.
    EXPECT_TRUE(std::isinf(parseFloat("1e308")));
    EXPECT_TRUE(std::isinf(parseFloat("-1e999")));
    EXPECT_TRUE(std::isnan(parseFloat("nan")));

    // extractCifValue takes the whole line and the length of its data name. A quoted value comes
    // back without quotes or padding. An unquoted value keeps the spaces after the name and loses
    // only its uncertainty: "_cell_length_a" is 14 characters, so "10.234(3)" yields " 10.234".
    const std::string tag = "_symmetry_space_group_name_H-M";
    EXPECT_EQ(extractCifValue(tag + "   'P 21/c'", tag.size()), "P 21/c");
    EXPECT_EQ(extractCifValue(tag + "   P21/c", tag.size()), "   P21/c");
    EXPECT_EQ(extractCifValue("_cell_length_a 10.234(3)", 14), " 10.234");
    // Quotes group words into one token only when they open a token, so the apostrophe in x'y
    // stays inside that word. The '#' starts a comment that drops the rest of the line.
    EXPECT_EQ(cifTokens("C1 'O 2' \"a b\" x'y 1.0 # comment"),
              (std::vector<std::string>{"C1", "O 2", "a b", "x'y", "1.0"}));
}

// Each row gives one text read three ways. In a label, a second letter counts only when it is
// lower case, so "SI4+" gives S and "HB" gives H, while the type reading gives "Si" and "HB". A
// label with no leading letter, "1x", gives an empty symbol. plainLabel is false for labels such
// as Ow1, Wat1 and HB, whose element is a guess.
TEST(CifSyntax, ElementSymbols) {
    const struct {
        const char *text, *fromType, *fromLabel;
        bool plainLabel;
    } cases[] = {
        {"Ca1", "Ca", "Ca", true}, {"C(11)", "C", "C", true}, {"O2", "O", "O", true},   {"O2-", "O", "O", true},
        {"Fe3+", "Fe", "Fe", true}, {"SI4+", "Si", "S", false}, {"Ow1", "O", "O", false}, {"HB", "HB", "H", false},
        {"1x", "1x", "", false},    {"C1A", "C", "C", true},    {"Wat1", "W", "W", false}, {"Cl", "Cl", "Cl", true},
    };
    // Streaming c.text after each check names the failing row, since all rows share these three
    // lines.
    for (const auto& c : cases) {
        EXPECT_EQ(elementSymbolFromType(c.text), c.fromType) << c.text;
        EXPECT_EQ(elementSymbolFromLabel(c.text), c.fromLabel) << c.text;
        EXPECT_EQ(labelNamesElementPlainly(c.text), c.plainLabel) << c.text;
    }
}

// None of the five rows has a type symbol, so every element comes from its label. O1 names oxygen
// plainly and is left out of the note. The four guessed labels are grouped by element into a
// single problem line for the whole file.
TEST(CifReader, ElementsGuessedFromLabelsAreSaidOnceAFile) {
    const std::string text = std::string("data_x\n_symmetry_space_group_name_H-M 'P 1'\n") + cellLines +
                             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                             "Wat1 0.1 0.1 0.1\nO1 0.2 0.2 0.2\nWat2 0.3 0.3 0.3\nOW1 0.4 0.4 0.4\nWat3 0.5 0.5 0.5\n";
    std::istringstream in(text);
    ReadNotes notes;
    const CrystalStructure s = StructureReader().readCifStream(in, "x.cif", &notes);
    ASSERT_EQ(s.originalAtoms().size(), 5u);
    // "Wat1" is read as W, which is element 74.
    EXPECT_EQ(s.originalAtoms()[0].elementNumber(), 74);
    EXPECT_EQ(notes.problems, std::vector<std::string>{"labels Wat1, Wat2, Wat3 read as W (tungsten), OW1 read as O "
                                                       "(oxygen); add _atom_site_type_symbol to say otherwise"});
    // Eight guessed labels: the note names the first five and counts the other 8 - 5 = 3. The
    // second argument is appended after "; ".
    std::vector<GuessedElement> many;
    for (int i = 1; i <= 8; ++i) many.push_back({"Wat" + std::to_string(i), "W"});
    EXPECT_EQ(guessedElementsNote(many, "say so"),
              "labels Wat1, Wat2, Wat3, Wat4, Wat5 and 3 more read as W (tungsten); say so");
}

// The atom columns arrive in an unusual order: label, occupancy, z, x, type, y. Each value must be
// placed by its header position. For C1 that gives x = 0.1234, y = 0.5 and z = 0.25. The quoted
// label 'O 2' stays one token, and the Fe1 row runs onto a second line. The blank line and the
// _geom_ item end the loop. The ScratchDirectory keeps the log exact.
TEST(CifReader, AtomLoopIsReadByItsHeader) {
    ScratchDirectory dir;
    const std::string text = std::string("data_x\n_symmetry_space_group_name_H-M 'P 21/c'\n") + cellLines +
                             "loop_\n_atom_site_label\n_atom_site_occupancy\n_atom_site_fract_z\n"
                             "_atom_site_fract_x\n_atom_site_type_symbol\n_atom_site_fract_y\n"
                             "C1 1.0 0.25 0.1234(5) C 0.5\n'O 2' 0.5 0.3 0.2 O2- 0.1\n"
                             "Fe1 1 0.5 0.5 Fe3+\n0.5\n"  // a row may continue on the next line
                             "\n_geom_bond_atom_site_label_1 C1\n";
    ReadNotes notes;
    const CrystalStructure s = readCif(text, &notes);
    ASSERT_EQ(s.originalAtoms().size(), 3u);
    const AtomSite& c1 = s.originalAtoms()[0];
    EXPECT_EQ(c1.label(), "C1");
    EXPECT_EQ(c1.typeSymbol(), "C");
    EXPECT_FLOAT_EQ(c1.x(), 0.1234f);
    EXPECT_FLOAT_EQ(c1.y(), 0.5f);
    EXPECT_FLOAT_EQ(c1.z(), 0.25f);
    EXPECT_EQ(s.originalAtoms()[1].label(), "O 2");
    // The element comes from the type symbol "O2-" with its charge removed: oxygen, 8. The Fe1 row
    // gives iron, 26, from "Fe3+".
    EXPECT_EQ(s.originalAtoms()[1].elementNumber(), 8);
    EXPECT_EQ(s.originalAtoms()[2].elementNumber(), 26);
    EXPECT_FLOAT_EQ(s.a(), 10.234f);
    EXPECT_FLOAT_EQ(s.beta(), 100.5f);
    EXPECT_EQ(s.spaceGroupName(), "P 21/c");
    // The name 'P 21/c' resolves to space-group number 14.
    EXPECT_EQ(s.spaceGroupSetting()->number, 14);
    EXPECT_TRUE(notes.problems.empty());
    // A clean read writes exactly one log line, naming the file as readCif passed it. Any problem
    // would add further lines.
    EXPECT_EQ(logText(), "starting readCifFile function: test.cif\n");
}

// Every ending is followed by a blank line and then a K1 row that must never be read. The comment
// line between Na1 and Cl1 must not end the loop, since Cl1 has to be the second atom.
TEST(CifReader, LoopsEndAtTheFirstLineThatIsNoDataRow) {
    const char* const endings[] = {"", "#END", "loop_\n_x\n1", "_cell_volume 100", "data_next"};
    for (const char* ending : endings) {
        const std::string text = std::string("_symmetry_space_group_name_H-M 'P 1'\n") + cellLines +
                                 "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                 "Na1 0 0 0\n# a comment does not end the loop\nCl1 0.5 0.5 0.5\n" + ending +
                                 "\nK1 0.1 0.1 0.1\n";
        const CrystalStructure s = readCif(text);
        // The guillemets make an empty ending visible in a failure message.
        ASSERT_EQ(s.originalAtoms().size(), 2u) << "ending «" << ending << "»";
        // This file has no type column, so 17 comes from the label "Cl1".
        EXPECT_EQ(s.originalAtoms()[1].elementNumber(), 17);  // element from the label
    }
}

// The cases cover the ways a group can be named. When both old and new names are given, the old
// _symmetry_ name is used: 'P 21/n' gives 14, not the 1 of 'P 1'. A name of "?" or "." falls back
// to whichever number item is present, old or new. A value can sit on the next line, and data
// names match in any case.
TEST(CifReader, SpaceGroupFromOldNameNewNameOrNumber) {
    const struct {
        const char* items;
        int number;
    } cases[] = {
        {"_symmetry_space_group_name_H-M 'P 21/n'\n_space_group_name_H-M_alt 'P 1'\n", 14},
        {"_space_group_name_H-M_alt 'P b n m'\n_space_group_IT_number 62\n", 62},
        {"_symmetry_space_group_name_H-M ?\n_space_group_IT_number 166\n", 166},
        {"_space_group_name_H-M_alt .\n_symmetry_Int_Tables_number 227\n", 227},
        {"_symmetry_space_group_name_H-M\n'F m -3 m'\n", 225},  // value on the next line
        {"_SYMMETRY_SPACE_GROUP_NAME_H-M 'I a -3 d'\n", 230},    // data names ignore case
    };
    for (const auto& c : cases) {
        const CrystalStructure s = readCif(std::string(c.items) + cellLines +
                                           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                           "_atom_site_fract_z\nO1 0.1 0.2 0.3\n");
        // ASSERT stops this case before the dereference below when no setting was found.
        ASSERT_NE(s.spaceGroupSetting(), nullptr) << c.items;
        EXPECT_EQ(s.spaceGroupSetting()->number, c.number) << c.items;
    }
    // 'P b n m' is group 62 in a non-standard axis order. The setting records this in its
    // extension, "cab".
    const CrystalStructure pbnm = readCif(std::string("_space_group_name_H-M_alt 'P b n m'\n") + cellLines +
                                          "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                          "_atom_site_fract_z\nO1 0.1 0.2 0.3\n");
    EXPECT_EQ(pbnm.spaceGroupSetting()->extension, "cab");
}

// Three decoys come before the real atom loop. The title's text field holds lines that look like
// items, the bond loop uses _atom_site_ labels as its values, and the aniso loop's names also
// begin "_atom_site_". Only the last loop may give atoms. The cell edge must stay 10.234, not the
// 99 inside the text field.
TEST(CifReader, TextFieldsAndOtherLoopsAreNotMistakenForAtoms) {
    const std::string text = std::string("data_a\n_publ_section_title\n;\n_atom_site_label in a title\n"
                                         "_cell_length_a 99\n;\n_symmetry_space_group_name_H-M 'P -1'\n") +
                             cellLines +
                             "loop_\n_geom_bond_atom_site_label_1\n_geom_bond_atom_site_label_2\n_geom_bond_distance\n"
                             "C1 C2 1.5\n\nloop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\nC1 0.01\n\n"
                             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                             "C1 0.1 0.2 0.3\nC2 0.2 0.3 0.4\n";
    const CrystalStructure s = readCif(text);
    EXPECT_EQ(s.originalAtoms().size(), 2u);
    EXPECT_FLOAT_EQ(s.a(), 10.234f);
}

// data_global has no atoms and is passed over. data_first is the first block with atoms and is the
// one read, even though data_second has more atoms. Ignoring the later block is reported once,
// both in notes and in the log.
TEST(CifReader, FirstBlockWithAtomsWins) {
    ScratchDirectory dir;
    const std::string atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const std::string text = std::string("data_global\n_journal_year 2000\n") + "data_first\n" +
                             "_symmetry_space_group_name_H-M 'P 1'\n" + cellLines + atoms + "Na1 0 0 0\n\n" +
                             "data_second\n_symmetry_space_group_name_H-M 'F m -3 m'\n" + cellLines + atoms +
                             "Cl1 0.5 0.5 0.5\nK1 0 0 0\n";
    ReadNotes notes;
    const CrystalStructure s = readCif(text, &notes);
    EXPECT_EQ(s.originalAtoms().size(), 1u);
    // P 1 has a single operation. Taking 'F m -3 m' from the second block would give many more.
    EXPECT_EQ(s.symmetryOperations().size(), 1u);
    ASSERT_EQ(notes.problems.size(), 1u);
    EXPECT_EQ(notes.problems[0], "data blocks after data_first ignored");
    EXPECT_EQ(logText(),
              "starting readCifFile function: test.cif\nreadCifFile: data blocks after data_first ignored\n");
}

// The file is written in binary mode, so every "\r\n" reaches the reader unchanged. The type must
// come back as "Si" with no carriage return, and z from the last column must still read as 0.3.
TEST(CifReader, WindowsLineEndsAndFileErrors) {
    ScratchDirectory dir;
    std::string text = std::string("_symmetry_space_group_name_H-M 'P 1'\n") + cellLines +
                       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\nSi1 Si 0.1 0.2 0.3\n";
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    { std::ofstream("crlf.cif", std::ios::binary) << crlf; }
    const CrystalStructure s = StructureReader().readCifFile("crlf.cif");
    ASSERT_EQ(s.originalAtoms().size(), 1u);
    EXPECT_EQ(s.originalAtoms()[0].typeSymbol(), "Si");
    EXPECT_FLOAT_EQ(s.originalAtoms()[0].z(), 0.3f);

    ReadNotes notes;
    // For a path that cannot be opened, notes.opened is false and the structure is empty, without
    // a throw. The log then gains a "fail()" line.
    const CrystalStructure missing = StructureReader().readCifFile("missing.cif", &notes);
    EXPECT_FALSE(notes.opened);
    EXPECT_TRUE(missing.originalAtoms().empty());
    // Both reads share one directory, so the log holds the lines of the two reads in order.
    EXPECT_EQ(logText(), "starting readCifFile function: crlf.cif\nstarting readCifFile function: missing.cif\nfail()\n");
}

// All four cases name group 167. Without an explicit suffix, the cell decides the axes: equal
// edges with equal non-90° angles give R, and a = b with gamma = 120 gives H. An "H" suffix, with
// a space or a colon, chooses hexagonal axes even for a rhombohedral cell.
TEST(CifReader, RhombohedralCellsReadTheSymbolOnRhombohedralAxes) {
    const std::string atoms =
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.25 0.25 0.25\n";
    const struct {
        const char *group, *cell, *extension;
    } cases[] = {
        {"R -3 c", "5 5 5 47 47 47", "R"},      // rhombohedral cell
        {"R -3 c", "5 5 17 90 90 120", "H"},    // hexagonal cell
        {"R -3 c H", "5 5 5 47 47 47", "H"},    // axes named explicitly
        {"R -3 c:H", "5 5 5 47 47 47", "H"},
    };
    for (const auto& c : cases) {
        // Each cell is one string of six numbers, so a case fits on one line. It is split here
        // into the six items.
        std::istringstream cell(c.cell);
        float v[6];
        for (float& x : v) cell >> x;
        std::ostringstream text;
        // Default stream formatting writes 47 as "47" and 5 as "5", so the items look like a
        // hand-written file.
        text << "_symmetry_space_group_name_H-M '" << c.group << "'\n_cell_length_a " << v[0] << "\n_cell_length_b "
             << v[1] << "\n_cell_length_c " << v[2] << "\n_cell_angle_alpha " << v[3] << "\n_cell_angle_beta " << v[4]
             << "\n_cell_angle_gamma " << v[5] << "\n" << atoms;
        const CrystalStructure s = readCif(text.str());
        ASSERT_NE(s.spaceGroupSetting(), nullptr) << c.group << " " << c.cell;
        EXPECT_EQ(s.spaceGroupSetting()->number, 167);
        EXPECT_EQ(s.spaceGroupSetting()->extension, c.extension) << c.group << " " << c.cell;
    }
}

// The full symbol 'I 2/b 2/a 2/m' does not resolve here, so the number 72 is used. The row of four
// "?" has no coordinates. It is left out with a note that names its label, "?".
TEST(CifReader, UnresolvedSymbolFallsBackToTheNumberAndUnknownPositionsAreSkipped) {
    ReadNotes notes;
    const CrystalStructure s = readCif(std::string("_symmetry_space_group_name_H-M 'I 2/b 2/a 2/m'\n"
                                                   "_symmetry_Int_Tables_number 72\n") +
                                           cellLines +
                                           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                           "_atom_site_fract_z\nSi1 0.1 0.2 0.3\n? ? ? ?\n",
                                       &notes);
    ASSERT_NE(s.spaceGroupSetting(), nullptr);
    EXPECT_EQ(s.spaceGroupSetting()->number, 72);
    EXPECT_EQ(s.originalAtoms().size(), 1u);
    EXPECT_EQ(notes.problems, std::vector<std::string>{"atom ? skipped: coordinates unknown"});

    // Nothing resolves: the first text is the one reported.
    const CrystalStructure none = readCif(std::string("_symmetry_space_group_name_H-M 'Q 1'\n_space_group_IT_number 999\n") +
                                          cellLines +
                                          "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                          "_atom_site_fract_z\nSi1 0.1 0.2 0.3\n");
    // Neither 'Q 1' nor the number 999 resolves. The name is kept as read, and the structure is
    // marked unrecognised.
    EXPECT_EQ(none.spaceGroupName(), "Q 1");
    EXPECT_FALSE(none.spaceGroupRecognised());
}

// Text fields and CIF 2.0 triple-quoted strings are opaque: a line inside
// them that starts with data_ (or looks like an item) starts nothing.
TEST(CifReader, DataNamesInsideTextAreText) {
    // Three quotes of each kind, used to build CIF 2.0 triple-quoted strings.
    const std::string sq(3, '\''), dq(3, '"');
    const std::string atoms =
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n";
    const struct {
        const char* what;
        std::string title;
    } cases[] = {
        {"semicolon field", "_publ_section_title\n;\ndata_fake\n_cell_length_a 99\n;\n"},
        {"triple single quotes", "_publ_section_title " + sq + "A title\ndata_fake\n_cell_length_a 99\nloop_ " + sq + "\n"},
        {"triple double quotes", "_publ_section_title\n" + dq + "\ndata_fake\n_cell_length_a 99 " + dq + "\n"},
    };
    for (const auto& c : cases) {
        ReadNotes notes;
        // The first line marks the text as CIF 2.0, the version of the format that has
        // triple-quoted strings. Each title hides a data_fake line and a fake cell edge.
        std::istringstream in("#\\#CIF_2.0\ndata_real\n" + c.title + "_symmetry_space_group_name_H-M 'P -1'\n" +
                              cellLines + atoms);
        // readCifBlocksStream returns one entry per data block. One entry here shows that
        // data_fake, inside text, started no block.
        const std::vector<CifBlock> blocks = StructureReader().readCifBlocksStream(in, "t.cif", &notes);
        ASSERT_EQ(blocks.size(), 1u) << c.what;
        // The block name is stored without its "data_" prefix.
        EXPECT_EQ(blocks[0].name, "real") << c.what;
        EXPECT_FLOAT_EQ(blocks[0].structure.a(), 10.234f) << c.what;
        // P -1 has two operations: the identity and the inversion.
        EXPECT_EQ(blocks[0].structure.symmetryOperations().size(), 2u) << c.what;
        EXPECT_EQ(blocks[0].structure.originalAtoms().size(), 1u) << c.what;
    }
    // Single quotes inside a triple-quoted string are part of its value.
    EXPECT_EQ(cifTokens("a " + sq + "b 'c' d" + sq + " e"), (std::vector<std::string>{"a", "b 'c' d", "e"}));
}
