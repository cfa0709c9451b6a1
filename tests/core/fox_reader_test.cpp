// FOX XML files: real files placed right, the placement rules, the log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "model/cell_formula.h"
#include "similarity/similarity_run.h"
#include "io/structure_reader.h"
#include "scratch_directory.h"
#include "shortest_distance.h"
#include "symmetry/space_group_setting.h"

namespace {

// TESSARA_FOX_DIR is fixed at build time. Tests that need the real files skip when they are not
// there.
const std::string foxDirectory = std::string(TESSARA_FOX_DIR) + "/";

// Parses XML held in memory as if read from a file named test.xml. Notes are filled only when the
// caller passes them.
CrystalStructure readFox(const std::string& text, ReadNotes* notes = nullptr) {
    std::istringstream in(text);
    return StructureReader().readFoxXMLStream(in, "test.xml", notes);
}

// A Crystal named t with a 10 Å cube by default. Only a, group and the body vary, and the body
// goes in after the six cell parameters.
std::string crystalElement(const std::string& body, const char* group = "P 1", const char* a = "10") {
    return std::string("  <Crystal Name=\"t\" SpaceGroup=\"") + group + "\">\n" +
           "    <Par Name=\"a\">" + a + "</Par>\n    <Par Name=\"b\">10</Par>\n    <Par Name=\"c\">10</Par>\n" +
           "    <Par Name=\"alpha\">90</Par>\n    <Par Name=\"beta\">90</Par>\n    <Par Name=\"gamma\">90</Par>\n" +
           body + "  </Crystal>\n";
}

std::string crystal(const std::string& body, const char* group = "P 1", const char* a = "10") {
    return "<ObjCryst>\n" + crystalElement(body, group, a) + "</ObjCryst>\n";
}

// The molecule's centre sits at fractional (0.5, 0.5, 0.5). Its atoms' x, y, z are read as
// Cartesian offsets in Å, turned by the quaternion.
std::string molecule(const char* quaternion, const char* atoms) {
    return std::string("    <Molecule Name=\"m\">\n      <Quaternion ") + quaternion + " IsUnitQuaternion=\"1\"/>\n" +
           "      <Par Name=\"x\">0.5</Par>\n      <Par Name=\"y\">0.5</Par>\n      <Par Name=\"z\">0.5</Par>\n" + atoms +
           "    </Molecule>\n";
}

}  // namespace

TEST(FoxReader, RealFilesPlaceMoleculesAndLoneAtoms) {
    if (!std::filesystem::exists(foxDirectory + "Cimetidine.xml")) GTEST_SKIP() << "no FOX files at " << foxDirectory;
    ScratchDirectory dir;
    const StructureReader reader;

    CrystalStructure cimetidine = reader.readFoxXMLFile(foxDirectory + "Cimetidine.xml");
    ASSERT_NE(cimetidine.spaceGroupSetting(), nullptr);
    // 17 sites in the asymmetric unit, each with four images in space group 14, give the 68 atoms
    // of the cell.
    EXPECT_EQ(cimetidine.spaceGroupSetting()->number, 14);
    EXPECT_EQ(cimetidine.spaceGroupSetting()->extension, "b3");
    EXPECT_EQ(cimetidine.originalAtoms().size(), 17u);
    EXPECT_EQ(cimetidine.getCellAtoms().size(), 68u);
    EXPECT_NEAR(shortestDistance(cimetidine, "C", "S"), 1.862, 0.01);
    EXPECT_NEAR(shortestDistance(cimetidine, "C", "N"), 1.227, 0.01);
    EXPECT_NEAR(shortestIntermolecularDistance(cimetidine), 2.815, 0.01);

    CrystalStructure tartrate = reader.readFoxXMLFile(foxDirectory + "ktartrate.xml");
    EXPECT_EQ(tartrate.spaceGroupSetting()->number, 19);
    EXPECT_NEAR(shortestDistance(tartrate, "K", "O"), 2.759, 0.01);
    EXPECT_NEAR(shortestDistance(tartrate, "C", "O"), 1.204, 0.01);

    CrystalStructure anglesite = reader.readFoxXMLFile(foxDirectory + "pbso4-joint.xml");
    EXPECT_EQ(anglesite.spaceGroupSetting()->number, 62);
    ASSERT_EQ(anglesite.originalAtoms().size(), 6u);
    // The reader keeps the lone atom's coordinate as the file gives it, without moving it onto the
    // mirror.
    EXPECT_FLOAT_EQ(anglesite.originalAtoms()[0].x(), 0.187226f);  // the lone Pb as written
    EXPECT_NEAR(shortestDistance(anglesite, "S", "O"), 1.425, 0.01);
    // Pb lies 0.10 Å off the mirror; its two images are one atom on it.
    EXPECT_NEAR(shortestDistance(anglesite, "Pb", "O"), 2.558, 0.01);
}

