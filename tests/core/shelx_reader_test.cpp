// SHELX .res files: an AIRSS-style P 1 file and files whose symmetry comes from
// LATT and SYMM read as the same structures as their CIF forms.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "io/directory_scan.h"
#include "io/run_log.h"
#include "scratch_directory.h"
#include "similarity/similarity_run.h"

namespace {

// Builds a minimal CIF. The group name is quoted, the given cell lines are inserted, and the atoms
// follow in a loop of label, type symbol and fractional x, y, z.
std::string cif(const char* group, const char* cell, const char* atoms) {
    return std::string("data_t\n_symmetry_space_group_name_H-M '") + group + "'\n" + cell +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n" + atoms;
}

// The same cell edge as the CELL lines of the two rock-salt SHELX texts, so a file and its CIF
// form describe one crystal.
const char* const cubic = "_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
                          "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
// The same cell as the CELL line of monoclinicRes.
const char* const monoclinic = "_cell_length_a 6.1\n_cell_length_b 7.3\n_cell_length_c 8.2\n"
                               "_cell_angle_alpha 90\n_cell_angle_beta 104.5\n_cell_angle_gamma 90\n";

// AIRSS writes P 1 with every atom, labels without numbers and its figures in TITL.
const char* const airss =
    "TITL NaCl-8-1234-1 -0.0010 179.4100 -52.1234 0 0 8 (P1) n - 1\n"
    "REM\nREM in /home/someone/airss run\nREM\n"
    "CELL 1.54180    5.64000    5.64000    5.64000   90.00000   90.00000   90.00000\n"
    "LATT -1\nSFAC Na Cl\n"
    "Na   1  0.00000  0.00000  0.00000  1.0\nNa   1  0.00000  0.50000  0.50000  1.0\n"
    "Na   1  0.50000  0.00000  0.50000  1.0\nNa   1  0.50000  0.50000  0.00000  1.0\n"
    "Cl   2  0.50000  0.50000  0.50000  1.0\nCl   2  0.50000  0.00000  0.00000  1.0\n"
    "Cl   2  0.00000  0.50000  0.00000  1.0\nCl   2  0.00000  0.00000  0.50000  1.0\nEND\n";

// Rock salt from its F centring and inversion (LATT 4) and the point group's
// generators; the Na on the origin with SHELX's site factor 1/48 (as 10.02083).
const char* const centred =
    "TITL rocksalt\nCELL 0.71073 5.64 5.64 5.64 90 90 90\nZERR 4 0.001 0.001 0.001 0 0 0\nLATT 4\n"
    "SYMM -X, -Y, Z\nSYMM -X, Y, -Z\nSYMM X, -Y, -Z\nSYMM Z, X, Y\nSYMM Z, -X, -Y\nSYMM -Z, -X, Y\nSYMM -Z, X, -Y\n"
    "SYMM Y, Z, X\nSYMM -Y, Z, -X\nSYMM Y, -Z, -X\nSYMM -Y, -Z, X\nSYMM Y, X, -Z\nSYMM -Y, -X, -Z\nSYMM Y, -X, Z\n"
    "SYMM -Y, X, Z\nSYMM X, Z, -Y\nSYMM -X, Z, Y\nSYMM -X, -Z, -Y\nSYMM X, -Z, Y\nSYMM Z, Y, -X\nSYMM Z, -Y, X\n"
    "SYMM -Z, Y, X\nSYMM -Z, -Y, -X\n"
    "SFAC NA CL\nUNIT 4 4\nL.S. 4\nFVAR 1.00000\n"
    "NA1   1    0.00000    0.00000    0.00000    10.02083    0.01\n"
    "CL1   2    0.50000    0.50000    0.50000    10.02083    0.01\nHKLF 4\nEND\n";

// P 1 21/c 1 with its one SYMM (the inversion from LATT 1), a continued atom
// line and a coordinate fixed through the free-variable code (10.25 is a fixed 0.25).
const char* const monoclinicRes =
    "TITL p21c\nCELL 0.71073 6.1 7.3 8.2 90 104.5 90\nLATT 1\nSYMM -X, 1/2+Y, 1/2-Z\nSFAC C O\n"
    "FVAR 1.0 0.5\n"
    "C1 1 0.1 0.2 0.3 11.00000 =\n   0.02 0.02 0.02 0 0 0\n"
    "O1 2 0.4 10.25 0.6 11.00000 0.03\nEND\n";

}  // namespace

