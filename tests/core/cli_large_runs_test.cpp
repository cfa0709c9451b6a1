// compare for large runs: the .npy matrix, neighbours and duplicate groups with
// and without the matrix, the thread count, --method all, refusals, Ctrl-C.
#include <gtest/gtest.h>

#include "io/default_structure_set.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/candidate_structures.h"
#include "cli/json_text.h"
#include "child_process.h"
#include "cli_run.h"
#include "io/run_log.h"
#include "file_text.h"
#include "scratch_directory.h"
#include "similarity/similarity_run.h"

namespace {

// The float32 values of a .npy file as the format lays them out, after checking its header.
std::vector<float> npyValues(const std::string& bytes, std::size_t n) {
    // The first eight bytes must be the format's fixed magic string and version.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    // The header length is a 16-bit little-endian number in bytes 8 and 9.
    const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const std::string header = bytes.substr(10, headerLength);
    EXPECT_NE(header.find("'descr': '<f4'"), std::string::npos) << header;
    EXPECT_NE(header.find("'shape': (" + std::to_string(n) + ", " + std::to_string(n) + ")"), std::string::npos);
    // The preamble and header together must be a multiple of 64 bytes long, so the float data
    // starts aligned.
    EXPECT_EQ((10 + headerLength) % 64, 0u);
    // The count comes from the bytes left after the header: an n by n float32 matrix leaves 4n²
    // bytes. The bytes are copied as host floats, which matches the '<f4' checked above on
    // little-endian machines.
    std::vector<float> values((bytes.size() - 10 - headerLength) / 4);
    std::memcpy(values.data(), bytes.data() + 10 + headerLength, values.size() * 4);
    return values;
}

// Compares neighbour lists and duplicate groups in order, with exact float equality, and ignores
// the matrix. A run that kept no matrix can therefore be checked against one that did.
bool sameAnswers(const SimilarityResult& a, const SimilarityResult& b) {
    if (a.neighbours.size() != b.neighbours.size() || a.duplicates.size() != b.duplicates.size()) return false;
    for (std::size_t i = 0; i < a.neighbours.size(); ++i) {
        if (a.neighbours[i].size() != b.neighbours[i].size()) return false;
        for (std::size_t k = 0; k < a.neighbours[i].size(); ++k)
            if (a.neighbours[i][k].index != b.neighbours[i][k].index ||
                a.neighbours[i][k].distance != b.neighbours[i][k].distance)
                return false;
    }
    for (std::size_t g = 0; g < a.duplicates.size(); ++g)
        if (a.duplicates[g].members != b.duplicates[g].members ||
            a.duplicates[g].largestDistance != b.duplicates[g].largestDistance)
            return false;
    return true;
}

}  // namespace

TEST(CliLargeRuns, NpyMatchesJsonAndThreadsDoNotMatter) {
    ScratchDirectory dir;
    // Without paths the command compares its built-in set. Only the first run prints JSON, which
    // is parsed below.
    const CliResult one = runCli({"compare", "--threads", "1", "--npy", "one.npy", "--json"});
    const CliResult two = runCli({"compare", "--threads", "2", "--npy", "two.npy"});
    // Status 1 here means the built-in set could not be loaded, so the test is skipped instead of
    // failed.
    if (one.status == 1) GTEST_SKIP() << "the built-in set needs libavogadro-data";
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    // The two files must be byte for byte the same whatever the thread count.
    EXPECT_EQ(fileText("one.npy"), fileText("two.npy"));
    const std::size_t n = defaultStructureSet().size();
    const std::vector<float> values = npyValues(fileText("one.npy"), n);
    ASSERT_EQ(values.size(), n * n);
    // The JSON prints each float in its shortest exact form: parse the matrix back.
    const std::size_t start = one.out.find("\"matrix\": [[") + 12;
    std::string numbers = one.out.substr(start, one.out.find("]]", start) - start);
    // Brackets and commas become spaces, so the stream reads the numbers in row order, matching
    // the .npy layout.
    for (char& c : numbers)
        if (c == '[' || c == ']' || c == ',') c = ' ';
    std::istringstream json(numbers);
    for (std::size_t k = 0; k < values.size(); ++k) {
        float v = -1;
        json >> v;
        ASSERT_EQ(v, values[k]) << k;
    }
}