TEST(FoxReader, ASolutionNearSpecialPositionsIsTheCrystalItSolves) {
    // The anglesite solution places Pb, S, O1 and O4 up to 0.10 Å off the
    // mirror and describes each sulfate O on it twice (O2, O3, 0.28 Å apart,
    // with the file's dynamical occupancy correction): one PbSO4 per site, Z = 4.
    if (!std::filesystem::exists(foxDirectory + "pbso4-joint.xml")) GTEST_SKIP() << "no FOX files";
    ScratchDirectory dir;
    // loadStructureFiles returns one entry per crystal in the file, and this file holds one.
    std::vector<LoadedFile> solution = loadStructureFiles(foxDirectory + "pbso4-joint.xml");
    ASSERT_EQ(solution.size(), 1u);
    // Four formula units per cell shows that the doubled images and the doubly described O sites
    // were merged, not counted twice.
    const CellFormula formula = cellFormula(solution[0].structure.getCellAtoms());
    EXPECT_EQ(formula.formula, "O4PbS");
    EXPECT_EQ(formula.z, 4);
    EXPECT_EQ(solution[0].report.siteLines.size(), 5u);
    // A system directory of reference CIFs, which the rest of the test needs and skips without.
    const std::string corpus = "/usr/share/avogadro2/crystals/sulfates/";
    if (!std::filesystem::exists(corpus + "PbSO4-Anglesite.cif")) GTEST_SKIP() << "no " << corpus;
    // The run log is off only while the similarity run works, and back on before the checks.
    setRunLogEnabled(false);
    std::vector<LoadedStructure> set{solution[0].structure, loadStructureFile(corpus + "PbSO4-Anglesite.cif").structure,
                                     loadStructureFile(corpus + "BaSO4-Barite.cif").structure};
    const SimilarityResult result =
        runSimilarity(set, SimilarityMethod::PdfModified, methodInfo(SimilarityMethod::PdfModified).defaults);
    setRunLogEnabled(true);
    EXPECT_LT(result.matrix[0][1], 0.05);                   // 0.018; 0.698 with its images doubled
    EXPECT_LT(result.matrix[0][1], result.matrix[0][2] / 10);  // barite, the same structure type, stays far
}

TEST(FoxReader, MoleculeAtomsAreTurnedConvertedAndOffset) {
    const struct {
        const char* quaternion;
        float x;
    } cases[] = {
        {"Q0=\"1\" Q1=\"0\" Q2=\"0\" Q3=\"0\"", 0.6f},  // identity
        {"Q0=\"0\" Q1=\"0\" Q2=\"0\" Q3=\"1\"", 0.4f},  // half turn about z
        {"Q0=\"1.0005\" Q1=\"0\" Q2=\"0\" Q3=\"0\"", 0.6f},  // nearly unit: normalised
    };
    for (const auto& c : cases) {
        const CrystalStructure s = readFox(crystal(
            molecule(c.quaternion, "      <Atom Name=\"C1\" ScattPow=\"C\" x=\"1\" y=\"0\" z=\"0\" Occup=\"1\"/>\n")));
        ASSERT_EQ(s.originalAtoms().size(), 1u) << c.quaternion;
        const AtomSite& atom = s.originalAtoms()[0];
        EXPECT_NEAR(atom.x(), c.x, 1e-6) << c.quaternion;
        EXPECT_NEAR(atom.y(), 0.5f, 1e-6);
        EXPECT_NEAR(atom.z(), 0.5f, 1e-6);
        EXPECT_EQ(atom.label(), "C1");
        // The element is taken from ScattPow, C giving 6.
        EXPECT_EQ(atom.elementNumber(), 6);
    }
}

