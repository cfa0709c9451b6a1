// Loading a directory: what is listed, what is read, and a clear report for
// every bad file while loading goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "io/directory_scan.h"
#include "scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// A rock-salt CIF that loads with no problem line; most bad-file cases below are this text with
// one substring changed by replaced, so each case differs from a loadable file in one place only.
const std::string goodCif =
    "data_nacl\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 5.64\n_cell_length_b 5.64\n"
    "_cell_length_c 5.64\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "Na1 Na+ 0 0 0\nCl1 Cl- 0.5 0.5 0.5\n";

void write(const std::string& name, const std::string& content) {
    // Binary mode writes the bytes unchanged, so carriage returns, NUL bytes and the random
    // garbage reach the file exactly as built, with no newline translation.
    std::ofstream(name, std::ios::binary) << content;
}

std::string crLineEnds(std::string text) {
    // Every newline becomes a carriage return, so the text has no newline at all; the reader must
    // still split it into lines for mac.cif to load with an empty problem line.
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence of `from` is replaced. `from` must occur in `text`: if find
    // returns npos, std::string::replace throws std::out_of_range.
    return text.replace(text.find(from), from.size(), to);
}

}  // namespace

// Only regular, visible files whose name matches the pattern with the same case are listed: e.CIF,
// .hidden.cif, notes.txt and the folder sub.cif are all left out for "*.cif".
TEST(DirectoryScan, ListsPlainVisibleMatchingFilesOnly) {
    ScratchDirectory dir;
    for (const char* name : {"a.cif", "b.cif", "d.xml", ".hidden.cif", "e.CIF", "notes.txt"}) write(name, goodCif);
    fs::create_directory("sub.cif");
    // Names come back bare, as stored in the directory, not joined to the directory path.
    std::vector<std::string> cifs = listMatchingFiles(".", "*.cif");
    std::sort(cifs.begin(), cifs.end());  // the listing order is the file system's
    EXPECT_EQ(cifs, (std::vector<std::string>{"a.cif", "b.cif"}));
    EXPECT_EQ(listMatchingFiles(".", "*.xml"), (std::vector<std::string>{"d.xml"}));
    // A missing directory gives an empty list rather than an error.
    EXPECT_TRUE(listMatchingFiles("no such directory", "*.cif").empty());

    // notes.txt matches "*.txt", but scanDirectory drops files it has no reader for, so the result
    // is empty.
    EXPECT_EQ(scanDirectory(".", "*.txt").size(), 0u);  // listed, but no reader for it
    // Scanning by full path: each filePath must be that directory joined to the bare fileName, as
    // checked below.
    std::vector<LoadedFile> loaded = scanDirectory(dir.path().string(), "*.cif");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].structure.filePath, joinPath(dir.path().string(), loaded[0].structure.fileName));
    EXPECT_EQ(loaded[0].structure.getCellAtoms().size(), 8u);  // 4 Na and 4 Cl
    EXPECT_TRUE(loadSucceeded(loaded[0].report));
    // An empty problem line is what a clean load reports.
    EXPECT_EQ(loadProblemLine(loaded[0].report), "");
}

TEST(DirectoryScan, JoinsWithThePlatformSeparator) {
    // joinPath adds one "/" only when the directory lacks a trailing one, and an empty directory
    // gives the bare name.
    EXPECT_EQ(joinPath("data", "a.cif"), "data/a.cif");
    EXPECT_EQ(joinPath("data/", "a.cif"), "data/a.cif");
    EXPECT_EQ(joinPath("", "a.cif"), "a.cif");
}