TEST(CliLargeRuns, NeighboursAndGroupsWithAndWithoutTheMatrix) {
    // The log is switched off for the library runs below and switched back on before the
    // command-line runs.
    setRunLogEnabled(false);
    ComparisonRequest withMatrix;
    withMatrix.neighbours = 5;
    withMatrix.duplicates = true;
    withMatrix.duplicateBelow = 1e-3f;  // below any WPGMA average of distinct pairs: both rules agree
    ComparisonRequest blockwise = withMatrix;
    blockwise.matrix = false;
    std::vector<std::vector<LoadedStructure>> sets;
    // The candidate set exists only where its source structure is found. Otherwise sets stays
    // empty, and this loop does nothing.
    if (!candidates::cimetidinePath().empty()) {
        std::vector<LoadedStructure> many = candidates::make(500);
        // The copy of entry 3 lands at index 500. It must form the only duplicate group, {3, 500},
        // at distance 0, and be the nearest neighbour of 3.
        many.push_back(many[3]);  // one exact duplicate
        sets.push_back(std::move(many));
    }
    for (const std::vector<LoadedStructure>& structures : sets) {
        const SimilarityResult a = runComparison(structures, SimilarityMethod::PdfModified,
                                                 methodInfo(SimilarityMethod::PdfModified).defaults, withMatrix);
        const SimilarityResult b = runComparison(structures, SimilarityMethod::PdfModified,
                                                 methodInfo(SimilarityMethod::PdfModified).defaults, blockwise);
        EXPECT_TRUE(b.matrix.empty());
        EXPECT_TRUE(sameAnswers(a, b));
        ASSERT_EQ(a.duplicates.size(), 1u);
        EXPECT_EQ(a.duplicates[0].members, (std::vector<std::size_t>{3, 500}));
        EXPECT_EQ(a.duplicates[0].largestDistance, 0.0f);
        EXPECT_EQ(a.neighbours[3][0].index, 500u);
    }
    setRunLogEnabled(true);

    ScratchDirectory dir;
    const CliResult full = runCli({"compare", "--neighbours", "3", "--duplicates", "0.01", "--json"});
    // Status 1 means the built-in set is unavailable, and the rest of the test needs it.
    if (full.status == 1) return;
    const CliResult lean = runCli({"compare", "--neighbours", "3", "--duplicates", "0.01", "--no-matrix", "--json"});
    ASSERT_EQ(lean.status, 0) << lean.err;
    // Everything from the "neighbours" key on must match. The text before that key differs, since
    // only the full run prints a matrix.
    EXPECT_EQ(full.out.substr(full.out.find("\"neighbours\"")), lean.out.substr(lean.out.find("\"neighbours\"")));
    // In the built-in set, entries 11 and 12 form the one duplicate group, at distance 0.
    EXPECT_NE(full.out.find("\"duplicates\": [{\"members\": [11, 12], \"largest_distance\": 0}]"), std::string::npos);
    EXPECT_EQ(lean.out.find("\"matrix\""), std::string::npos);
}