// One lone atom gives x, y, z as Par children, and one gives them as attributes, on either side of
// a molecule. The names xy and Kx must not be mistaken for coordinate fields.
TEST(FoxReader, LoneAtomsKeepTheirFractionalCoordinatesAndNamesMatchWhole) {
    const CrystalStructure s = readFox(crystal(
        "    <Atom Name=\"Ox1\" ScattPow=\"O\">\n      <Par Name=\"x\">0.1</Par>\n      <Par Name=\"y\">0.2</Par>\n"
        "      <Par Name=\"z\">0.3</Par>\n    </Atom>\n" +
        molecule("Q0=\"0\" Q1=\"0\" Q2=\"0\" Q3=\"1\"",
                 "      <Atom Name=\"xy\" ScattPow=\"N\" x=\"1\" y=\"2\" z=\"3\" Occup=\"1\"/>\n") +
        "    <Atom Name=\"Kx\" ScattPow=\"K\" x=\"0.25\" y=\"0.5\" z=\"0.75\"/>\n"));
    ASSERT_EQ(s.originalAtoms().size(), 3u);
    EXPECT_FLOAT_EQ(s.originalAtoms()[0].x(), 0.1f);
    EXPECT_FLOAT_EQ(s.originalAtoms()[0].z(), 0.3f);
    EXPECT_EQ(s.originalAtoms()[0].label(), "Ox1");
    const AtomSite& n = s.originalAtoms()[1];  // (1, 2, 3) turned to (-1, -2, 3), then / 10 + 0.5
    EXPECT_NEAR(n.x(), 0.4f, 1e-6);
    EXPECT_NEAR(n.y(), 0.3f, 1e-6);
    EXPECT_NEAR(n.z(), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(s.originalAtoms()[2].x(), 0.25f);  // after the molecule: lone again
    EXPECT_EQ(s.originalAtoms()[2].elementNumber(), 19);
}

TEST(FoxReader, OverlappingAtomsShareTheirSiteAsTheFileAsks) {
    // Two O atoms 0.2 Å apart and a C 0.3 Å from them: with the dynamical
    // occupancy correction (FOX's default) the two O share one site; C, of
    // another element, keeps its own. Switched off, every atom counts whole.
    const std::string atoms = "    <Atom Name=\"O1\" ScattPow=\"O\" x=\"0.1\" y=\"0.1\" z=\"0.1\"/>\n"
                              "    <Atom Name=\"O2\" ScattPow=\"O\" x=\"0.12\" y=\"0.1\" z=\"0.1\"/>\n"
                              "    <Atom Name=\"C1\" ScattPow=\"C\" x=\"0.1\" y=\"0.13\" z=\"0.1\"/>\n";
    const struct {
        const char* option;
        float occupancy;
    } cases[] = {{"", 0.5f},
                 {"    <Option Name=\"Use Dynamical Occupancy Correction\" Choice=\"1\" ChoiceName=\"Yes\"/>\n", 0.5f},
                 {"    <Option Name=\"Use Dynamical Occupancy Correction\" Choice=\"0\" ChoiceName=\"No\"/>\n", 1}};
    for (const auto& c : cases) {
        ReadNotes notes;
        CrystalStructure s = readFox(crystal(c.option + atoms), &notes);
        ASSERT_EQ(s.getCellAtoms().size(), 3u) << c.option;
        EXPECT_FLOAT_EQ(s.getCellAtoms()[0].occupancy(), c.occupancy) << c.option;
        EXPECT_FLOAT_EQ(s.getCellAtoms()[1].occupancy(), c.occupancy) << c.option;
        EXPECT_FLOAT_EQ(s.getCellAtoms()[2].occupancy(), 1) << c.option;
        // One site line reports each shared site. With the correction off there are none.
        EXPECT_EQ(notes.siteLines.size(), c.occupancy < 1 ? 1u : 0u) << c.option;
    }
}

TEST(FoxReader, EveryCrystalIsAStructureOfItsOwn) {
    ScratchDirectory dir;
    const std::string monoclinic =
        crystalElement("    <Atom Name=\"A\" ScattPow=\"C\" x=\"0.1\" y=\"0.1\" z=\"0.1\"/>\n", "P 1 21/c 1");
    std::string triclinic =
        crystalElement("    <Atom Name=\"B\" ScattPow=\"N\" x=\"0.1\" y=\"0.2\" z=\"0.3\"/>\n"
                       "    <Atom Name=\"C\" ScattPow=\"O\" x=\"0.3\" y=\"0.2\" z=\"0.1\"/>\n",
                       "P -1");
    // Renames only the first Name="t", the crystal's own, since its atoms come later in the text.
    triclinic.replace(triclinic.find("Name=\"t\""), 8, "Name=\"second\"");
    // The first crystal has no atoms, so it is dropped, and the two that remain are indexed 0 and
    // 1.
    const std::string text = "<ObjCryst>\n" + crystalElement("", "F m -3 m") + monoclinic + triclinic + "</ObjCryst>\n";

    std::istringstream in(text);
    const std::vector<CifBlock> crystals = StructureReader().readFoxCrystalsStream(in, "test.xml");
    ASSERT_EQ(crystals.size(), 2u);  // the empty crystal is none
    EXPECT_EQ(crystals[0].name, "t");
    // P 1 21/c 1 has four operations and P -1 two.
    EXPECT_EQ(crystals[0].structure.symmetryOperations().size(), 4u);
    EXPECT_EQ(crystals[0].structure.originalAtoms().size(), 1u);
    EXPECT_EQ(crystals[1].name, "second");
    EXPECT_EQ(crystals[1].structure.symmetryOperations().size(), 2u);
    EXPECT_EQ(crystals[1].structure.originalAtoms().size(), 2u);

    // Loaded as a file: one entry per crystal, named like CIF blocks.
    { std::ofstream("two.xml") << text; }
    const std::vector<LoadedFile> loaded = loadStructureFiles("two.xml");
    ASSERT_EQ(loaded.size(), 2u);
    // A crystal loaded from a file is named "file:crystal".
    EXPECT_EQ(loaded[0].structure.fileName, "two.xml:t");
    EXPECT_EQ(loaded[1].structure.fileName, "two.xml:second");
    EXPECT_TRUE(loadSucceeded(loaded[1].report));

    // Read as one structure: the first crystal, and a word about the rest.
    ReadNotes notes;
    // The single-structure read skips the empty crystal, takes the first one with atoms, and notes
    // how many it left unread.
    const CrystalStructure first = readFox(text, &notes);
    EXPECT_EQ(first.originalAtoms().size(), 1u);
    EXPECT_EQ(notes.problems,
              std::vector<std::string>{"1 more crystal in the file; load it as a list of structures to read them"});
}

TEST(FoxReader, RepeatedCellLinesDoNotMultiplyTheOperations) {
    std::string body;
    // A thousand repeats of one cell angle must not apply the centring or the operations again
    // each time.
    for (int i = 0; i < 1000; ++i) body += "    <Par Name=\"gamma\">90</Par>\n";
    body += "    <Atom Name=\"A\" ScattPow=\"C\" x=\"0.1\" y=\"0.2\" z=\"0.3\"/>\n";
    ReadNotes notes;
    CrystalStructure s = readFox(crystal(body, "F d -3 m"), &notes);
    EXPECT_EQ(s.symmetryOperations().size(), 192u);
    EXPECT_EQ(s.getCellAtoms().size(), 96u);  // (0.1, 0.2, 0.3) has 96 distinct images in origin choice 1 (gemmi agrees)
    EXPECT_EQ(notes.problems, std::vector<std::string>{"repeated cell angle gamma ignored"});
}

TEST(FoxReader, MissingFileLogsFailAndGivesAnEmptyStructure) {
    ScratchDirectory dir;
    ReadNotes notes;
    // Set to true first, so the check below shows the reader itself reports the file as not
    // opened.
    notes.opened = true;
    const CrystalStructure s = StructureReader().readFoxXMLFile("missing.xml", &notes);
    EXPECT_FALSE(notes.opened);
    EXPECT_TRUE(s.originalAtoms().empty());
    // The reader logs to log.txt in the working directory, here the scratch directory: the start
    // line, then fail() when the file cannot be opened.
    std::ifstream log("log.txt");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), "starting readFoxXMLFile function: missing.xml\nfail()\n");
}

