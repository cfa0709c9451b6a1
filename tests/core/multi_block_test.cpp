// Many structures in one CIF file: one per data block with atoms, named
// "file.cif:block", the same structures as the blocks written alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "io/directory_scan.h"
#include "io/input_file.h"
#include "scratch_directory.h"

namespace {

// This builds one CIF data block for a cubic cell with all three lengths a and all angles 90°. The
// atoms text must end in a newline so that blocks can be written back to back.
std::string block(const std::string& name, const char* group, float a, const char* atoms) {
    std::ostringstream text;
    text << "data_" << name << "\n_symmetry_space_group_name_H-M '" << group << "'\n_cell_length_a " << a
         << "\n_cell_length_b " << a << "\n_cell_length_c " << a
         << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         << "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         << "_atom_site_fract_z\n" << atoms;
    return text.str();
}

// Na at the origin and Cl at the body centre expand under F m -3 m to 8 atoms, 4 of each element.
// That is the count the expand check at the end of the gzip test looks for.
const char* const salt = "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n";

// The matrix of a compare --json output, row-major.
std::vector<float> jsonMatrix(const std::string& out) {
    // The +12 is the length of "matrix": [[ (8 + 1 + 1 + 2), so start points at the first number.
    const std::size_t start = out.find("\"matrix\": [[") + 12;
    // The first "]]" after start is the one that closes the last row. Turning brackets and commas
    // into spaces lets the stream read every number in row-major order.
    std::string numbers = out.substr(start, out.find("]]", start) - start);
    for (char& c : numbers)
        if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream values(numbers);
    std::vector<float> m;
    float v;
    while (values >> v) m.push_back(v);
    return m;
}
// In P -1 these general positions each gain an inversion partner, giving 4 atoms in the cell.
const char* const other = "Cs1 Cs 0.1 0.2 0.3\nCl1 Cl 0.5 0.6 0.4\n";

}  // namespace

TEST(MultiBlockCif, EveryBlockWithAtomsIsAStructure) {
    ScratchDirectory dir;
    // The data_global block between the two crystals holds no atoms, so it yields no structure and
    // the file gives exactly 2 entries.
    std::ofstream("many.cif") << block("rocksalt", "F m -3 m", 5.64f, salt) << "data_global\n_journal_year 2024\n"
                              << block("cscl", "P -1", 4.2f, other);
    std::ofstream("rocksalt.cif") << block("rocksalt", "F m -3 m", 5.64f, salt);
    std::ofstream("cscl.cif") << block("cscl", "P -1", 4.2f, other);

    const std::vector<LoadedFile> files = loadStructureFiles("many.cif");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].structure.fileName, "many.cif:rocksalt");
    EXPECT_EQ(files[1].structure.fileName, "many.cif:cscl");
    EXPECT_EQ(loadStructureFiles("rocksalt.cif")[0].structure.fileName, "rocksalt.cif");  // one block: the file's name

    // Structures are numbered in argument order: 0 many:rocksalt, 1 many:cscl, 2 rocksalt.cif, 3
    // cscl.cif. So m[0*4+2] compares 0 with 2 and m[1*4+3] compares 1 with 3.
    const CliResult r = runCli({"compare", "--json", "many.cif", "rocksalt.cif", "cscl.cif"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"file\": \"many.cif:rocksalt\""), std::string::npos) << r.out;
    // many.cif:rocksalt = rocksalt.cif and many.cif:cscl = cscl.cif, exactly.
    const std::vector<float> m = jsonMatrix(r.out);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[0 * 4 + 2], 0.0f);
    EXPECT_EQ(m[1 * 4 + 3], 0.0f);
    // Two different crystals must differ clearly, by more than 0.01.
    EXPECT_GT(m[0 * 4 + 1], 0.01f);

    const CliResult text = runCli({"compare", "many.cif"});
    EXPECT_NE(text.out.find("0: many.cif:rocksalt\n1: many.cif:cscl\n"), std::string::npos) << text.out;
}

TEST(GzipFiles, ReadAsTheirTextAndCorruptOnesSayWhy) {
    ScratchDirectory dir;
    const std::string text = block("rocksalt", "F m -3 m", 5.64f, salt) + block("cscl", "P -1", 4.2f, other);
    std::ofstream("plain.cif") << text;
    // The copy under an upper-case name checks that the compressed extension is recognised
    // regardless of case.
    ASSERT_EQ(std::system("gzip -c plain.cif > packed.cif.gz && cp packed.cif.gz Upper.CIF.GZ"), 0);
    // The length 12 is passed explicitly because the literal contains a \x00 byte, which would
    // otherwise end the string early.
    std::ofstream("broken.cif.gz") << std::string("\x1f\x8b\x08\x00garbage", 12);
    const std::string fox = std::string(TESSARA_FOX_DIR) + "/Cimetidine.xml";
    // Gzip's errors are discarded. If the FOX file is missing, haveFox is false and the XML check
    // at the end is skipped.
    const bool haveFox = std::system(("gzip -c " + fox + " > c.xml.gz 2>/dev/null").c_str()) == 0;

    const std::vector<LoadedFile> packed = loadStructureFiles("packed.cif.gz");
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(packed[1].structure.fileName, "packed.cif.gz:cscl");
    EXPECT_EQ(loadStructureFiles("Upper.CIF.GZ").size(), 2u);
    // The broken file does not stop the run (status 0). It is named on the error stream, and it
    // contributes no structure, so the matrix stays 4 × 4.
    const CliResult r = runCli({"compare", "--json", "plain.cif", "packed.cif.gz", "broken.cif.gz"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("broken.cif.gz: "), std::string::npos) << r.err;
    // plain:rocksalt against packed:rocksalt, plain:cscl against packed:cscl.
    const std::vector<float> m = jsonMatrix(r.out);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[0 * 4 + 2], 0.0f);
    EXPECT_EQ(m[1 * 4 + 3], 0.0f);
    const CliResult expand = runCli({"expand", "packed.cif.gz"});
    EXPECT_NE(expand.out.find("Unit cell (8 atoms"), std::string::npos) << expand.out;
    if (haveFox) {
        const std::vector<LoadedFile> gz = loadStructureFiles("c.xml.gz");
        ASSERT_EQ(gz.size(), 1u);
        EXPECT_TRUE(loadSucceeded(gz[0].report)) << loadProblemLine(gz[0].report);
        EXPECT_EQ(gz[0].structure.originalAtoms().size(), loadStructureFile(fox).structure.originalAtoms().size());
    }
}