TEST(CliLargeRuns, AllMethodsAndRefusals) {
    ScratchDirectory dir;
    std::filesystem::create_directory("set");
    for (const char* name : {"a", "b"})
        std::ofstream(std::string("set/") + name + ".cif")
            << "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5.5\n_cell_length_c 6\n"
               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
               "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
               "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 " << (name[0] == 'a' ? "0.5" : "0.4") << "\n";
    // With --method all, the CSV name gains a method suffix before its extension: m.csv becomes
    // m-pdf-modified.csv and so on, one file per method.
    const CliResult all = runCli({"compare", "--method", "all", "--csv", "m.csv", "set"});
    ASSERT_EQ(all.status, 0) << all.err;
    for (const char* title : {"FingerPrint similarity", "PDF similarity", "FingerPrintAngle similarity",
                              "Histogram similarity", "Cumulative histogram similarity"})
        EXPECT_NE(all.out.find(std::string("\n") + title + "\n"), std::string::npos) << title;
    for (const char* file : {"m-pdf-modified.csv", "m-pdf.csv", "m-distance-angle.csv", "m-histogram.csv",
                             "m-cumulative.csv"})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;

    // Status 1 is for a resource estimate that refuses the settings. Status 2 is for options that
    // cannot be combined or have bad values. Each message must begin stderr.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } refusals[] = {
        {{"compare", "--method", "distance-angle", "--step", "1e-6", "set"}, 1, "settings refused: these settings need about"},
        {{"compare", "--no-matrix", "set"}, 2, "--no-matrix needs --neighbours or --duplicates"},
        {{"compare", "--no-matrix", "--neighbours", "2", "--npy", "x.npy", "set"}, 2, "--no-matrix cannot write"},
        {{"compare", "--method", "all", "--step", "0.1", "set"}, 2, "--step belongs to one method"},
        {{"compare", "--neighbours", "0", "set"}, 2, "--neighbours takes a whole number"},
    };
    for (const auto& c : refusals) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
}