// Input that cannot be placed is refused with its reason, never read as
// zeros or as a scaled or collapsed molecule.
TEST(FoxReader, InsaneInputIsRefusedWithAReason) {
    const char* const atom = "      <Atom Name=\"C1\" ScattPow=\"C\" x=\"1\" y=\"0\" z=\"0\" Occup=\"1\"/>\n";
    // The full, valid text that the last two cases cut short.
    const std::string whole = crystal(molecule("Q0=\"1\" Q1=\"0\" Q2=\"0\" Q3=\"0\"", atom));
    const struct {
        const char* what;
        std::string text;
        std::size_t atoms;
        std::string problem;
    } cases[] = {
        {"zero quaternion", crystal(molecule("Q0=\"0\" Q1=\"0\" Q2=\"0\" Q3=\"0\"", atom)), 0,
         "molecule m skipped (1 atoms): its orientation quaternion has length 0"},
        {"quaternion scaled by 1000", crystal(molecule("Q0=\"1000\" Q1=\"0\" Q2=\"0\" Q3=\"0\"", atom)), 0,
         "molecule m skipped (1 atoms): its orientation quaternion has length 1000, not 1: it would scale the "
         "molecule by 1e+06"},
        {"NaN quaternion", crystal(molecule("Q0=\"nan\" Q1=\"0\" Q2=\"0\" Q3=\"0\"", atom)), 0,
         "molecule m skipped (1 atoms): its orientation quaternion is not a finite number"},
        {"infinite position",
         "<ObjCryst>" + crystalElement("    <Molecule Name=\"m\"><Par Name=\"x\">inf</Par>" + std::string(atom) +
                                       "</Molecule>\n") + "</ObjCryst>",
         0, "molecule m skipped (1 atoms): its position is not a finite number"},
        {"NaN atom coordinate", crystal("    <Atom Name=\"A\" ScattPow=\"C\" x=\"nan\" y=\"0\" z=\"0\"/>\n"), 0,
         "atom A skipped: coordinate not a finite number"},
        {"lone atom without z", crystal("    <Atom Name=\"A\" ScattPow=\"C\"><Par Name=\"x\">0.1</Par>"
                                        "<Par Name=\"y\">0.1</Par></Atom>\n"),
         0, "atom A skipped: no z coordinate"},
        {"cut mid-way", whole.substr(0, whole.find("<Atom") + 20), 0,
         "not well-formed XML at line 14: unclosed token; nothing read"},
        {"an Atom left open at the end", whole.substr(0, whole.find("</Molecule>")), 0,
         "not well-formed XML at line 15: no element found; nothing read"},
    };
    // Every case must leave no atoms and exactly one problem line with the exact wording.
    for (const auto& c : cases) {
        ReadNotes notes;
        const CrystalStructure s = readFox(c.text, &notes);
        EXPECT_EQ(s.originalAtoms().size(), c.atoms) << c.what;
        EXPECT_EQ(notes.problems, std::vector<std::string>{c.problem}) << c.what;
    }
}