TEST(GzipFiles, ACompressedFileCutShortOrCorruptIsAFailedFileNotASmallerOne) {
    // A P 1 file of 400 atoms, large enough that the cut falls inside the atom loop.
    ScratchDirectory dir;
    std::string text = "data_big\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 40\n_cell_length_b 40\n"
                       "_cell_length_c 40\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n";
    // The 400 carbon atoms sit on a 20 × 20 grid at z = 0.5, with x and y running from 0.01 to
    // 0.96 in steps of 0.05, so no two positions coincide.
    for (int i = 0; i < 400; ++i)
        text += "C" + std::to_string(i) + " C " + std::to_string((i % 20) / 20.0 + 0.01) + " " +
                std::to_string((i / 20) / 20.0 + 0.01) + " 0.5\n";
    std::ofstream("big.cif") << text;
    ASSERT_EQ(std::system("gzip -c big.cif > whole.cif.gz"), 0);
    std::ifstream whole("whole.cif.gz", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Keeping the first half of the compressed bytes gives a stream that ends before the data
    // does.
    std::ofstream("cut.cif.gz", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string corrupt = bytes;
    // Flipping every bit of 16 bytes in the middle leaves the length intact but breaks the
    // compressed content.
    for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 16; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
    std::ofstream("corrupt.cif.gz", std::ios::binary) << corrupt;
    // The same cut bytes under an .xml.gz name show that a cut stream is reported the same way
    // whichever reader the extension selects.
    std::ofstream("cut.xml.gz", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    // The intact archive reads all 400 atoms, so the failures below come from the damage and not
    // from the file itself.
    EXPECT_EQ(loadStructureFiles("whole.cif.gz")[0].structure.originalAtoms().size(), 400u);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"cut.cif.gz", "cut.cif.gz: compressed data cut short; nothing read"},
                 {"corrupt.cif.gz", "corrupt.cif.gz: corrupt compressed data ("},
                 {"cut.xml.gz", "cut.xml.gz: compressed data cut short; nothing read"}};
    for (const auto& c : cases) {
        const std::vector<LoadedFile> files = loadStructureFiles(c.file);
        ASSERT_EQ(files.size(), 1u) << c.file;
        EXPECT_FALSE(loadSucceeded(files[0].report)) << c.file;
        // rfind(reason, 0) == 0 is a prefix test. The corrupt case stops at "(" because details
        // follow it.
        EXPECT_EQ(loadProblemLine(files[0].report).rfind(c.reason, 0), 0u) << loadProblemLine(files[0].report);
    }
    // --strict makes such a file fail the run.
    EXPECT_EQ(runCli({"compare", "--strict", "whole.cif.gz", "whole.cif.gz", "cut.cif.gz"}).status, 1);
}

TEST(MultiBlockCif, AFolderScanGivesAnEntryPerBlock) {
    ScratchDirectory dir;
    std::ofstream("many.cif") << block("rocksalt", "F m -3 m", 5.64f, salt) << block("cscl", "P -1", 4.2f, other);
    std::ofstream("one.cif") << block("alone", "P -1", 4.2f, other);
    // Names are relative to the scanned folder. They are sorted before comparing because the test
    // does not depend on the order the scan returns.
    const std::vector<LoadedFile> files = scanDirectory(".", "*.cif");
    std::vector<std::string> names;
    for (const LoadedFile& f : files) names.push_back(f.structure.fileName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"many.cif:cscl", "many.cif:rocksalt", "one.cif"}));
}

TEST(WatchedFiles, AFileChangedWhileItIsReadIsAFailedFile) {
    ScratchDirectory dir;
    std::ofstream("a.cif") << block("rocksalt", "F m -3 m", 5.64f, salt);
    const auto read = [](bool change) {
        WatchedFileStream in("a.cif");
        EXPECT_TRUE(openForReading("a.cif", in));
        in.remember();
        // The append happens after remember() and before the read, so the reader sees a file that
        // differs from the one it opened.
        if (change) std::ofstream("a.cif", std::ios::app) << "# written by another program meanwhile\n";
        ReadNotes notes;
        const CrystalStructure s = StructureReader().readCifStream(in, "a.cif", &notes);
        return std::make_pair(s.originalAtoms().size(), notes);
    };
    // originalAtoms counts the sites as written (Na1 and Cl1, so 2), not the 8 of the expanded
    // cell.
    EXPECT_EQ(read(false).first, 2u);
    const auto [atoms, notes] = read(true);
    EXPECT_EQ(atoms, 0u);
    // A changed file is refused outright: no atoms, and exactly one problem line explaining why.
    EXPECT_TRUE(notes.refused);
    EXPECT_EQ(notes.problems, std::vector<std::string>{
                                  "the file changed while it was read (another program writing it?); nothing read"});
}
