// tessara-cli compare: the command-window text, JSON, CSV, SVG and errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "io/directory_scan.h"
#include "model/data_list_text.h"
#include "file_text.h"
#include "scratch_directory.h"
#include "similarity/matrix_text.h"
#include "similarity/similarity_run.h"

namespace {

// Builds a CIF with a cubic cell of edge a, the given space group, and an atom loop whose columns
// are label, type, x, y, z. The caller supplies the rows.
std::string cif(float a, const char* group, const char* atoms) {
    std::ostringstream text;
    // a is streamed with default precision, so 5.64f is written as "5.64".
    text << "data_t\n_symmetry_space_group_name_H-M '" << group << "'\n_cell_length_a " << a << "\n_cell_length_b " << a
         << "\n_cell_length_c " << a << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
         << "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
         << atoms;
    return text.str();
}

// Three small structures in a folder, written in an order the listing need not
// keep; low symmetry keeps them quick under the sanitizers.
void writeSet() {
    std::filesystem::create_directory("set");
    // The files are written as c, a, b, with one upper-case extension and one text file, to check
    // ordering, extension matching and skipping.
    std::ofstream("set/c.cif") << cif(4.2f, "P -1", "Cs1 Cs 0.1 0.2 0.3\nCl1 Cl 0.5 0.6 0.4\n");
    std::ofstream("set/a.cif") << cif(5.64f, "P 1", "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    std::ofstream("set/b.CIF") << cif(5.70f, "P 1", "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    std::ofstream("set/notes.txt") << "not a structure";
}

}  // namespace

// The command's output must match, byte for byte, the text the library gives for the same three
// structures with the method's default settings, read in the order the command lists them.
TEST(CliCompare, PrintsWhatTheCommandWindowShows) {
    ScratchDirectory dir;
    writeSet();
    const CliResult r = runCli({"compare", "--method", "histogram", "--threads", "1", "set"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<LoadedStructure> structures;
    for (const char* name : {"set/a.cif", "set/b.CIF", "set/c.cif"}) {
        LoadedFile file = loadStructureFile(name);
        // Ids follow list position, 0 to 2, matching the ids the command assigns.
        file.structure.setId(static_cast<int>(structures.size()));
        structures.push_back(file.structure);
    }
    const SimilarityResult expected = runSimilarity(structures, SimilarityMethod::Histogram,
                                                    methodInfo(SimilarityMethod::Histogram).defaults);
    EXPECT_EQ(r.out, dataListText(structures) + similarityMatrixText("Histogram similarity", expected.matrix));
    // The listing is sorted by name even though the files were written c, a, b. It shows bare file
    // names, and notes.txt is absent.
    EXPECT_NE(r.out.find("0: a.cif\n1: b.CIF\n2: c.cif\n"), std::string::npos);
}

TEST(CliCompare, JsonCsvAndDendrogram) {
    ScratchDirectory dir;
    writeSet();
    // Options may follow the path. "--to 8" overrides one default, and --optimize is accepted
    // because the method is pdf.
    const CliResult r = runCli({"compare", "set", "--json", "--csv", "m.csv", "--dendrogram", "d.svg", "--method",
                                "pdf", "--optimize", "--to", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind(..., 0) == 0 is a prefix test. The JSON opens with the method, title, the settings in
    // effect and then the structure list.
    EXPECT_EQ(r.out.rfind("{\"method\": \"pdf\", \"title\": \"PDF similarity\", \"settings\": {\"from\": 0, \"to\": 8, "
                          "\"step\": 0.01, \"peak_width\": 0.1, \"include_hydrogens\": false, \"optimize\": true, "
                          "\"write_fingerprints\": false}, \"structures\": [{\"id\": 0, \"file\": \"set/a.cif\"}",
                          0),
              0u)
        << r.out;
    // The first merge joins 0 and 1, the two files whose atoms are the same and whose cell edges
    // differ only slightly, 5.64 and 5.70.
    EXPECT_NE(r.out.find("\"merges\": [{\"first\": 0, \"second\": 1, \"distance\": "), std::string::npos) << r.out;
    const std::string csv = fileText("m.csv");
    // The CSV header is "file" followed by the bare names. Each row starts with its name, and
    // a.cif against itself is 0.
    EXPECT_EQ(csv.rfind("file,a.cif,b.CIF,c.cif\na.cif,0,", 0), 0u) << csv;
    const std::string svg = fileText("d.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("PDF similarity"), std::string::npos);
    // The final argument is the message printed on failure; it describes the SVG's merge titles.
    EXPECT_NE(svg.find("<title>merge 1 at "), std::string::npos) << "each merge line names its height";

    // --heatmap-full-range is accepted here because --heatmap is also given. Its effect shows in
    // the SVG text.
    ASSERT_EQ(runCli({"compare", "set", "--heatmap", "h.svg", "--heatmap-full-range"}).status, 0);
    EXPECT_NE(fileText("h.svg").find("colours span the full range"), std::string::npos);
}

// For each method, one and two threads must give the same JSON byte for byte, matrix included.
TEST(CliCompare, ThreadCountsGiveTheSameMatrix) {
    ScratchDirectory dir;
    writeSet();
    for (const char* method : {"pdf-modified", "distance-angle", "cumulative"}) {
        const CliResult one = runCli({"compare", "--json", "--threads", "1", "--method", method, "set"});
        const CliResult two = runCli({"compare", "--json", "--threads", "2", "--method", method, "set"});
        EXPECT_EQ(one.out, two.out) << method;
    }
}

// Forty files, each broken where i % 7 == 3: indices 3, 10, 17, 24, 31 and 38. The cell edge grows
// by 0.02 per index, so every good file differs from the others.
TEST(CliCompare, FilesReadOnSeveralThreadsAreTakenInListOrder) {
    // More files than one batch of readers, some of them failing: every line,
    // id and value as one thread gives them.
    ScratchDirectory dir;
    std::filesystem::create_directory("many");
    for (int i = 0; i < 40; ++i) {
        char name[32];
        // Zero padding makes name order match index order. Without it, "s10" would sort before
        // "s3".
        std::snprintf(name, sizeof name, "many/s%02d.cif", i);
        if (i % 7 == 3)
            std::ofstream(name) << "data_broken\n_cell_length_a 5\n";
        else
            std::ofstream(name) << cif(5.0f + 0.02f * float(i), "P 1", "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    }
    const CliResult one = runCli({"compare", "--threads", "1", "--method", "histogram", "many"});
    const CliResult three = runCli({"compare", "--threads", "3", "--method", "histogram", "many"});
    EXPECT_EQ(one.status, three.status);
    EXPECT_EQ(one.out, three.out);
    EXPECT_EQ(one.err, three.err);
    // Errors are reported in list order even with three readers: s03 comes before s10.
    EXPECT_NE(one.err.find("s03.cif"), std::string::npos);
    EXPECT_LT(one.err.find("s03.cif"), one.err.find("s10.cif"));
}

TEST(CliCompare, ReportsProblemsAndRefusesBadRequests) {
    ScratchDirectory dir;
    writeSet();
    std::ofstream("broken.cif") << "data_x\n";
    // The length 10 keeps the embedded zero bytes. Building the string from the literal alone
    // would stop at the first zero.
    std::ofstream("utf16.cif") << std::string("\xff\xfe" "d\0a\0t\0a\0", 10);
    std::ofstream("q.cif") << "data_q\n_symmetry_space_group_name_H-M 'Q 9'\n_cell_length_a 5\n_cell_length_b 5\n"
                              "_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                              "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                              "C1 0 0 0\n";
    std::ofstream("notes.txt") << "not a structure";
    std::filesystem::create_directory("empty-folder");
    // Every bad path and file: its reason on stderr; the matrix holds the two structures read.
    const std::vector<std::string> args = {"compare", "set/a.cif", "broken.cif", "missing.xml", "utf16.cif",
                                           "q.cif",   "notes.txt", "empty-folder", "set/c.cif"};
    // Eight paths, two of them good. The run still succeeds, and each bad path gets a reason on
    // stderr.
    const CliResult partly = runCli(args);
    EXPECT_EQ(partly.status, 0);
    // Six reasons for six failures. The empty folder has no "(left out)" suffix because it names
    // no file.
    for (const char* reason : {"broken.cif: no atoms read (left out)\n", "missing.xml: does not exist (left out)\n",
                               "utf16.cif: encoding: UTF-16 text; save it as UTF-8 or ASCII (left out)\n",
                               "q.cif: space group \"Q 9\" not recognised (left out)\n",
                               "notes.txt: unknown format (not a .cif, .xml, .res or .ins file, or one of them gzipped) (left out)\n",
                               "empty-folder: no structure files (.cif, .xml, .res, .ins, each also .gz)\n"})
        EXPECT_NE(partly.err.find(reason), std::string::npos) << reason << "\n" << partly.err;
    // Ids are given only to the structures read: a.cif becomes 0 and c.cif becomes 1, so ids have
    // no gaps.
    EXPECT_NE(partly.out.find("0: a.cif\n1: c.cif\n---"), std::string::npos) << partly.out;
    // The matrix header lists the two ids, each followed by a tab.
    EXPECT_NE(partly.out.find("ID\t0\t1\t\n"), std::string::npos) << partly.out;
    std::vector<std::string> strict = args;
    // --strict turns the same six failures into exit status 1 and a count on stderr.
    strict.push_back("--strict");
    const CliResult strictRun = runCli(strict);
    EXPECT_EQ(strictRun.status, 1);
    EXPECT_NE(strictRun.err.find("6 file(s) or path(s) could not be read (--strict)"), std::string::npos)
        << strictRun.err;
    // When no path can be read, the status is 1 even without --strict.
    EXPECT_EQ(runCli({"compare", "/nonexistent", "/alsonot"}).status, 1);
    // Read but not described (no triangle within 'to' for one atom in a 5 Å cube): a failure under --strict only.
    std::ofstream("lone.cif") << "data_l\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n"
                                 "_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                 "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                 "Na1 0 0 0\n";
    EXPECT_EQ(runCli({"compare", "--method", "distance-angle", "--to", "5", "lone.cif", "set/a.cif"}).status, 0);
    const CliResult undescribed =
        runCli({"compare", "--strict", "--method", "distance-angle", "--to", "5", "lone.cif", "set/a.cif"});
    EXPECT_EQ(undescribed.status, 1);
    EXPECT_NE(undescribed.err.find("structure(s) could not be described (--strict)"), std::string::npos)
        << undescribed.err;

    // Status 1 marks settings the run check refuses. Status 2 marks a malformed command line: a
    // bad value, an unknown option, or an option without the one it depends on. In every case
    // nothing is written to stdout.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"compare", "--step", "0", "set"}, 1, "settings refused: the step must be a positive number"},
        {{"compare", "--from", "6", "--to", "5", "set"}, 1, "settings refused"},
        {{"compare", "--method", "pdf", "--peak-width", "-1", "set"}, 1, "the peak width must be a positive number"},
        {{"compare", "--method", "cubic", "set"}, 2, "--method takes one of"},
        {{"compare", "--step", "fine", "set"}, 2, "--step takes a number"},
        {{"compare", "--threads", "0", "set"}, 2, "--threads takes a whole number"},
        {{"compare", "--optimize", "set"}, 2, "--optimize applies to --method pdf only"},
        {{"compare", "--frobnicate", "set"}, 2, "unknown option --frobnicate"},
        {{"compare", "--heatmap-full-range", "set"}, 2, "--heatmap-full-range belongs to --heatmap"},
        {{"compare", "empty-folder"}, 1, "no structure could be read"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Help is not an error.
    EXPECT_EQ(runCli({"compare", "--help"}).status, 0);
}

// Each case fails with status 2, puts the reason at the start of stderr and prints nothing.
TEST(CliCompare, OutputsThatWouldOverwriteAnInputOrEachOtherAreRefused) {
    ScratchDirectory dir;
    std::filesystem::create_directory("set");
    // The same one-atom text goes into both files. It is compared again at the end.
    const std::string cif = "data_a\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5\n"
                            "_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                            "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "Na1 0 0 0\n";
    std::ofstream("set/a.cif") << cif;
    std::ofstream("set/b.cif") << cif;
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"compare", "--csv", "set/a.cif", "set"}, "--csv names set/a.cif, a structure file being read"},
        {{"compare", "--csv", "m.out", "--npy", "./m.out", "set"}, "--csv and --npy both name m.out"},
        {{"compare", "--method", "all", "--csv", "m.svg", "--heatmap", "m.svg", "set"},
         "--csv and --heatmap both name m-pdf-modified.svg"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // a.cif still holds exactly its original text, so the refused --csv wrote nothing over the
    // input.
    std::ifstream kept("set/a.cif");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), cif);
}