// Writes three SHELX files and two CIF files of the same crystals. It checks what the reader makes
// of each SHELX file, then checks that the similarity methods put each SHELX file next to its CIF
// form.
TEST(ShelxReader, SameStructuresAsTheirCifForms) {
    ScratchDirectory dir;
    std::ofstream("airss.res") << airss;
    std::ofstream("centred.res") << centred;
    std::ofstream("mono.ins") << monoclinicRes;
    std::ofstream("salt.cif") << cif("F m -3 m", cubic, "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    std::ofstream("mono.cif") << cif("P 1 21/c 1", monoclinic, "C1 C 0.1 0.2 0.3\nO1 O 0.4 0.25 0.6\n");

    const LoadedFile a = loadStructureFile("airss.res");
    ASSERT_TRUE(loadSucceeded(a.report)) << loadProblemLine(a.report);
    // The title is everything after "TITL", including the space that follows it.
    EXPECT_EQ(a.structure.title(), " NaCl-8-1234-1 -0.0010 179.4100 -52.1234 0 0 8 (P1) n - 1");
    LoadedFile c = loadStructureFile("centred.res");
    ASSERT_TRUE(loadSucceeded(c.report)) << loadProblemLine(c.report);
    // 23 SYMM lines plus the identity give 24 operations. The inversion implied by a positive LATT
    // doubles them to 48, and the four F-centring translations give 4 × 48 = 192.
    EXPECT_EQ(c.structure.symmetryOperations().size(), 192u);
    // Four Na and four Cl positions fill the conventional cubic cell.
    EXPECT_EQ(c.structure.getCellAtoms().size(), 8u);
    EXPECT_EQ(c.structure.originalAtoms()[0].occupancy(), 1.0f);  // 1/48 on a site of order 48
    LoadedFile m = loadStructureFile("mono.ins");
    ASSERT_TRUE(loadSucceeded(m.report)) << loadProblemLine(m.report);
    // Index 1 is O1, whose y was written as 10.25.
    EXPECT_FLOAT_EQ(m.structure.originalAtoms()[1].y(), 0.25f);
    // Two sites, each taken to four positions: the identity, the SYMM operation, and the
    // inversions of both.
    EXPECT_EQ(m.structure.getCellAtoms().size(), 8u);

    // Keeps the similarity runs below from writing to the run log.
    setRunLogEnabled(false);
    // Indices are 0 for the P 1 file, 1 for the centred file, 2 for the salt CIF, 3 for the
    // monoclinic SHELX file and 4 for the monoclinic CIF.
    const std::vector<LoadedStructure> structures = {a.structure, c.structure, loadStructureFile("salt.cif").structure,
                                                     m.structure, loadStructureFile("mono.cif").structure};
    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Histogram}) {
        const SimilarityResult r = runSimilarity(structures, method, methodInfo(method).defaults);
        // Each SHELX form must be practically identical to its CIF form. The salt against the
        // monoclinic crystal must differ clearly, which shows the distances are not all zero.
        EXPECT_LT(r.matrix[0][2], 1e-5) << methodInfo(method).name;
        EXPECT_LT(r.matrix[1][2], 1e-5) << methodInfo(method).name;
        EXPECT_LT(r.matrix[3][4], 1e-5) << methodInfo(method).name;
        EXPECT_GT(r.matrix[0][3], 1e-2) << methodInfo(method).name;
    }
    setRunLogEnabled(true);
}

// Each broken file must fail to load, and its problem line must contain the given fragment. The
// fragment is matched as a substring, so shortened reasons are enough.
TEST(ShelxReader, BrokenFilesSayWhy) {
    ScratchDirectory dir;
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"TITL x\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n", "no CELL line"},
        {"TITL x\nCELL 1 5 5 5 90 90 90\nSYMM X, Y\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n", "SYMM \"X, Y\" has 2"},
        {"TITL x\nCELL 1 5 5 5 90 90 90\nSYMM Y, X, Z\nSYMM -Y, X, Z\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n",
         "LATT and SYMM give no space group"},
        {"TITL x\nCELL 1 5 5 5 90 90 90\nSFAC C\nEND\n", "no atoms read"},
        // LATT values that would drop the inversion or the centring without a word.
        {"TITL x\nCELL 1 5 5 5 90 90 90\nLATT abc\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n",
         "\"LATT abc\": LATT takes an integer from -7 to 7 other than 0; the structure is left out"},
        {"TITL x\nCELL 1 5 5 5 90 90 90\nLATT 0\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n", "\"LATT 0\": LATT takes"},
        {"TITL x\nCELL 1 5 5 5 90 90 90\nLATT 9\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n", "\"LATT 9\": LATT takes"},
        {"TITL x\nCELL 1 5 5 5 90 90 90\nLATT 2.5\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n", "\"LATT 2.5\": LATT takes"},
    };
    for (const auto& c : cases) {
        // The file is rewritten for every case. The temporary stream is closed at the end of the
        // statement, before it is read.
        std::ofstream("bad.res") << c.text;
        const LoadedFile f = loadStructureFile("bad.res");
        EXPECT_FALSE(loadSucceeded(f.report)) << c.reason;
        EXPECT_NE(loadProblemLine(f.report).find(c.reason), std::string::npos) << loadProblemLine(f.report);
    }
}

// A SYMM line that is a pure centring translation is kept or merged depending on LATT, and a note
// must say which. With LATT 7 the translation is already given, so the identity, the centring and
// their inversions make 4 operations. With LATT 2 the translation is new, so both kinds of lattice
// point are combined with the inversion, making 8 operations.
TEST(ShelxReader, CentringGivenAsSymmIsSaid) {
    ScratchDirectory dir;
    const struct {
        const char* latt;
        const char* symm;
        const char* note;
        std::size_t operations;
    } cases[] = {
        {"7", "X+1/2, Y+1/2, Z", "SYMM X+1/2, Y+1/2, Z repeats a centring translation of LATT 7; taken once", 4},
        {"2", "X+1/2, Y+1/2, Z",
         "SYMM X+1/2, Y+1/2, Z is a centring translation that LATT 2 does not give; the cell gets its lattice points "
         "too",
         8},
    };
    for (const auto& c : cases) {
        std::ofstream("c.res") << "TITL x\nCELL 1 5 6 7 90 90 90\nLATT " << c.latt << "\nSYMM " << c.symm
                               << "\nSFAC C\nC1 1 0.1 0.2 0.3 11\nEND\n";
        const LoadedFile f = loadStructureFile("c.res");
        EXPECT_TRUE(loadSucceeded(f.report)) << loadProblemLine(f.report);
        EXPECT_EQ(f.structure.symmetryOperations().size(), c.operations) << c.latt;
        // The note must be one whole entry of report.problems, even though the load succeeds.
        EXPECT_NE(std::find(f.report.problems.begin(), f.report.problems.end(), c.note), f.report.problems.end())
            << loadProblemLine(f.report);
    }
}