TEST(DirectoryScan, EveryBadFileGetsAReasonAndLoadingGoesOn) {
    ScratchDirectory dir;
    // 4096 bytes from an mt19937 with a fixed seed, so the garbage file is the same on every run;
    // the cast keeps each value's low byte.
    std::string garbage(4096, '\0');
    std::mt19937 random(7);
    for (char& c : garbage) c = static_cast<char>(random());
    // The atom loop header with no rows after it, for header-only.cif.
    const std::string atomHeader =
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const struct {
        const char* name;
        std::string content;
        // An empty reason means the file must load with no problem line; otherwise it is a
        // substring the problem line must contain.
        const char* reason;
    } cases[] = {
        {"empty.cif", "", "empty.cif: no atoms read"},
        {"garbage.cif", garbage, "garbage.cif: binary data, not a text file"},
        {"utf16.cif", std::string("\xff\xfe", 2) + "d\0a\0t\0a\0", "encoding: UTF-16 text"},
        {"mac.cif", crLineEnds(goodCif), ""},  // old Mac line ends
        {"truncated.cif", goodCif + "K1 K 0.25", "incomplete row is ignored"},
        {"longline.cif", std::string(10 << 20, 'x') + "\n" + goodCif, ""},
        {"nan.cif", replaced(goodCif, "0.5 0.5 0.5", "nan 0.5 0.5"), "atom Cl1 skipped: coordinate not a finite number"},
        {"inf.cif", replaced(goodCif, "0.5 0.5 0.5", "0.5 inf 0.5"), "atom Cl1 skipped"},
        {"huge.cif", replaced(goodCif, "0.5 0.5 0.5", "0.5 0.5 1e308"), "atom Cl1 skipped"},
        {"zerocell.cif", replaced(goodCif, "_cell_length_a 5.64", "_cell_length_a 0"), "is not a valid cell"},
        {"negcell.cif", replaced(goodCif, "_cell_length_b 5.64", "_cell_length_b -5.64"), "is not a valid cell"},
        {"badangles.cif", replaced(goodCif, "_cell_angle_alpha 90", "_cell_angle_alpha 200"), "is not a valid cell"},
        {"unknown.cif", replaced(goodCif, "'F m -3 m'", "'X 9 9'"), "space group \"X 9 9\" not recognised"},
        {"nogroup.cif", replaced(goodCif, "_symmetry_space_group_name_H-M 'F m -3 m'\n", ""), "no space group given"},
        {"z\xc3\xa9olithe-\xe6\x97\xa5.cif", goodCif, ""},  // a non-ASCII name
        {"header-only.cif", atomHeader, "no atoms read"},
    };
    for (const auto& c : cases) write(c.name, c.content);
    const std::vector<LoadedFile> loaded = scanDirectory(".", "*.cif");
    // One entry for every written file, bad ones included: a failing file gets a report and the
    // scan goes on to the next.
    ASSERT_EQ(loaded.size(), std::size(cases));
    for (const auto& c : cases) {
        // Looked up by name because the scan returns files in the file system's order.
        const auto found = std::find_if(loaded.begin(), loaded.end(),
                                        [&](const LoadedFile& f) { return f.structure.fileName == c.name; });
        ASSERT_NE(found, loaded.end()) << c.name;
        const std::string line = loadProblemLine(found->report);
        // Checks the first character, so an empty reason string selects the "no problem" branch.
        if (*c.reason == '\0') EXPECT_EQ(line, "") << c.name;
        else EXPECT_NE(line.find(c.reason), std::string::npos) << c.name << ": " << line;
        // Whatever was read expands without trouble.
        LoadedStructure structure = found->structure;
        // The result is discarded; the point is only that expanding a partly read structure
        // completes for every case.
        structure.getCellAtomsCartesian();
    }
}

TEST(DirectoryScan, UnreadablePathsAndOtherExtensions) {
    ScratchDirectory dir;
    fs::create_directory("folder.cif");
    const LoadedFile folder = loadStructureFile("folder.cif");
    // A folder is refused before opening, so opened stays false.
    EXPECT_FALSE(folder.report.opened);
    EXPECT_EQ(loadProblemLine(folder.report), "folder.cif: is a folder, not a file");
    // gone.XML and gone.txt both report "does not exist", while the existing notes.txt reports an
    // unknown format: existence is checked before the extension.
    EXPECT_EQ(loadProblemLine(loadStructureFile("gone.XML").report), "gone.XML: does not exist");
    write("notes.txt", "text");
    EXPECT_EQ(loadProblemLine(loadStructureFile("notes.txt").report), "notes.txt: unknown format (not a .cif, .xml, .res or .ins file, or one of them gzipped)");
    EXPECT_EQ(loadProblemLine(loadStructureFile("gone.txt").report), "gone.txt: does not exist");
    // mkfifo makes a named pipe with owner read/write; the loader must refuse it by file type
    // before any read.
    mkfifo("pipe.cif", 0600);  // would block a reader for ever
    EXPECT_EQ(loadProblemLine(loadStructureFile("pipe.cif").report),
              "pipe.cif: not a regular file (a pipe, device or socket)");
    write("upper.CIF", goodCif);
    // The extension check here ignores case, unlike the listing pattern, which skipped e.CIF
    // above.
    EXPECT_TRUE(loadSucceeded(loadStructureFile("upper.CIF").report));
}
