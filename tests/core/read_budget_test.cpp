// Files beyond what any real structure file holds fail with their reason, and
// a folder's other files are still read. The budget is lowered here so that
// small generated files reach it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli_run.h"
#include "io/directory_scan.h"
#include "io/read_budget.h"
#include "scratch_directory.h"

namespace {

// A 5 Å cubic P 1 cell; the atom loop is added separately so each file can put its oversized part
// in between.
const char* const header = "data_x\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n"
                           "_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
const char* const atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                          "Na1 0 0 0\nCl1 0.5 0.5 0.5\n";

}  // namespace

TEST(ReadBudget, FilesBeyondTheBoundsFailWithTheirReason) {
    ScratchDirectory dir;
    // The budget is restored at the end so that other tests read with the normal bounds.
    const ReadBudget saved = readBudget();
    ReadBudget small;
    small.textFieldBytes = 1000;
    small.loopValues = 100;
    small.instructionBytes = 1000;
    small.cellAtoms = 100;
    setReadBudget(small);

    std::ofstream("good.cif") << header << atoms;
    std::string field = std::string(header) + "_publ_section_comment\n;\n";
    // 200 lines of about 37 bytes each, with no closing semicolon line, pass the 1000-byte field
    // bound.
    for (int i = 0; i < 200; ++i) field += "a line of a text field nobody closes\n";
    std::ofstream("field.cif") << field << atoms;
    std::string loop = std::string(header) + "loop_\n_refln_index_h\n";
    // 500 values against a bound of 100.
    for (int i = 0; i < 500; ++i) loop += std::to_string(i) + "\n";
    std::ofstream("loop.cif") << loop << "\n" << atoms;
    std::string shelx = "TITL x\nCELL 1 5 5 5 90 90 90\nSFAC Na\nREM2";
    // 200 continuations of 13 bytes each, about 2600 bytes, against the 1000-byte instruction
    // bound.
    for (int i = 0; i < 200; ++i) shelx += " continued =\n";
    std::ofstream("long.res") << shelx << "Na1 1 0 0 0 11\nEND\n";
    // 2 atoms and 192 operations could make 384 atoms: over the bound before any is made.
    std::ofstream("cubic.cif") << "data_x\n_symmetry_space_group_name_H-M 'F m -3 m'\n_cell_length_a 5.6\n"
                                  "_cell_length_b 5.6\n_cell_length_c 5.6\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
                                  "_cell_angle_gamma 90\n" << atoms;

    // The reasons give 1000 bytes as "0 MB", because the messages round to whole megabytes.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {{"field.cif", "field.cif: a text field longer than 0 MB (never closed?); the file is left out"},
                 {"loop.cif", "loop.cif: a loop of more than 100 values; the file is left out"},
                 {"long.res", "long.res: an instruction continued ('=') past 0 MB; the file is left out"},
                 {"cubic.cif", "cubic.cif: 2 atoms and 192 symmetry operations make a cell of more than the 100 atoms "
                               "a structure may hold; the file is left out"}};
    for (const auto& c : cases) {
        // Each file is loaded on its own and must give exactly one failed entry with its reason.
        const std::vector<LoadedFile> files = loadStructureFiles(c.file);
        ASSERT_EQ(files.size(), 1u) << c.file;
        EXPECT_FALSE(loadSucceeded(files[0].report)) << c.file;
        EXPECT_NE(loadProblemLine(files[0].report).find(c.reason), std::string::npos) << loadProblemLine(files[0].report);
    }
    // The folder's good file is still compared.
    const CliResult run = runCli({"compare", ".", "good.cif"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0: good.cif\n1: good.cif\n"), std::string::npos) << run.out;
    setReadBudget(saved);
}