// Valid XML on one line reads like the same file pretty-printed.
TEST(FoxReader, OneLineFileReadsLikeThePrettyPrintedOne) {
    if (!std::filesystem::exists(foxDirectory + "pbso4-joint.xml")) GTEST_SKIP() << "no FOX files at " << foxDirectory;
    for (const char* name : {"Cimetidine.xml", "pbso4-joint.xml"}) {
        std::ifstream in(foxDirectory + name);
        std::stringstream text;
        text << in.rdbuf();
        std::string oneLine;
        // Line breaks become spaces, so only the layout changes and the parse must not.
        for (char c : text.str()) oneLine += (c == '\n' || c == '\r') ? ' ' : c;
        const CrystalStructure pretty = readFox(text.str()), flat = readFox(oneLine);
        ASSERT_EQ(flat.originalAtoms().size(), pretty.originalAtoms().size()) << name;
        ASSERT_GT(flat.originalAtoms().size(), 0u);
        for (std::size_t i = 0; i < flat.originalAtoms().size(); ++i) {
            EXPECT_EQ(flat.originalAtoms()[i].label(), pretty.originalAtoms()[i].label());
            // Coordinates must match exactly: a line break must change no number read.
            EXPECT_EQ(flat.originalAtoms()[i].x(), pretty.originalAtoms()[i].x());
            EXPECT_EQ(flat.originalAtoms()[i].z(), pretty.originalAtoms()[i].z());
        }
    }
}