// The estimate a run makes of its memory (in its log) bounds its real peak,
// outputs included; a run that cannot fit is refused before it starts.
TEST(CliLargeRuns, MemoryEstimateBoundsThePeakAndRefusesWhatCannotFit) {
    const SimilaritySettings defaults = methodInfo(SimilarityMethod::PdfModified).defaults;
    // 50,000 structures want a 10 GB matrix and more for its clustering and heat map.
    RunHoldings holdings;
    holdings.heatMap = true;
    // With the matrix, 50000² floats of 4 bytes each come to 1e10 bytes. The refusal names the
    // matrix and, since holdings.heatMap is set, the heat map. With false in place of true, the
    // same count passes.
    const std::string refused = resourceProblem(SimilarityMethod::PdfModified, defaults, 50000, true, 2, 19e9, holdings);
    EXPECT_NE(refused.find("50000 x 50000 matrix"), std::string::npos) << refused;
    EXPECT_NE(refused.find("heat map"), std::string::npos) << refused;
    EXPECT_EQ(resourceProblem(SimilarityMethod::PdfModified, defaults, 50000, false, 2, 19e9, holdings), "");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory is no part of the estimate";
#else
    ScratchDirectory dir;
    std::filesystem::create_directory("set");
    // Two thousand files with a from 4 to 5.999 and a distinct Cl y, so no two structures are the
    // same.
    for (int i = 0; i < 2000; ++i) {
        const double a = 4 + 0.001 * i;
        std::ofstream(std::string("set/s") + std::to_string(i) + ".cif")
            << "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a " << a << "\n_cell_length_b "
            << 1.1 * a << "\n_cell_length_c " << 1.2 * a
            << "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
               "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
               "Na1 Na 0 0 0\nCl1 Cl 0.5 " << 0.4 + 0.0001 * i << " 0.5\n";
    }
    // The run is done twice: with no output options, then with CSV, heat map and .npy outputs, so
    // that writing the outputs is part of the measured peak.
    for (const std::vector<const char*>& outputs :
         {std::vector<const char*>{}, std::vector<const char*>{"--csv", "m.csv", "--heatmap", "h.svg", "--npy", "m.npy"}}) {
        // The old log is removed so the estimate read below comes from this run.
        std::filesystem::remove("run.log");
        std::vector<const char*> args{"compare", "set", "--log", "run.log"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const pid_t child = startQuietly(args);
        ASSERT_GE(child, 0);
        int status = 0;
        struct rusage usage {};
        // wait4 returns the child's resource use. Its ru_maxrss is the peak resident size, in
        // kilobytes.
        ASSERT_EQ(wait4(child, &status, 0, &usage), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string log = fileText("run.log");
        const std::size_t at = log.find("memory estimate (pdf-modified): ");
        ASSERT_NE(at, std::string::npos) << log;
        // The prefix is 32 characters long, so the number starts right after it. The unit follows
        // after a space: GB is scaled by 1000, and anything else is taken as MB.
        double estimate = std::stod(log.substr(at + 32));
        if (log.compare(at + 32 + log.substr(at + 32).find(' ') + 1, 2, "GB") == 0) estimate *= 1000;
        const double peak = double(usage.ru_maxrss) / 1000;  // kB to MB
        // The peak may exceed the estimate by up to 30%, and must be at least 30% of it.
        EXPECT_LE(peak, 1.3 * estimate) << outputs.size() << " output options: estimate " << estimate << " MB";
        EXPECT_GE(peak, 0.3 * estimate) << "an estimate far above the peak refuses runs that fit";
    }
#endif
}

TEST(CliLargeRuns, InterruptStopsWithinASecondAndWritesNothing) {
    ScratchDirectory dir;
    // A run of many seconds: distance-angle to 25 Å over the built-in set.
    const pid_t child =
        startQuietly({"compare", "--method", "distance-angle", "--to", "25", "--npy", "m.npy", "--write-fingerprints"});
    ASSERT_GE(child, 0);
    // After 1.5 s the run must still be going. Otherwise the interrupt would test nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the run ended before it could be interrupted";
    kill(child, SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    // The child is polled every 10 ms and given at most 5 s before the test gives up.
    while (waitpid(child, &status, WNOHANG) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5)) << "still running";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(seconds, 1.0);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus the number of SIGINT, 2, the usual exit status of a process stopped by
    // Ctrl-C.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Neither the matrix nor a fingerprint file, whole or staged.
    for (const auto& entry : std::filesystem::directory_iterator(".")) ADD_FAILURE() << entry.path();
}

TEST(CliBasics, VersionLogRecursionAndNonFiniteNumbers) {
    ScratchDirectory dir;
    EXPECT_EQ(runCli({"--version"}).out.rfind("tessara-cli ", 0), 0u);
    EXPECT_NE(runCli({"--help"}).out.find("tessara-cli "), std::string::npos);

    // A plain folder scan sees only tree/a.cif. With -r it also finds deeper/b.cif, while c.cif in
    // the hidden folder must stay unlisted.
    std::filesystem::create_directories("tree/deeper/.hidden");
    const std::string salt =
        "data_t\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a 5\n_cell_length_b 5.5\n_cell_length_c 6\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
        "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nNa1 Na 0 0 0\n"
        "Cl1 Cl 0.5 0.5 0.5\n";
    for (const char* path : {"tree/a.cif", "tree/deeper/b.cif", "tree/deeper/.hidden/c.cif"}) std::ofstream(path) << salt;
    const CliResult flat = runCli({"compare", "tree"});
    const CliResult deep = runCli({"compare", "-r", "tree", "--log", "run.log"});
    EXPECT_NE(flat.out.find("0: a.cif\n---"), std::string::npos) << flat.out;
    EXPECT_NE(deep.out.find("0: a.cif\n1: b.cif\n---"), std::string::npos) << deep.out;
    // The run log only where asked for.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_NE(fileText("run.log").find("starting readCifFile function"), std::string::npos);

    // JSON has no NaN or infinity. NaN becomes null, and infinity becomes 1e999, a number too
    // large for a double, which reads back as infinity.
    EXPECT_EQ(jsonNumber(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(jsonNumber(std::numeric_limits<float>::infinity()), "1e999");
    EXPECT_EQ(jsonNumber(-std::numeric_limits<float>::infinity()), "-1e999");
}
